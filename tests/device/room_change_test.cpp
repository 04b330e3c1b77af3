#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "device/room_change.h"

namespace {

using Sizes = std::vector<std::uint64_t>;

TEST(RoomChange, CopiesAndPagesWrittenAgainstFilesDeletedAndReplaced) {
    ContentPlan content;
    const SourceKey song{"/m/a.mp3", 4000, 7};
    const SourceKey unreadable{"/m/gone.mp3", -1, -1};
    content.clearing = {{ContentOperation::Kind::Delete, "00000001.trm", {}, {}},
                        {ContentOperation::Kind::Rename, "sorvmove-0.tmp", "00000002.trm", {song, 4000}},
                        {ContentOperation::Kind::Delete, "sorvmove-9.tmp", {}, {}}};
    content.filling = {{ContentOperation::Kind::Rename, "00000003.trm", "sorvmove-0.tmp", {song, 4000}},
                       {ContentOperation::Kind::Copy, "00000004.trm", {}, {song, 4000}},
                       {ContentOperation::Kind::Copy, "00000005.trm", {}, {unreadable, -1}}};
    const ContentListing contentListing = {
        {"00000001.trm", 1500}, {"00000002.trm", 4000}, {"sorvmove-9.tmp", 20}};

    PagePlan pages;
    pages.unchanged = {{"0.000", pageRecordOf("kept")}};
    pages.written = {"menu0001.000", "menu0002.000"};
    pages.removed = {"menu0009.000", "sorvpage.tmp"};
    const std::map<std::string, PageRecord> pageRecords = {
        {"0.000", pageRecordOf("kept")}, {"menu0001.000", {300, {}}}, {"menu0002.000", {50, {}}}};
    const std::map<std::string, std::int64_t> pageListing = {
        {"0.000", 4}, {"menu0002.000", 70}, {"menu0009.000", 90}, {"sorvpage.tmp", 11}};

    const RoomChange change = roomChangeOf(content, contentListing, pages, pageRecords, pageListing);
    // A move takes no room; a song that cannot be looked at has no size to take.
    EXPECT_EQ(change.written, (Sizes{4000, 300, 50}));
    EXPECT_EQ(change.freed, (Sizes{1500, 20, 70, 90, 11}));
}

TEST(RoomChange, NothingPlannedChangesNothing) {
    const RoomChange change = roomChangeOf(ContentPlan{}, {{"00000001.trm", 5}}, PagePlan{}, {}, {{"0.000", 3}});
    EXPECT_TRUE(change.written.empty());
    EXPECT_TRUE(change.freed.empty());
}

}  // namespace
