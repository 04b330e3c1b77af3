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
    const std::map<std::string, PageRecord> wanted = {
        {"root.xml", same}, {"0001.xml", after}, {"0002.xml", same}, {"0003.xml", same},
        {"0004.xml", same}, {"0005.xml", same}};
    const std::map<std::string, PageRecord> described = {
        {"root.xml", same}, {"0001.xml", before}, {"0002.xml", same}, {"0004.xml", same},
        {"0009.xml", same}};
    const std::map<std::string, std::int64_t> listing = {
        {"root.xml", same.size},   // unchanged
        {"0001.xml", before.size}, // changed at the same size
        {"0002.xml", 3},           // not of the size described
        {"0003.xml", same.size},   // not described
        {"0009.xml", same.size},   // no longer in the tree
        {"0009.XML.tmp", 1},       // left over
        {"0000.XML", same.size}};  // a case variant of no wanted name
    const PagePlan plan = planPages(wanted, described, listing);
    EXPECT_EQ(plan.unchanged, (std::map<std::string, PageRecord>{{"root.xml", same}}));
    EXPECT_EQ(plan.removed, (std::vector<std::string>{"0000.XML", "0009.XML.tmp", "0009.xml"}));
    EXPECT_EQ(plan.written, (std::vector<std::string>{"0001.xml", "0002.xml", "0003.xml", "0004.xml", "0005.xml"}));
}

}  // namespace
