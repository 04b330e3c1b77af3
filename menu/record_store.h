// The records of one tree build held in memory: the library file read once,
// the records the playlist join makes, and the grouping that lets every entry
// of a list find its records without reading all of them again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "menu/list_extraction.h"
#include "menu/record_filter.h"

using RecordId = std::uint32_t;
// The records of a record file, in file order (a record may occur twice).
using RecordIds = std::vector<RecordId>;

// The longest line that both record readers (997 and 1997 characters to a
// piece) take whole, line feed and all, and that the filter writes back
// unchanged. Records whose lines all fit can be held in memory with nothing
// about them changed.
constexpr std::size_t kStableLineLength = kFilterLineCapacity - 1;

// Which group a record falls in for one filter field: records whose field
// values are equal under compareNoCase (for the folder field: whose folders
// are) share a group number.
using GroupNumber = std::uint32_t;
constexpr GroupNumber kNoGroup = 0xFFFFFFFFu;
// The fields a record is grouped by: 1 to 4, and the folder of field 7.
constexpr std::size_t kGroupedFields = 5;

class RecordStore {
public:
    RecordStore();
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Reads a record file whole and gives its records. False when the file
    // cannot be opened or a line is longer than kStableLineLength.
    bool load(const std::string& path, RecordIds& records);

    // A record like `record` but with another playlist name in field 1.
    // The name must outlive the store.
    RecordId addWithPlaylist(RecordId record, std::string_view playlistName);

    const RecordFields& fields(RecordId record) const { return records_[record].fields; }
    // The record of the loaded file that this one was made from.
    RecordId origin(RecordId record) const { return records_[record].origin; }
    std::size_t loadedCount() const { return loadedCount_; }
    std::size_t recordCount() const { return records_.size(); }

    // The group of a record for field 1 to 4, or 7 for its folder (the path
    // up to its last separator).
    GroupNumber group(RecordId record, std::int16_t fieldIndex) const {
        return records_[record].groups[slotOf(fieldIndex)];
    }
    // The group of the records whose field equals `value` under compareNoCase
    // (for 7: whose folder does); kNoGroup when no record has it.
    GroupNumber groupOf(std::int16_t fieldIndex, std::string_view value) const;

    // The records as the filter writes them into a record file.
    std::string recordText(const RecordIds& records) const;

private:
    struct Stored {
        std::string_view separator;
        RecordFields fields;
        std::array<GroupNumber, kGroupedFields> groups{};
        RecordId origin = 0;
    };
    static std::size_t slotOf(std::int16_t fieldIndex) {
        return fieldIndex == kFieldPath ? kGroupedFields - 1 : static_cast<std::size_t>(fieldIndex - 1);
    }
    GroupNumber groupFor(std::size_t slot, std::string_view value);

    std::string text_;
    std::vector<Stored> records_;
    std::size_t loadedCount_ = 0;
    // Per grouped field: the folded value of each group. The folded texts
    // live in blocks that never move.
    struct Groups;
    std::unique_ptr<Groups> groups_;
};

// The records of one scope sorted by their group for one field, so that
// filterRecords' choice for a match value is found without a pass over all.
class FieldGroups {
public:
    FieldGroups(const RecordStore& store, const RecordIds& scope, std::int16_t fieldIndex);

    // The records of the scope that filterRecords would copy for this match
    // value, in their order.
    void matching(std::string_view matchValue, RecordIds& records) const;

private:
    void collect(GroupNumber group, std::vector<std::uint32_t>& positions) const;

    const RecordStore& store_;
    const RecordIds& scope_;
    const std::int16_t fieldIndex_;
    std::vector<std::uint64_t> sorted_;   // group number, then position in the scope
};
