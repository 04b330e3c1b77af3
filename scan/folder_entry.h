// One entry of a folder's listing as the scan sees it: whether the walk takes
// it (classifyEntry) and the look at what it names. The walk and the look-ahead
// that makes the walk's system calls before it apply the same rules here, so
// that the look-ahead looks at exactly the entries the walk comes to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

enum class EntryKind {
    SelfOrParent,  // ".", "..": not entries of the folder at all
    Ignored,       // a file that is neither song nor playlist, a folder when not recursing
    NameNotKept,   // a name the library files cannot carry
    PathTooLong,   // a path past the library's path field
    SubFolder,
    Song,
    Playlist,
    OtherAudio,    // an audio file of a kind that is converted to MP3, with conversion on
    NotCopiedAudio,   // such a file with conversion off, whose name and path the library can hold:
                      // looked at, counted when a regular file, never read
};

// What decides how the walk takes an entry.
struct WalkRules {
    bool recurse = false;
    bool convert = false;   // audio files of other kinds are converted to MP3
};

struct ClassifiedEntry {
    EntryKind kind = EntryKind::Ignored;
    std::string path;   // the folder joined to the entry's name; empty when not taken
};

// Which entry of a listing of folderPath the walk takes. The long name decides
// the kind, since it holds the extension: a short name cuts ".mp3x" to ".MP3".
ClassifiedEntry classifyEntry(const platform::DirEntry& entry, const std::string& folderPath, const WalkRules& rules);

// Whether the walk looks at an entry of this kind (one system call) before it takes it.
bool isLookedAt(EntryKind kind);

// The listing pattern of a folder; none when that pattern would not fit the
// library's path field, so that the folder is not walked.
std::optional<std::string> listingPattern(const std::string& folderPath);

// What the look at one taken entry found: a song's or a playlist's kind and
// stamp, a sub-folder's identity when it has one.
struct EntryLook {
    bool looked = false;
    platform::PathKind kind = platform::PathKind::Missing;
    platform::FileStamp stamp;
    std::optional<platform::FolderIdentity> identity;
};

// The system call the walk makes of an entry it takes (one look, whichever the kind).
EntryLook lookAtEntry(const ClassifiedEntry& entry);

// Whether a sub-folder is one of those on the path being walked: a link back
// to one of them would have the walk go round until the system's link limit.
bool closesLoop(const EntryLook& look, const std::vector<platform::FolderIdentity>& openFolders);

// Only a regular file can be a song or a playlist: a FIFO would hang the scan,
// a device such as /dev/zero never ends. A path that has gone missing is left
// to the readers, which report what they cannot open.
bool isReadableFile(const EntryLook& look);
