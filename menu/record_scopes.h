// The records a tree build works on. Every entry of a tag narrows the records
// in scope into the level file of its level, and its children read that file
// back. When the records can be held in memory unchanged (RecordStore), they
// are: the library is read once, each tag groups its records once instead of
// filtering them per entry, and each level file and the playlist track file
// are written once at the end with what the last entry left in them.
// Otherwise the files are written and read as they go.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "menu/list_extraction.h"
#include "menu/playlist_search.h"
#include "menu/record_filter.h"
#include "menu/record_store.h"
#include "menu/template_language.h"
#include "menu/tree_build.h"

// The level file of a template level and the playlist track file, in the
// settings folder.
std::string levelFilePath(int level);
std::string playlistTrackFilePath();

// The records a level works on: the record file they stand for and, when the
// build holds them in memory, which records that file holds.
struct Scope {
    std::string path;
    const RecordIds* records = nullptr;   // null: read the file itself
};

enum class FileUse : signed char { Unknown, Writable, NotWritable };

class MenuList;

// Each record's entry for one list format, made once per build.
class PreparedEntries;

// What one interpretLevel call holds beyond the TreeBuild.
struct LevelRun {
    explicit LevelRun(TreeBuild& build);
    ~LevelRun();
    LevelRun(const LevelRun&) = delete;
    LevelRun& operator=(const LevelRun&) = delete;

    TreeBuild& build;
    bool inMemory = false;

    // In memory only.
    RecordStore store;
    std::optional<std::string> playlistIndex;        // read once; the names point into it
    std::unique_ptr<PlaylistSearch> playlistSearch;   // made at the first join
    std::vector<std::optional<RecordIds>> joinedRecords;   // per loaded record: its join records
    std::array<std::optional<RecordIds>, kMaxTemplateLevel + 1> levelFiles;   // their final records
    std::array<FileUse, kMaxTemplateLevel + 1> levelFileUse{};
    std::optional<RecordIds> playlistTracks;
    bool folderLinesRead = false;
    std::optional<StringList> folderLines;
    const RecordIds* loadedRecords = nullptr;
    // What lists of one list index and format share: the records' entries
    // and the list of all loaded records.
    struct ListKind {
        std::unique_ptr<PreparedEntries> entries;
        std::shared_ptr<const MenuList> whole;
    };
    std::map<std::pair<std::int16_t, std::string>, ListKind> listKinds;
    // The kind of each template body (it lives as long as the build).
    std::map<std::tuple<std::int16_t, const char*, std::size_t>, ListKind*> bodyKinds;

    ListKind& listKind(std::string_view body, const ListFormat& format);
};

// A list as extractList makes it, its entries as views.
class MenuList {
public:
    explicit MenuList(StringList owned);
    explicit MenuList(std::unique_ptr<ListBuilder> builder);
    const std::vector<std::string_view>& entries() const { return entries_; }

private:
    StringList owned_;
    std::unique_ptr<ListBuilder> builder_;
    std::vector<std::string_view> entries_;
};

// The list of one list index and format over the records of a scope; none
// when the body lists no field.
std::shared_ptr<const MenuList> listOf(LevelRun& run, const Scope& scope, std::int16_t listIndex, std::string_view body);

// filterRecords from one scope into the level file of `level`, for all the
// entries of one list.
class ScopeFilter {
public:
    ScopeFilter(LevelRun& run, const Scope& scope, std::int16_t fieldIndex);

    // Narrows to one match value; in memory, `records` receives the records
    // the level file now holds.
    FilterOutcome narrow(std::string_view matchValue, int level, RecordIds& records);

    Scope childScope(int level, const RecordIds& records) const;

private:
    LevelRun& run_;
    const Scope& scope_;
    const std::int16_t fieldIndex_;
    std::optional<FieldGroups> groups_;
    std::optional<RecordSet> fileRecords_;
};

// joinPlaylists over records held in memory: each record once per playlist
// occurrence that names its file, the playlist in field 1.
RecordIds joinInMemory(LevelRun& run, const RecordIds& input);

// Loads the records of recordFilePath into the run's store when memory can
// stand in for the files; false when the build must use the files.
bool holdInMemory(LevelRun& run, const std::string& recordFilePath, RecordIds& records);

// Leaves each level file and the playlist track file as the last filter or
// join into it would have. The first file that could not be written whole, if any.
std::optional<std::string> writeHeldFiles(const LevelRun& run);
