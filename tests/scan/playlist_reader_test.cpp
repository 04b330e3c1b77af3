/*
 * Checks how playlist text becomes index lines of the form "entry <playlist name>", which lines
 * are left out, and which file names count as playlists. Most tests hand bytes straight to
 * playlistIndexLines; the later ones go through readPlaylist, which appends to an open index file,
 * and then read that file back. The inner blocks there matter: the index must be closed before it
 * is read, or buffered output could be missing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/file_handle.h"
#include "base/paths.h"
#include "base/text_lines.h"
#include "platform/platform.h"
#include "scan/playlist_reader.h"
#include "support/wide_names.h"
#include "support/workspace.h"

namespace {

// Four entries pass. "b.mp3 " fails for its trailing space, ".mp3" for having no name before the
// extension, and the x.mp3 line for its leading hash. All carriage returns at a line's end go, so
// "d.Mp3" loses two, and the last line needs no line end.
TEST(PlaylistEntries, OnlyMp3LinesAreListedUnchangedAndHashLinesNever) {
    const std::string playlist =
        "#EXTM3U\r\n"
        "#EXTINF:123,Artist - Song\r\n"
        "..\\Music\\Song.MP3\r\n"
        "C:\\Music\\a.mp3\n"
        "b.mp3 \r\n"
        ".mp3\r\n"
        "\r\n"
        "#EXTINF:5,x.mp3\r\n"
        "c.wav\r\n"
        "d.Mp3\r\r\n\n"
        "last.mp3";
    EXPECT_EQ(playlistIndexLines(playlist, "Road Trip.m3u"),
              "..\\Music\\Song.MP3 <Road Trip.m3u>\n"
              "C:\\Music\\a.mp3 <Road Trip.m3u>\n"
              "d.Mp3 <Road Trip.m3u>\n"
              "last.mp3 <Road Trip.m3u>\n");
}

// Twelve further extensions, a to l, join mp3 when the form asks for them. The bare ".flac",
// "m.flac.txt", "n.mp4" and the hash line stay out in both cases.
TEST(PlaylistEntries, ConvertedKindsAreKeptOnlyWhenAsked) {
    const std::string playlist =
        "a.flac\nb.OGG\nc.oga\nd.opus\ne.m4a\nf.aac\ng.wav\nh.aif\ni.AIFF\nj.wma\nk.wv\nl.ape\n"
        ".flac\nm.flac.txt\nn.mp4\n#o.flac\np.mp3\n";
    EXPECT_EQ(playlistIndexLines(playlist, "p.m3u"), "p.mp3 <p.m3u>\n");
    PlaylistForm form;
    form.keepConvertedKinds = true;
    EXPECT_EQ(playlistIndexLines(playlist, "p.m3u", form),
              "a.flac <p.m3u>\nb.OGG <p.m3u>\nc.oga <p.m3u>\nd.opus <p.m3u>\ne.m4a <p.m3u>\nf.aac <p.m3u>\n"
              "g.wav <p.m3u>\nh.aif <p.m3u>\ni.AIFF <p.m3u>\nj.wma <p.m3u>\nk.wv <p.m3u>\nl.ape <p.m3u>\n"
              "p.mp3 <p.m3u>\n");
}

TEST(PlaylistEntries, Utf8PlaylistDropsItsByteOrderMarkAndMakesEachEntryAPath) {
    PlaylistForm form;
    // The brackets mark what went through the conversion: each entry passes once, without its line
    // end and without the mark at the start of the file. A mark further down is part of its entry.
    form.utf8EntryAsPath = [](std::string_view entry) { return "[" + std::string(entry) + "]"; };
    // The literal is split before b.mp3 because b is a hex digit and would be taken into the
    // escape \xBF.
    EXPECT_EQ(playlistIndexLines("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,x.mp3\r\nBj\xC3\xB6rk.mp3\r\n"
                                 "\xEF\xBB\xBF""b.mp3\r\n", "l.m3u8", form),
              "[Bj\xC3\xB6rk.mp3] <l.m3u8>\n[\xEF\xBB\xBF""b.mp3] <l.m3u8>\n");
    // An ".m3u" keeps its bytes as they are, a byte-order mark too.
    EXPECT_EQ(playlistIndexLines("\xEF\xBB\xBF""a.mp3\n", "l.m3u"), "\xEF\xBB\xBF""a.mp3 <l.m3u>\n");
}

TEST(PlaylistEntries, CrLfAndLfGiveTheSameEntries) {
    EXPECT_EQ(playlistIndexLines("a.mp3\r\nb.mp3\r\n", "p.m3u"), playlistIndexLines("a.mp3\nb.mp3\n", "p.m3u"));
}

TEST(PlaylistEntries, LongLineIsJudgedPieceByPiece) {
    // The first 1998 characters are one piece, the rest another.
    const std::string longLine = std::string(1990, 'x') + "song.mp3" + "tail.mp3\n";
    EXPECT_EQ(playlistIndexLines(longLine, "p.m3u"),
              std::string(1990, 'x') + "song.mp3 <p.m3u>\n" + "tail.mp3 <p.m3u>\n");
}

TEST(PlaylistEntries, LineEndsAtZeroByte) {
    // The length of 18 is given because a plain literal would end at its first zero byte. The
    // second line is cut to "b" and so is no longer an mp3 entry.
    EXPECT_EQ(playlistIndexLines(std::string("a.mp3\0junk\nb\0.mp3\n", 18), "p.m3u"), "a.mp3 <p.m3u>\n");
}

TEST(PlaylistFileName, M3uAndM3u8InAnyCase) {
    // A bare ".m3u" counts as a playlist name, unlike a bare ".mp3" as an entry.
    for (const char* name : {"a.m3u", "a.M3U", "a.m3u8", "a.M3u8", ".m3u"}) EXPECT_TRUE(isPlaylistFileName(name)) << name;
    for (const char* name : {"a.m3u9", "a.m3", "m3u", "a.m3u8.txt", "a.pls"})
        EXPECT_FALSE(isPlaylistFileName(name)) << name;
}

TEST(ReadPlaylist, AppendsEntriesAndPassesOverMissingFile) {
    Workspace workspace;
    const std::string listPath = workspace.path("Lists\\Road Trip.m3u");
    platform::createFolder(workspace.path("Lists"));
    writeFile(listPath, "#EXTM3U\r\nSong.mp3\r\n");
    const std::string indexPath = workspace.path("index.txt");
    {
        std::unique_ptr<std::FILE, FileCloser> index(std::fopen(indexPath.c_str(), "wb"));
        // The missing file adds nothing and does not keep the next calls from writing. Reading one
        // list twice gives its entry twice; duplicates are not dropped.
        readPlaylist(workspace.path("Lists\\missing.m3u"), "missing.m3u", index.get());
        readPlaylist(listPath, std::string(fileNameOf(listPath)), index.get());
        readPlaylist(listPath, std::string(fileNameOf(listPath)), index.get());
    }
    EXPECT_EQ(readFile(indexPath), "Song.mp3 <Road Trip.m3u>\nSong.mp3 <Road Trip.m3u>\n");
}

TEST(ReadPlaylist, FileOnDiskGivesTheEntriesOfItsBytes) {
    Workspace workspace;
    // Long lines in pieces, zero bytes, both line ends: the file read line by
    // line gives what its bytes give at once.
    std::string bytes = "#EXTM3U\r\n";
    // The run of x grows by 37 up to 4995 and then starts over at 32. At i = 54 it is 1998 long,
    // so a.mp3 falls exactly at the start of a second piece.
    for (int i = 0; i < 300; ++i) bytes += std::string(static_cast<std::size_t>(i * 37 % 5000), 'x') + "a.mp3\r\n";
    // The text has 19 characters; the length of 20 takes in the literal's own closing zero, so the
    // file ends in a zero byte with no line end.
    bytes += std::string("z.mp3\0junk\nlast.MP3", 20);
    const std::string listPath = workspace.path("big.m3u");
    writeFile(listPath, bytes);
    const std::string indexPath = workspace.path("index.txt");
    {
        std::unique_ptr<std::FILE, FileCloser> index(std::fopen(indexPath.c_str(), "wb"));
        readPlaylist(listPath, "big.m3u", index.get());
    }
    EXPECT_EQ(readFile(indexPath), playlistIndexLines(bytes, "big.m3u"));
}

// Entries of an ".m3u8" name songs as the scan reaches them: on Windows the
// ANSI name, or the short name of a file the code page cannot name.
TEST(ReadPlaylist, Utf8PlaylistNamesSongsAsTheScanReachesThem) {
    Workspace workspace;
    const std::string folder = workspace.path("Music");
    platform::createFolder(folder);
    const std::string russian = widenames::makeFile(folder, widenames::kRussianSong, "x");
    const std::string bjork = widenames::makeFile(folder, widenames::kBjorkSong, "y");
    const widenames::Name list{"list.m3u8", "list.m3u8"};
    // The song names go into the list as UTF-8, while the expected names below are those of the
    // paths that makeFile returned.
    const std::string listPath = widenames::makeFile(
        folder, list,
        std::string("\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,") + widenames::kRussianSong.utf8 + "\n" +
            widenames::kRussianSong.utf8 + "\n" + widenames::kBjorkSong.utf8 + "\n");
    const std::string indexPath = workspace.path("index.txt");
    {
        std::unique_ptr<std::FILE, FileCloser> index(std::fopen(indexPath.c_str(), "wb"));
        readPlaylist(listPath, "list.m3u8", index.get());
    }
    const std::string index = readFile(indexPath);
    const auto fileName = [](const std::string& path) { return path.substr(path.rfind(platform::kPathSeparator) + 1); };
    // 13 is the length of " <list.m3u8>" with its newline, so this is where the second entry
    // begins.
    const std::size_t between = index.find(" <list.m3u8>\n") + 13;
    ASSERT_LT(between, index.size()) << index;
    const std::string first = index.substr(0, between - 13);
    const std::string second = index.substr(between, index.size() - between - 13);
    // Only the end of the entry is compared, so a folder in front of the file name is allowed.
    EXPECT_EQ(first.substr(first.size() - fileName(russian).size()), fileName(russian)) << index;
    EXPECT_EQ(second.substr(second.size() - fileName(bjork).size()), fileName(bjork)) << index;
    EXPECT_EQ(index.substr(index.size() - 13), " <list.m3u8>\n");
}

TEST(ReadPlaylist, DeviceThatNeverEndsIsNotRead) {
    if (platform::kPathSeparator != '/') GTEST_SKIP() << "no such device on Windows";
    Workspace workspace;
    const std::string indexPath = workspace.path("index.txt");
    {
        std::unique_ptr<std::FILE, FileCloser> index(std::fopen(indexPath.c_str(), "wb"));
        // Reading this device would never come to an end, so the test finishes only if
        // readPlaylist passes it over, even under a playlist's name.
        readPlaylist("/dev/zero", "zero.m3u", index.get());
    }
    EXPECT_EQ(readFile(indexPath), "");
}

}  // namespace
