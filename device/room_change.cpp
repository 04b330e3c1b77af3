/*
 * Turns the two plans into two lists of byte counts by looking each planned name up in the records
 * and listings passed in, without asking the drive anything. The content plan supplies the copies
 * and deletions, the page plan the written and removed pages. A page that replaces an old one goes
 * into both lists, so nothing is netted here.
 */
#include "device/room_change.h"

namespace {

// A name the listing lacks counts as 0 bytes: it frees nothing.
std::uint64_t sizeIn(const std::map<std::string, platform::FileStamp>& files, const std::string& name) {
    const auto file = files.find(name);
    return file == files.end() ? 0 : static_cast<std::uint64_t>(file->second.size);
}

}  // namespace

RoomChange roomChangeOf(const ContentPlan& content, const ContentListing& contentListing, const PagePlan& pages,
                        const std::map<std::string, PageRecord>& pageRecords,
                        const PageListing& pageListing) {
    RoomChange change;
    // A song that could not be looked at has no size; its copy fails.
    for (const ContentOperation& operation : content.filling)
        if (operation.kind == ContentOperation::Kind::Copy && operation.result.file.size > 0)
            change.written.push_back(static_cast<std::uint64_t>(operation.result.file.size));
    for (const ContentOperation& operation : content.clearing)
        if (operation.kind == ContentOperation::Kind::Delete) change.freed.push_back(sizeIn(contentListing, operation.name));
    // A 900-byte page replacing one of 700 bytes adds 900 to written and 700 to freed.
    for (const std::string& name : pages.written) {
        const auto record = pageRecords.find(name);
        change.written.push_back(record == pageRecords.end() ? 0 : static_cast<std::uint64_t>(record->second.size));
        const auto old = pageListing.find(name);
        if (old != pageListing.end()) change.freed.push_back(static_cast<std::uint64_t>(old->second.size));
    }
    for (const std::string& name : pages.removed) change.freed.push_back(sizeIn(pageListing, name));
    return change;
}
