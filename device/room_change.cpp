#include "device/room_change.h"

namespace {

template <typename Map>
std::uint64_t sizeIn(const Map& files, const std::string& name) {
    const auto file = files.find(name);
    return file == files.end() ? 0 : static_cast<std::uint64_t>(file->second);
}

}  // namespace

RoomChange roomChangeOf(const ContentPlan& content, const ContentListing& contentListing, const PagePlan& pages,
                        const std::map<std::string, PageRecord>& pageRecords,
                        const std::map<std::string, std::int64_t>& pageListing) {
    RoomChange change;
    // A song that could not be looked at has no size; its copy fails.
    for (const ContentOperation& operation : content.filling)
        if (operation.kind == ContentOperation::Kind::Copy && operation.result.contentSize > 0)
            change.written.push_back(static_cast<std::uint64_t>(operation.result.contentSize));
    for (const ContentOperation& operation : content.clearing)
        if (operation.kind == ContentOperation::Kind::Delete) change.freed.push_back(sizeIn(contentListing, operation.name));
    for (const std::string& name : pages.written) {
        const auto record = pageRecords.find(name);
        change.written.push_back(record == pageRecords.end() ? 0 : static_cast<std::uint64_t>(record->second.size));
        const auto old = pageListing.find(name);
        if (old != pageListing.end()) change.freed.push_back(static_cast<std::uint64_t>(old->second));
    }
    for (const std::string& name : pages.removed) change.freed.push_back(sizeIn(pageListing, name));
    return change;
}
