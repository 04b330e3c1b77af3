#include "menu/record_scopes.h"

#include <cstdio>
#include <unordered_map>

#include "base/file_handle.h"
#include "base/paths.h"
#include "base/run_flags.h"
#include "base/text_file.h"
#include "base/text_lines.h"

std::string levelFilePath(int level) {
    char name[32];
    std::snprintf(name, sizeof name, "sorvfile.%03d", level);
    return settingsFile(name);
}

std::string playlistTrackFilePath() { return settingsFile("sorvtemp.txt"); }

namespace {

// Lists with the same list index and format make the same entries.
std::pair<std::int16_t, std::string> formatKey(const ListFormat& format) {
    return {format.listIndex(), format.hasFormat() ? "FMT=" + std::string(format.format()) : std::string()};
}

}  // namespace

// Each record's entry for one list format, made once per build: a song shows
// in the same words in every menu that lists it with that format.
class PreparedEntries {
public:
    explicit PreparedEntries(const ListFormat& format) : format_(format) {
        if (format.listIndex() >= kFieldPlaylist && format.listIndex() <= kFieldGenre)
            names_ = std::make_unique<std::unordered_map<std::string_view, std::string_view>>();
    }

    // Room for every record the store holds, so that the entries handed out
    // for one list stay where they are while it is built.
    void reserve(std::size_t records) {
        if (entries_.size() < records) {
            entries_.resize(records);
            ready_.resize(records, false);
        }
    }

    const PreparedEntry& entryOf(RecordId id, const RecordStore& store) {
        if (!ready_[id]) {
            const RecordId origin = store.origin(id);
            // A joined record differs from its origin only in field 1.
            if (origin != id && !entryOf(origin, store).usesPlaylist) {
                entries_[id] = entries_[origin];
            } else {
                PreparedEntry entry = format_.prepare(store.fields(id), storage_, true);
                // A name repeats once per song; all its entries share one text,
                // which the sort then knows equal at a glance.
                if (names_) entry.text = names_->emplace(entry.text, entry.text).first->second;
                entries_[id] = entry;
            }
            ready_[id] = true;
        }
        return entries_[id];
    }

private:
    const ListFormat format_;
    EntryStorage storage_;
    std::vector<PreparedEntry> entries_;
    std::vector<bool> ready_;
    std::unique_ptr<std::unordered_map<std::string_view, std::string_view>> names_;
};

LevelRun::LevelRun(TreeBuild& build) : build(build) {}
LevelRun::~LevelRun() = default;

LevelRun::ListKind& LevelRun::listKind(std::string_view body, const ListFormat& format) {
    ListKind*& kind = bodyKinds[{format.listIndex(), body.data(), body.size()}];
    if (!kind) {
        kind = &listKinds[formatKey(format)];
        if (!kind->entries) kind->entries = std::make_unique<PreparedEntries>(format);
    }
    return *kind;
}

MenuList::MenuList(StringList owned) : owned_(std::move(owned)), entries_(owned_.begin(), owned_.end()) {}

MenuList::MenuList(std::unique_ptr<ListBuilder> builder) : builder_(std::move(builder)) {
    entries_ = builder_->finish();
}

namespace {

// The first filter into a level file creates it, as every later one would.
bool levelFileWritable(LevelRun& run, int level) {
    FileUse& use = run.levelFileUse[static_cast<std::size_t>(level)];
    if (use == FileUse::Unknown) {
        std::FILE* file = platform::openFileForWriting(levelFilePath(level), "wb");
        use = file && platform::closeFile(file) ? FileUse::Writable : FileUse::NotWritable;
    }
    return use == FileUse::Writable;
}

// Whether the playlist track file can be written, found out without changing
// what is on the disk.
bool playlistTrackFileWritable() {
    const std::string path = playlistTrackFilePath();
    if (std::FILE* existing = platform::openFileForWriting(path, "r+b")) return platform::closeFile(existing);
    std::FILE* created = platform::openFileForWriting(path, "wb");
    if (!created) return false;
    const bool closed = platform::closeFile(created);
    platform::removeFile(path);
    return closed;
}

// False when the file could not be written whole.
bool writeRecordFile(const std::string& path, const std::string& text) {
    std::FILE* file = platform::openFileForWriting(path, "wb");
    if (!file) return false;
    const bool written = platform::writeToFile(file, text);
    return platform::closeFile(file) && written;
}

}  // namespace

