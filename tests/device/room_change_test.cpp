/*
 * Checks that roomChangeOf turns a content plan and a page plan into two lists of byte counts, one
 * to be written and one to be freed. Planned copies and the page records supply the first list;
 * the listings of what is there already supply the second. The lists are compared element by
 * element, so their order, content before pages, is part of the expectation.
 */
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
    // Both deletes take their freed size from contentListing, 1500 and 20. The rename between them
    // adds nothing to either list, although 00000002.trm is listed with 4000 bytes.
    content.clearing = {{ContentOperation::Kind::Delete, "00000001.trm", {}, {}},
                        {ContentOperation::Kind::Rename, "sorvmove-0.tmp", "00000002.trm", {song, {4000, 8}}},
                        {ContentOperation::Kind::Delete, "sorvmove-9.tmp", {}, {}}};
    content.filling = {{ContentOperation::Kind::Rename, "00000003.trm", "sorvmove-0.tmp", {song, {4000, 8}}},
                       {ContentOperation::Kind::Copy, "00000004.trm", {}, {song, {4000, 0}}},
                       {ContentOperation::Kind::Copy, "00000005.trm", {}, {unreadable, {-1, 0}}}};
    using Stamp = platform::FileStamp;
    const ContentListing contentListing = {
        {"00000001.trm", Stamp{1500, 1}}, {"00000002.trm", Stamp{4000, 8}}, {"sorvmove-9.tmp", Stamp{20, 3}}};

    PagePlan pages;
    pages.unchanged = {{"0.000", {pageRecordOf("kept"), 5}}};
    pages.written = {"menu0001.000", "menu0002.000"};
    pages.removed = {"menu0009.000", "sorvpage.tmp"};
    const std::map<std::string, PageRecord> pageRecords = {
        {"0.000", pageRecordOf("kept")}, {"menu0001.000", {300, {}}}, {"menu0002.000", {50, {}}}};
    // menu0002.000 is written over an existing page, so its listed 70 bytes are freed and its
    // recorded 50 are written. menu0001.000 is not listed and only adds its 300 to the written
    // sizes.
    const PageListing pageListing = {{"0.000", Stamp{4, 5}},
                                     {"menu0002.000", Stamp{70, 6}},
                                     {"menu0009.000", Stamp{90, 7}},
                                     {"sorvpage.tmp", Stamp{11, 8}}};

    const RoomChange change = roomChangeOf(content, contentListing, pages, pageRecords, pageListing);
    // A move takes no room; a song that cannot be looked at has no size to take.
    EXPECT_EQ(change.written, (Sizes{4000, 300, 50}));
    EXPECT_EQ(change.freed, (Sizes{1500, 20, 70, 90, 11}));
}

TEST(RoomChange, NothingPlannedChangesNothing) {
    const RoomChange change = roomChangeOf(ContentPlan{}, {{"00000001.trm", platform::FileStamp{5, 1}}}, PagePlan{}, {},
                                           {{"0.000", platform::FileStamp{3, 1}}});
    EXPECT_TRUE(change.written.empty());
    EXPECT_TRUE(change.freed.empty());
}

}  // namespace
