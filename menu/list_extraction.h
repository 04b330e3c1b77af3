// Lists of a record file, formatted by the FMT attribute of a template line:
// the distinct artists, albums, genres or playlists, or one entry per song.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menu/string_sort.h"
#include "formats/library_format.h"

using StringList = std::vector<std::string>;

// List indexes: which field of a record file is listed, by its field index
// (kFieldTitleLine lists the songs). The album's song list, which formats the
// whole record with the album's default format, stands past the last field.
constexpr std::int16_t kListAlbumSongs = kRecordFieldCount;

// Record lines are read in pieces of at most 1997 characters, as the list's
// line buffer (1998 bytes) takes them; a valid record line is far shorter.
constexpr std::size_t kListLineCapacity = 1997;

// The sorted, merged and de-duplicated list of a record file, formatted by the
// FMT attribute of a template body. No list when the file cannot be opened (or
// the list index names no field).
std::optional<StringList> extractList(const std::string& recordFilePath, std::int16_t listIndex,
                                      std::string_view templateBody, bool verbose);

// The verbose lines of a finished list: its count, then each entry numbered.
void logListEntries(std::int16_t listIndex, const std::vector<std::string_view>& entries, bool verbose);

// The eight fields of a record as the list reads them, line ends removed.
using RecordFields = std::array<std::string_view, kRecordFieldCount>;

// One record's entry of a list before the list is sorted, merged and
// trimmed. A song entry carries the song payload behind its formatted text,
// which the trimming of leading zeros and blanks must not reach (the blank
// before the payload keeps the FILE line readable). The texts live in an
// EntryStorage or in the record.
struct PreparedEntry {
    std::string_view text;
    std::uint64_t head = 0;            // foldedHead of the text
    std::size_t formattedLength = 0;   // where the payload begins
    bool usesPlaylist = false;         // whether field 1 went into it
};

// Where prepared entries keep their texts: blocks that never move.
class EntryStorage {
public:
    EntryStorage();
    ~EntryStorage();
    EntryStorage(const EntryStorage&) = delete;
    EntryStorage& operator=(const EntryStorage&) = delete;

    std::string_view keep(std::string_view text);
    // An entry of this text; with ownText the text is copied here, else it
    // must outlive the entry.
    PreparedEntry entry(std::string_view text, std::size_t formattedLength, bool ownText);

private:
    char* room(std::size_t size);

    static constexpr std::size_t kEntryBlockSize = 1 << 16;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
};

// What one list makes of a record: its list index and the format of its
// template body.
class ListFormat {
public:
    // The body must outlive the format.
    ListFormat(std::int16_t listIndex, std::string_view templateBody);

    // False when the list index names no field: extractList gives no list.
    bool listsAField() const;
    std::int16_t listIndex() const { return listIndex_; }
    bool hasFormat() const { return format_.has_value(); }
    std::string_view format() const { return format_.value_or(std::string_view()); }

    // The entry of one record. With fieldsStay the fields outlive the entry
    // and a plain entry points into them; otherwise its text is kept in storage.
    PreparedEntry prepare(const RecordFields& fields, EntryStorage& storage, bool fieldsStay) const;

private:
    std::int16_t listIndex_;
    std::optional<std::string_view> format_;
    mutable std::string scratch_;
    mutable std::string numberText_;
};

// extractList over records from anywhere: add their entries in file order,
// then finish() gives the list (and writes the verbose lines) exactly as
// extractList would over a file holding those records.
class ListBuilder {
public:
    ListBuilder(std::int16_t listIndex, std::string_view templateBody, bool verbose);
    ~ListBuilder();
    ListBuilder(const ListBuilder&) = delete;
    ListBuilder& operator=(const ListBuilder&) = delete;

    const ListFormat& format() const { return format_; }
    void add(const RecordFields& fields);
    // An entry that format().prepare() made; copied.
    void add(const PreparedEntry& entry);
    // The same, kept where it is: it must outlive the list.
    void addKept(const PreparedEntry& entry);

    // The list; its texts stay valid while the builder and the kept entries do.
    const std::vector<std::string_view>& finish();

private:
    const PreparedEntry* own(std::string_view text, std::size_t formattedLength);
    void mergeByKey();

    ListFormat format_;
    bool verbose_;
    EntryStorage storage_;
    std::vector<std::unique_ptr<PreparedEntry>> owned_;
    std::vector<const PreparedEntry*> entries_;
    std::vector<std::string_view> list_;
};

// Replaces the first occurrence of code ("$t", "$a" ...) in entry by value,
// shaped by the width digits that follow the code. With keyFlag, "<value> " is
// put in front of the entry first; with bracketFlag the value goes in as
// "<value>". Returns whether the code was found (nothing changes otherwise).
bool substituteCode(std::string& entry, std::string_view code, std::string_view value, bool keyFlag,
                    bool bracketFlag);
