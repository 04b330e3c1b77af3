#include <gtest/gtest.h>

#include <string>

#include "app/terminal_progress.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

TEST(CopyProgressText, BarSongsBytesRateAndTimeLeft) {
    struct Case {
        CopyProgress progress;
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {{0, 620, 0, 2 * kGiB}, 0, "Copying [..........] 0/620 songs, 0 B of 2.0 GB, --.- MB/s, --:-- left"},
        // A quarter of the bytes in 32 s: 16 MB/s, 96 s for the rest.
        {{155, 620, 512 * kMiB, 2 * kGiB}, 32, "Copying [##........] 155/620 songs, 512.0 MB of 2.0 GB, 16.0 MB/s, 1:36 left"},
        {{1, 1000, kMiB, 10 * kGiB}, 1, "Copying [..........] 1/1000 songs, 1.0 MB of 10.0 GB, 1.0 MB/s, 2:50:39 left"},
        // The first second gives no rate yet.
        {{10, 620, 40 * kMiB, 2 * kGiB}, 0.5, "Copying [..........] 10/620 songs, 40.0 MB of 2.0 GB, --.- MB/s, --:-- left"},
        // The time left is rounded up: "0:00" only once the copy is done.
        {{9, 10, 10 * kMiB - 200 * 1024, 10 * kMiB}, 9, "Copying [#########.] 9/10 songs, 9.8 MB of 10.0 MB, 1.1 MB/s, 0:01 left"},
        // A copy done within its first second still gives its rate.
        {{2, 2, 1900, 1900}, 0.2, "Copying [##########] 2/2 songs, 1.9 KB of 1.9 KB, 9.3 KB/s, 0:00 left"},
        {{2, 2, 1900, 1900}, 0, "Copying [##########] 2/2 songs, 1.9 KB of 1.9 KB, --.- MB/s, 0:00 left"},
        // Without sizes the bar follows the songs.
        {{1, 4, 0, 0}, 5, "Copying [##........] 1/4 songs, 0 B of 0 B, --.- MB/s, --:-- left"},
        {{3, 3, 300, 300}, 2, "Copying [##########] 3/3 songs, 300 B of 300 B, 150 B/s, 0:00 left"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(copyProgressText(test.progress, test.seconds), test.text);
        EXPECT_LE(std::string(test.text).size(), 79u);  // one row of an 80-column terminal
    }
}

TEST(ConversionProgressText, BarFilesRateAndTimeLeft) {
    struct Case {
        ConversionProgress progress;
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {{0, 400}, 0, "Converting [..........] 0/400 files, --.- files/s, --:-- left"},
        // 100 files in 40 s: 2.5 a second, 120 s for the rest.
        {{100, 400}, 40, "Converting [##........] 100/400 files, 2.5 files/s, 2:00 left"},
        {{3, 400}, 0.5, "Converting [..........] 3/400 files, --.- files/s, --:-- left"},
        {{2, 2}, 0.5, "Converting [##########] 2/2 files, 4.0 files/s, 0:00 left"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(conversionProgressText(test.progress, test.seconds), test.text);
    }
}

TEST(TerminalRow, KeepsTextCutsToOneRowAndDisarmsControlBytes) {
    struct Case {
        std::string line;
        int columns;
        std::string row;
        int width;
    };
    const Case cases[] = {
        {"Sync Complete", 80, "Sync Complete", 13},
        {"abcdef", 4, "abc", 3},  // the last column stays free
        {"abcdef", 0, "abcdef", 6},
        {"a\x1b[2Jb", 80, "a?[2Jb", 6},  // an escape sequence from a file name
        {"tab\there\r\n", 80, "tab?here??", 10},
        {"abc\x7f", 0, "abc?", 4},
        {"caf\xc3\xa9", 80, "caf\xc3\xa9", 4},  // UTF-8 as it stands
        {"caf\xe9", 80, "caf?", 4},             // a Windows-1252 byte is no UTF-8
        {"\xc2\x9b" "2J", 80, "?2J", 3},        // the C1 control CSI, written in UTF-8
        {"\xc0\xaf", 80, "??", 2},              // an overlong '/'
        {"\xe0\x80\xaf", 80, "???", 3},          // each byte of a broken sequence is one '?'
        {"\xed\xa0\x80", 80, "???", 3},          // a surrogate
        {"x\xc3", 80, "x?", 2},                 // cut off inside a character
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 6, "\xe6\x97\xa5\xe6\x9c\xac", 4},  // wide characters take two columns
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        int width = -1;
        EXPECT_EQ(terminalRow(test.line, test.columns, &width), test.row);
        EXPECT_EQ(width, test.width);
    }
}

}  // namespace
