#include <gtest/gtest.h>

#include <string>

#include "base/paths.h"
#include "platform/platform.h"

namespace {

// A playlist is indexed by this name, and a song found in the index by it.
TEST(FileNameOf, AfterLastSeparatorElseColonElseWhole) {
    EXPECT_EQ(fileNameOf("C:list.m3u"), "list.m3u");
    EXPECT_EQ(fileNameOf("list.m3u"), "list.m3u");
    EXPECT_EQ(fileNameOf(""), "");
    const std::string nested = platform::nativePath("D:\\Lists\\Road Trip.m3u");
    EXPECT_EQ(fileNameOf(nested), "Road Trip.m3u");
    const std::string colonAfterSeparator = platform::nativePath("D:\\Lists\\a:b.mp3");
    EXPECT_EQ(fileNameOf(colonAfterSeparator), "a:b.mp3");   // the separator wins over a later colon
    const std::string endsInSeparator = platform::nativePath("D:\\Lists\\");
    EXPECT_EQ(fileNameOf(endsInSeparator), "");
}

}  // namespace
