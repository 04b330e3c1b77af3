/*
 * Checks how one listed folder entry is sorted into a kind and how the search pattern for a folder
 * is built. A table pairs an entry, the walk's rules and a folder with the expected kind, and one
 * loop runs classifyEntry over it and checks the returned path too. Both tests meet the same
 * limit: a joined path of 511 characters fits, one of 512 does not.
 */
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
    // Too long even with a short name: 508, a separator and the five characters of a.mp3 make 514.
    // The other over-long case has a 509-character name, so under /m it comes to 2 + 1 + 509 =
    // 512.
    const std::string longFolder(508, 'f');
    // Rules read {recurse, convert}. The name is judged before the path length: an unkept .mp3
    // name in longFolder gives NameNotKept, not PathTooLong.
    const struct {
        platform::DirEntry entry;
        WalkRules rules;
        std::string folder;
        EntryKind kind;
    } cases[] = {
        {{".", true}, {true, false}, folder, EntryKind::SelfOrParent},
        {{"..", true}, {true, false}, folder, EntryKind::SelfOrParent},
        {{"a.mp3"}, {false, false}, folder, EntryKind::Song},
        {{"a.Mp3"}, {false, false}, folder, EntryKind::Song},
        {{".mp3"}, {false, false}, folder, EntryKind::Song},
        {{"list.M3U"}, {false, false}, folder, EntryKind::Playlist},
        {{"a.mp3.bak"}, {false, false}, folder, EntryKind::Ignored},
        {{"mp3"}, {false, false}, folder, EntryKind::Ignored},
        {{"a.mp"}, {false, false}, folder, EntryKind::Ignored},
        // The long name holds the extension: a short name cuts ".mp3x" to ".MP3".
        {{"SONG~1.MP3", false, "song.mp3x"}, {false, false}, folder, EntryKind::Ignored},
        {{"SONG~1.MP3", false, "s\xe9ng.mp3"}, {false, false}, folder, EntryKind::Song},
        {{"Disc.mp3", true}, {true, false}, folder, EntryKind::SubFolder},
        {{"Disc", true}, {false, false}, folder, EntryKind::Ignored},
        // Only an entry the walk would take is worth an error line.
        {{unkeptName(".mp3")}, {false, false}, folder, EntryKind::NameNotKept},
        {{unkeptName(""), true}, {true, false}, folder, EntryKind::NameNotKept},
        {{unkeptName(".txt")}, {false, false}, folder, EntryKind::Ignored},
        {{unkeptName(""), true}, {false, false}, folder, EntryKind::Ignored},
        {{"a.mp3"}, {false, false}, longFolder, EntryKind::PathTooLong},
        {{std::string(505, 'x') + ".m3u"}, {false, false}, folder, EntryKind::PathTooLong},
        {{unkeptName(".mp3")}, {false, false}, longFolder, EntryKind::NameNotKept},
        {{"a.flac"}, {false, false}, folder, EntryKind::NotCopiedAudio},
        {{"a.FLAC"}, {false, true}, folder, EntryKind::OtherAudio},
        {{"a.wv"}, {false, true}, folder, EntryKind::OtherAudio},
        {{"a.flac.txt"}, {false, true}, folder, EntryKind::Ignored},
        {{".flac"}, {false, true}, folder, EntryKind::OtherAudio},
        {{"list.m3u8"}, {false, false}, folder, EntryKind::Playlist},
        {{"list.M3U8"}, {false, true}, folder, EntryKind::Playlist},
        {{"SONG~1.FLA", false, "s\xe9ng.flac"}, {false, true}, folder, EntryKind::OtherAudio},
        {{unkeptName(".flac")}, {false, true}, folder, EntryKind::NameNotKept},
        // With conversion off, a name or path the option would not take either is no file to count.
        {{unkeptName(".flac")}, {false, false}, folder, EntryKind::Ignored},
        {{"a.flac"}, {false, false}, longFolder, EntryKind::Ignored},
    };
    for (const auto& c : cases) {
        const ClassifiedEntry classified = classifyEntry(c.entry, c.folder, c.rules);
        EXPECT_EQ(classified.kind, c.kind) << c.entry.name << " " << c.entry.longName << " " << c.rules.recurse
                                           << c.rules.convert;
        // The other kinds carry a path, even those that are not copied. It is joined from the name
        // and not the long name, so SONG~1.MP3 stays as it is.
        const bool taken = c.kind != EntryKind::SelfOrParent && c.kind != EntryKind::Ignored;
        EXPECT_EQ(classified.path, taken ? joinName(c.folder, c.entry.name) : "") << c.entry.name;
    }
}

TEST(FolderEntry, ListingPatternFitsThePathField) {
    // Leaves room for a separator and the three characters of *.*, so 507 + 4 = 511 still fits.
    // One more character gives no pattern at all, not a shortened one.
    const std::string fits(511 - 4, 'f');
    EXPECT_EQ(listingPattern(fits), joinName(fits, "*.*"));
    EXPECT_FALSE(listingPattern(fits + "g"));
}

}  // namespace
