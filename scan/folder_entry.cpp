/*
 * Sorts a folder's entries in two steps: classifyEntry decides from the listed name and the walk's
 * rules, then lookAtEntry asks the system about an entry whose kind isLookedAt accepts. closesLoop
 * and isReadableFile judge the result of that look and ask nothing more. No state is kept here
 * between calls.
 */
#include "scan/folder_entry.h"

#include <algorithm>
#include <string_view>

#include "base/ascii_case.h"
#include "base/paths.h"
#include "formats/library_format.h"
#include "scan/audio_kinds.h"
#include "scan/playlist_reader.h"

namespace {

bool fitsPathField(const std::string& path) { return path.size() <= kPathCapacity; }

// dot must be a position inside name, so kindByName rules out a name without a dot first.
bool extensionIs(const std::string& name, std::size_t dot, std::string_view extension) {
    return equalNoCase(std::string_view(name).substr(dot), extension);
}

EntryKind kindByName(const platform::DirEntry& entry, const WalkRules& rules) {
    // Tested before isFolder, or a recursing walk would take these two as sub-folders.
    if (entry.name == "." || entry.name == "..") return EntryKind::SelfOrParent;
    if (entry.isFolder) return rules.recurse ? EntryKind::SubFolder : EntryKind::Ignored;
    const std::string& textName = entry.textName();
    // The last dot counts: "a.mp3.flac" is judged as ".flac".
    const std::size_t dot = textName.rfind('.');
    if (dot == std::string::npos) return EntryKind::Ignored;
    if (extensionIs(textName, dot, ".mp3")) return EntryKind::Song;
    if (isPlaylistFileName(textName)) return EntryKind::Playlist;
    if (isConvertedKindExtension(std::string_view(textName).substr(dot))) return rules.convert ? EntryKind::OtherAudio : EntryKind::NotCopiedAudio;
    return EntryKind::Ignored;
}

}  // namespace

ClassifiedEntry classifyEntry(const platform::DirEntry& entry, const std::string& folderPath, const WalkRules& rules) {
    const EntryKind kind = kindByName(entry, rules);
    if (kind == EntryKind::SelfOrParent || kind == EntryKind::Ignored) return {kind, {}};
    ClassifiedEntry classified{kind, joinName(folderPath, entry.name)};
    const bool fits = platform::nameFitsLibrary(entry.name) && fitsPathField(classified.path);
    // With conversion off such a file is neither told of nor counted: checking
    // the option would not convert it either.
    if (kind == EntryKind::NotCopiedAudio && !fits) return {EntryKind::Ignored, {}};
    // A name that cannot be kept is told before a path that is too long when both hold. Either way
    // the path stays filled in.
    if (!platform::nameFitsLibrary(entry.name))
        classified.kind = EntryKind::NameNotKept;
    else if (!fitsPathField(classified.path))
        classified.kind = EntryKind::PathTooLong;
    return classified;
}

std::optional<std::string> listingPattern(const std::string& folderPath) {
    std::string pattern = joinName(folderPath, "*.*");
    // The pattern is longer than the folder's path, so a folder whose own path just fits can still
    // give none.
    if (!fitsPathField(pattern)) return std::nullopt;
    return pattern;
}

EntryLook lookAtEntry(const ClassifiedEntry& entry) {
    EntryLook look;
    look.looked = true;
    if (entry.kind == EntryKind::SubFolder) {
        platform::FolderIdentity found;
        // When the call fails, identity stays empty and closesLoop answers false for this folder.
        if (platform::folderIdentity(entry.path, found)) look.identity = found;
    } else {
        look.kind = platform::pathKindAndStamp(entry.path, look.stamp);
    }
    return look;
}

bool isLookedAt(EntryKind kind) {
    // NameNotKept and PathTooLong carry a path too, but are not looked at.
    return kind == EntryKind::SubFolder || kind == EntryKind::Song || kind == EntryKind::Playlist ||
           kind == EntryKind::OtherAudio || kind == EntryKind::NotCopiedAudio;
}

bool closesLoop(const EntryLook& look, const std::vector<platform::FolderIdentity>& openFolders) {
    return look.identity && std::find(openFolders.begin(), openFolders.end(), *look.identity) != openFolders.end();
}

// A sub-folder's look keeps the default Missing and would pass as well, so ask this for files
// only.
bool isReadableFile(const EntryLook& look) {
    return look.kind == platform::PathKind::RegularFile || look.kind == platform::PathKind::Missing;
}