std::shared_ptr<const MenuList> listOf(LevelRun& run, const Scope& scope, std::int16_t listIndex, std::string_view body) {
    const bool verbose = run.build.verbose;
    if (!scope.records) {
        std::optional<StringList> list = extractList(scope.path, listIndex, body, verbose);
        if (!list) return nullptr;
        return std::make_shared<const MenuList>(std::move(*list));
    }
    auto builder = std::make_unique<ListBuilder>(listIndex, body, verbose);
    if (!builder->format().listsAField()) return nullptr;

    LevelRun::ListKind& kind = run.listKind(body, builder->format());
    // A list of all the loaded records is the same wherever the template asks for it.
    const bool whole = scope.records == run.loadedRecords;
    if (whole && kind.whole) {
        logListEntries(listIndex, kind.whole->entries(), verbose);
        return kind.whole;
    }
    PreparedEntries& prepared = *kind.entries;
    prepared.reserve(run.store.recordCount());
    for (const RecordId id : *scope.records) builder->addKept(prepared.entryOf(id, run.store));
    auto list = std::make_shared<const MenuList>(std::move(builder));
    if (whole) kind.whole = list;
    return list;
}

ScopeFilter::ScopeFilter(LevelRun& run, const Scope& scope, std::int16_t fieldIndex)
    : run_(run), scope_(scope), fieldIndex_(fieldIndex) {
    if (scope.records)
        groups_.emplace(run.store, *scope.records, fieldIndex);
    else
        fileRecords_ = readRecordSet(scope.path);
}

FilterOutcome ScopeFilter::narrow(std::string_view matchValue, int level, RecordIds& records) {
    if (!scope_.records) return filterRecordSet(fileRecords_, levelFilePath(level), fieldIndex_, matchValue);
    if (!levelFileWritable(run_, level)) return FilterOutcome::OutputNotCreatable;
    // The filter stops before its first record when an abort is pending.
    const bool readNone = abortRequested || scope_.records->empty();
    records.clear();
    if (!readNone) groups_->matching(matchValue, records);
    run_.levelFiles[static_cast<std::size_t>(level)] = records;
    return readNone ? FilterOutcome::NoRecords : FilterOutcome::Written;
}

Scope ScopeFilter::childScope(int level, const RecordIds& records) const {
    return Scope{levelFilePath(level), scope_.records ? &records : nullptr};
}

// occurrence that names its file, the playlist in field 1.
RecordIds joinInMemory(LevelRun& run, const RecordIds& input) {
    RecordIds output;
    // The join stops before its first record when an abort is pending; a
    // missing index leaves the file empty.
    if (!run.playlistIndex || abortRequested) return output;
    if (!run.playlistSearch) {
        run.playlistSearch = std::make_unique<PlaylistSearch>(*run.playlistIndex);
        run.joinedRecords.resize(run.store.loadedCount());
    }
    std::vector<std::string_view> names;
    for (const RecordId id : input) {
        // What the join makes of a record depends only on its path, which a
        // joined record shares with the record it was made from.
        const RecordId origin = run.store.origin(id);
        std::optional<RecordIds>& joined = run.joinedRecords[origin];
        if (!joined) {
            joined.emplace();
            run.playlistSearch->namesFor(fileNameOf(run.store.fields(origin)[kFieldPath]), names);
            for (const std::string_view name : names) joined->push_back(run.store.addWithPlaylist(origin, name));
        }
        output.insert(output.end(), joined->begin(), joined->end());
    }
    return output;
}

// Memory stands in for the files only where the files would give the same:
// every record line read back whole, every playlist name the join can write
// read back whole, nothing the build writes read by it, the playlist track
// file writable (else the build reads whatever it holds).
bool holdInMemory(LevelRun& run, const std::string& recordFilePath, RecordIds& records) {
    const TreeBuild& build = run.build;
    std::vector<std::string> written{playlistTrackFilePath()};
    for (int level = 0; level <= kMaxTemplateLevel; ++level) written.push_back(levelFilePath(level));
    for (const std::string& path : written)
        if (path == recordFilePath || path == build.playlistIndexPath || path == build.folderListPath) return false;
    if (!playlistTrackFileWritable()) return false;
    if (!run.store.load(recordFilePath, records)) return false;
    run.playlistIndex = loadTextFile(build.playlistIndexPath, nullptr);
    return !run.playlistIndex || PlaylistSearch::namesReadBackWhole(*run.playlistIndex, kStableLineLength);
}

std::optional<std::string> writeHeldFiles(const LevelRun& run) {
    std::optional<std::string> notWritten;
    for (int level = 0; level <= kMaxTemplateLevel; ++level) {
        const std::optional<RecordIds>& records = run.levelFiles[static_cast<std::size_t>(level)];
        if (records && !writeRecordFile(levelFilePath(level), run.store.recordText(*records)) && !notWritten)
            notWritten = levelFilePath(level);
    }
    if (run.playlistTracks && !writeRecordFile(playlistTrackFilePath(), run.store.recordText(*run.playlistTracks)) &&
        !notWritten)
        notWritten = playlistTrackFilePath();
    return notWritten;
}
