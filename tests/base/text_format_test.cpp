#include <gtest/gtest.h>

#include <string>

#include "base/progress_log.h"
#include "base/text_format.h"

namespace {

TEST(FormattedText, IsWholeHoweverLong) {
    EXPECT_EQ(formattedText("%s", ""), "");
    EXPECT_EQ(formattedText("%c:\\ <%s>", 'B', "x"), "B:\\ <x>");
    const std::string path(5000, 'p');  // past the one-pass buffer
    EXPECT_EQ(formattedText("<%s>", path.c_str()), "<" + path + ">");
    EXPECT_EQ(formattedText("a%cb", 0), std::string("a\0b", 3));
}

// Kept lines (the scan cache stores a song's) must hold what the log would.
TEST(ProgressLine, IsCutAtItsCapacityAndAtAZeroByte) {
    const std::string longText(3000, 'x');
    EXPECT_EQ(formatProgressLine("%s", longText.c_str()), std::string(kProgressLineCapacity, 'x'));
    EXPECT_EQ(formatProgressLine("Got TAG %c%c%c%c", 'T', 'I', 0, '2'), "Got TAG TI");
}

}  // namespace
