#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/file_handle.h"
#include "base/text_lines.h"
#include "platform/platform.h"
#include "scan/playlist_reader.h"
#include "support/workspace.h"

namespace {

TEST(PlaylistEntries, OnlyMp3LinesAreListedUnchanged) {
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
              "#EXTINF:5,x.mp3 <Road Trip.m3u>\n"
              "d.Mp3 <Road Trip.m3u>\n"
              "last.mp3 <Road Trip.m3u>\n");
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
    EXPECT_EQ(playlistIndexLines(std::string("a.mp3\0junk\nb\0.mp3\n", 18), "p.m3u"), "a.mp3 <p.m3u>\n");
}

TEST(PlaylistName, AfterLastSeparatorElseColon) {
    EXPECT_EQ(playlistName("C:list.m3u"), "list.m3u");
    EXPECT_EQ(playlistName("list.m3u"), "list.m3u");
    EXPECT_EQ(playlistName(platform::nativePath("D:\\Lists\\Road Trip.m3u")), "Road Trip.m3u");
}

TEST(ReadPlaylist, AppendsEntriesAndPassesOverMissingFile) {
    Workspace workspace;
    const std::string listPath = workspace.path("Lists\\Road Trip.m3u");
    platform::createFolder(workspace.path("Lists"));
    writeFile(listPath, "#EXTM3U\r\nSong.mp3\r\n");
    const std::string indexPath = workspace.path("index.txt");
    {
        std::unique_ptr<std::FILE, FileCloser> index(std::fopen(indexPath.c_str(), "wb"));
        readPlaylist(workspace.path("Lists\\missing.m3u"), "missing.m3u", index.get());
        readPlaylist(listPath, playlistName(listPath), index.get());
        readPlaylist(listPath, playlistName(listPath), index.get());
    }
    EXPECT_EQ(readFile(indexPath), "Song.mp3 <Road Trip.m3u>\nSong.mp3 <Road Trip.m3u>\n");
}

TEST(ReadPlaylist, FileOnDiskGivesTheEntriesOfItsBytes) {
    Workspace workspace;
    // Long lines in pieces, zero bytes, both line ends: the file read line by
    // line gives what its bytes give at once.
    std::string bytes = "#EXTM3U\r\n";
    for (int i = 0; i < 300; ++i) bytes += std::string(static_cast<std::size_t>(i * 37 % 5000), 'x') + "a.mp3\r\n";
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

TEST(ReadPlaylist, DeviceThatNeverEndsIsNotRead) {
    if (platform::kPathSeparator != '/') GTEST_SKIP() << "no such device on Windows";
    Workspace workspace;
    const std::string indexPath = workspace.path("index.txt");
    {
        std::unique_ptr<std::FILE, FileCloser> index(std::fopen(indexPath.c_str(), "wb"));
        readPlaylist("/dev/zero", "zero.m3u", index.get());
    }
    EXPECT_EQ(readFile(indexPath), "");
}

}  // namespace
