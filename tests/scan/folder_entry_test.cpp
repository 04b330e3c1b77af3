#include <gtest/gtest.h>

#include <string>

#include "base/paths.h"
#include "platform/platform.h"
#include "scan/folder_entry.h"

namespace {

// A name that the library files cannot carry as the system lists it.
std::string unkeptName(const std::string& extension) {
    return (platform::kPathSeparator == '/' ? "a<b" : "a?b") + extension;
}

// The walk and the look-ahead take entries by these rules alike.
TEST(FolderEntry, KindOfEachListedEntry) {
    const std::string folder = platform::kPathSeparator == '/' ? "/m" : "C:\\m";
    const std::string longFolder(508, 'f');
    const struct {
        platform::DirEntry entry;
        bool recurse;
        std::string folder;
        EntryKind kind;
    } cases[] = {
        {{".", true}, true, folder, EntryKind::SelfOrParent},
        {{"..", true}, true, folder, EntryKind::SelfOrParent},
        {{"a.mp3"}, false, folder, EntryKind::Song},
        {{"a.Mp3"}, false, folder, EntryKind::Song},
        {{".mp3"}, false, folder, EntryKind::Song},
        {{"list.M3U"}, false, folder, EntryKind::Playlist},
        {{"a.mp3.bak"}, false, folder, EntryKind::Ignored},
        {{"mp3"}, false, folder, EntryKind::Ignored},
        {{"a.mp"}, false, folder, EntryKind::Ignored},
        // The long name holds the extension: a short name cuts ".mp3x" to ".MP3".
        {{"SONG~1.MP3", false, "song.mp3x"}, false, folder, EntryKind::Ignored},
        {{"SONG~1.MP3", false, "s\xe9ng.mp3"}, false, folder, EntryKind::Song},
        {{"Disc.mp3", true}, true, folder, EntryKind::SubFolder},
        {{"Disc", true}, false, folder, EntryKind::Ignored},
        // Only an entry the walk would take is worth an error line.
        {{unkeptName(".mp3")}, false, folder, EntryKind::NameNotKept},
        {{unkeptName(""), true}, true, folder, EntryKind::NameNotKept},
        {{unkeptName(".txt")}, false, folder, EntryKind::Ignored},
        {{unkeptName(""), true}, false, folder, EntryKind::Ignored},
        {{"a.mp3"}, false, longFolder, EntryKind::PathTooLong},
        {{std::string(505, 'x') + ".m3u"}, false, folder, EntryKind::PathTooLong},
        {{unkeptName(".mp3")}, false, longFolder, EntryKind::NameNotKept},
    };
    for (const auto& c : cases) {
        const ClassifiedEntry classified = classifyEntry(c.entry, c.folder, c.recurse);
        EXPECT_EQ(classified.kind, c.kind) << c.entry.name << " " << c.entry.longName << " " << c.recurse;
        const bool taken = c.kind != EntryKind::SelfOrParent && c.kind != EntryKind::Ignored;
        EXPECT_EQ(classified.path, taken ? joinName(c.folder, c.entry.name) : "") << c.entry.name;
    }
}

TEST(FolderEntry, ListingPatternFitsThePathField) {
    const std::string fits(511 - 4, 'f');
    EXPECT_EQ(listingPattern(fits), joinName(fits, "*.*"));
    EXPECT_FALSE(listingPattern(fits + "g"));
}

}  // namespace
