#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/sha256.h"
#include "device/page_plan.h"

namespace {

TEST(PagePlan, PageRecordIsSizeAndDigest) {
    const PageRecord record = pageRecordOf("<DIDL-Lite/>");
    EXPECT_EQ(record.size, 12);
    EXPECT_EQ(digestHex(record.digest), sha256Hex("<DIDL-Lite/>"));
}

TEST(PagePlan, OnlyPagesOnTheDriveAsWantedAreLeftAlone) {
    const PageRecord same = pageRecordOf("same page");
    const PageRecord before = pageRecordOf("page before");
    const PageRecord after = pageRecordOf("page after!");   // the same size as before
    using Stamp = platform::FileStamp;
    const std::map<std::string, PageRecord> wanted = {
        {"root.xml", same}, {"0001.xml", after}, {"0002.xml", same}, {"0003.xml", same},
        {"0004.xml", same}, {"0005.xml", same}, {"0006.xml", same}};
    const std::map<std::string, PageOnDrive> described = {
        {"root.xml", {same, 70}}, {"0001.xml", {before, 71}}, {"0002.xml", {same, 72}}, {"0004.xml", {same, 74}},
        {"0006.xml", {same, 76}}, {"0009.xml", {same, 79}}};
    const PageListing listing = {
        {"root.xml", Stamp{same.size, 70}},     // unchanged
        {"0001.xml", Stamp{before.size, 71}},   // changed at the same size
        {"0002.xml", Stamp{3, 72}},             // not of the size described
        {"0003.xml", Stamp{same.size, 73}},     // not described
        {"0006.xml", Stamp{same.size, 77}},     // written since at its size
        {"0009.xml", Stamp{same.size, 79}},     // no longer in the tree
        {"0009.XML.tmp", Stamp{1, 80}},         // left over
        {"0000.XML", Stamp{same.size, 81}}};    // a case variant of no wanted name
    const PagePlan plan = planPages(wanted, described, listing);
    EXPECT_EQ(plan.unchanged, (std::map<std::string, PageOnDrive>{{"root.xml", {same, 70}}}));
    EXPECT_EQ(plan.removed, (std::vector<std::string>{"0000.XML", "0009.XML.tmp", "0009.xml"}));
    EXPECT_EQ(plan.written,
              (std::vector<std::string>{"0001.xml", "0002.xml", "0003.xml", "0004.xml", "0005.xml", "0006.xml"}));
}

}  // namespace
