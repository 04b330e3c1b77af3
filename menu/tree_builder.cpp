#include "menu/tree_builder.h"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "app/box_text.h"
#include "app/paths.h"
#include "app/progress_log.h"
#include "app/run_flags.h"
#include "app/settings_store.h"
#include "app/text_lines.h"
#include "device/tree_file.h"
#include "menu/list_extraction.h"
#include "menu/playlist_search.h"
#include "menu/record_filter.h"
#include "menu/record_store.h"
#include "menu/template_language.h"
#include "platform/platform.h"
#include "resources/control_ids.h"

namespace {

// The tree of a large library runs to tens of megabytes of short lines;
// stdio's usual buffer would hand them to the system a few at a time.
constexpr std::size_t kTreeWriteBuffer = 1 << 20;

std::string levelFilePath(int level) {
    char name[32];
    std::snprintf(name, sizeof name, "sorvfile.%03d", level);
    return settingsFile(name);
}

std::string playlistTrackFilePath() { return settingsFile("sorvtemp.txt"); }

// Takes the next menu number; once they are used up, nothing more is written
// so that the file stays a well-formed tree.
bool writeMenu(TreeBuild& build, int depth, std::string_view title) {
    if (build.menuCounter > kMaxMenuNumber) {
        if (!build.menuLimitReached)
            logProgress(false, "   ERROR: More than %u menus; the menu tree ends after menu %04x",
                        kMaxMenuNumber, kMaxMenuNumber);
        build.menuLimitReached = true;
        return false;
    }
    writeMenuLine(build.tree, depth, build.menuCounter++, title);
    return true;
}

void reportLevelFileTrouble(TreeBuild& build, const std::string& levelFile) {
    if (build.levelFileReported) return;
    build.levelFileReported = true;
    logProgress(false, "   ERROR: Cannot write %s; menus below it are left empty", levelFile.c_str());
}

struct NameTag {
    std::int16_t listIndex;
    const char* menuWord;   // of the verbose "Writing ... menu" line
};

NameTag nameTagOf(LineKind kind) {
    switch (kind) {
    case LineKind::Albums: return {kListAlbums, "Album"};
    case LineKind::Playlists: return {kListPlaylists, "Playlist"};
    case LineKind::Artists: return {kListArtists, "Artist"};
    default: return {kListGenres, "Genre"};
    }
}

// ---- Records in scope ------------------------------------------------------
//
// Every entry of a tag narrows the records in scope into the level file of its
// level, and its children read that file back. When the records can be held in
// memory unchanged (RecordStore), they are: the library is read once, each tag
// groups its records once instead of filtering them per entry, and each level
// file and the playlist track file are written once at the end with what the
// last entry left in them. Otherwise the files are written and read as they go.

// The records a level works on: the record file they stand for and, when the
// build holds them in memory, which records that file holds.
struct Scope {
    std::string path;
    const RecordIds* records = nullptr;   // null: read the file itself
};

enum class FileUse : signed char { Unknown, Writable, NotWritable };

class MenuList;

// Lists with the same list index and format make the same entries.
std::pair<std::int16_t, std::string> formatKey(const ListFormat& format) {
    return {format.listIndex(), format.hasFormat() ? "FMT=" + std::string(format.format()) : std::string()};
}

// Each record's entry for one list format, made once per build: a song shows
// in the same words in every menu that lists it with that format.
class PreparedEntries {
public:
    explicit PreparedEntries(const ListFormat& format) : format_(format) {
        if (format.listIndex() >= kListPlaylists && format.listIndex() <= kListGenres)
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

// What one interpretLevel call holds beyond the TreeBuild.
struct LevelRun {
    explicit LevelRun(TreeBuild& build) : build(build) {}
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

    ListKind& listKind(std::string_view body, const ListFormat& format) {
        ListKind*& kind = bodyKinds[{format.listIndex(), body.data(), body.size()}];
        if (!kind) {
            kind = &listKinds[formatKey(format)];
            if (!kind->entries) kind->entries = std::make_unique<PreparedEntries>(format);
        }
        return *kind;
    }
};

void interpretLines(LevelRun& run, std::size_t firstLine, int level, const Scope& scope, bool albumChild);

// A list as extractList makes it, its entries as views.
class MenuList {
public:
    explicit MenuList(StringList owned) : owned_(std::move(owned)), entries_(owned_.begin(), owned_.end()) {}
    explicit MenuList(std::unique_ptr<ListBuilder> builder) : builder_(std::move(builder)) {
        entries_ = builder_->finish();
    }
    const std::vector<std::string_view>& entries() const { return entries_; }

private:
    StringList owned_;
    std::unique_ptr<ListBuilder> builder_;
    std::vector<std::string_view> entries_;
};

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

// The first filter into a level file creates it, as every later one would.
bool levelFileWritable(LevelRun& run, int level) {
    FileUse& use = run.levelFileUse[static_cast<std::size_t>(level)];
    if (use == FileUse::Unknown) {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(levelFilePath(level).c_str(), "wb"));
        use = file ? FileUse::Writable : FileUse::NotWritable;
    }
    return use == FileUse::Writable;
}

// filterRecords from one scope into the level file of `level`, for all the
// entries of one list.
class ScopeFilter {
public:
    ScopeFilter(LevelRun& run, const Scope& scope, std::int16_t fieldIndex)
        : run_(run), scope_(scope), fieldIndex_(fieldIndex) {
        if (scope.records)
            groups_.emplace(run.store, *scope.records, fieldIndex);
        else
            fileRecords_ = readRecordSet(scope.path);
    }

    // Narrows to one match value; in memory, `records` receives the records
    // the level file now holds.
    FilterOutcome narrow(std::string_view matchValue, int level, RecordIds& records) {
        if (!scope_.records) return filterRecordSet(fileRecords_, levelFilePath(level), fieldIndex_, matchValue);
        if (!levelFileWritable(run_, level)) return FilterOutcome::OutputNotCreatable;
        // The filter stops before its first record when an abort is pending.
        const bool readNone = abortRequested || scope_.records->empty();
        records.clear();
        if (!readNone) groups_->matching(matchValue, records);
        run_.levelFiles[static_cast<std::size_t>(level)] = records;
        return readNone ? FilterOutcome::NoRecords : FilterOutcome::Written;
    }

    Scope childScope(int level, const RecordIds& records) const {
        return Scope{levelFilePath(level), scope_.records ? &records : nullptr};
    }

private:
    LevelRun& run_;
    const Scope& scope_;
    const std::int16_t fieldIndex_;
    std::optional<FieldGroups> groups_;
    std::optional<RecordSet> fileRecords_;
};

// joinPlaylists over records held in memory: each record once per playlist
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
            run.playlistSearch->namesFor(songFileName(run.store.fields(origin)[kFieldPath]), names);
            for (const std::string_view name : names) joined->push_back(run.store.addWithPlaylist(origin, name));
        }
        output.insert(output.end(), joined->begin(), joined->end());
    }
    return output;
}

void interpretNameTag(LevelRun& run, std::size_t line, int level, const Scope& scope, LineKind kind,
                      std::string_view body) {
    TreeBuild& build = run.build;
    const NameTag tag = nameTagOf(kind);
    Scope source = scope;
    RecordIds joined;
    if (kind == LineKind::Playlists) {
        source.path = playlistTrackFilePath();
        if (scope.records) {
            joined = joinInMemory(run, *scope.records);
            run.playlistTracks = joined;
            source.records = &joined;
        } else {
            joinPlaylists(scope.path, source.path, build.playlistIndexPath);
        }
    }
    const std::shared_ptr<const MenuList> entries = listOf(run, source, tag.listIndex, body);
    if (!entries) return;
    // Every entry is filtered from the records as they are now: a nested
    // playlist tag rewrites the playlist track file under our feet.
    ScopeFilter filter(run, source, tag.listIndex);
    const std::string levelFile = levelFilePath(level);
    RecordIds records;
    for (const std::string_view entry : entries->entries()) {
        if (build.verbose)
            logProgress(false, "      Writing %s menu %.*s", tag.menuWord, static_cast<int>(entry.size()), entry.data());
        if (!writeMenu(build, level, entry)) return;
        const FilterOutcome outcome = filter.narrow(entry, level, records);
        if (outcome == FilterOutcome::OutputNotCreatable || outcome == FilterOutcome::InputUnreadable) {
            // The level file would still hold another entry's records.
            reportLevelFileTrouble(build, levelFile);
            continue;
        }
        interpretLines(run, line + 1, level + 1, filter.childScope(level, records), kind == LineKind::Albums);
    }
}

void interpretFiles(LevelRun& run, int level, const Scope& scope, bool albumChild, std::string_view body) {
    const std::shared_ptr<const MenuList> entries =
        listOf(run, scope, albumChild ? kListAlbumSongs : kListSongs, body);
    if (!entries) return;
    for (const std::string_view entry : entries->entries()) {
        if (run.build.verbose)
            logProgress(false, "      Writing File menu %.*s", static_cast<int>(entry.size()), entry.data());
        writeFileLine(run.build.tree, level, entry);
    }
}

// ---- Folder menus ----------------------------------------------------------

// D plus the backslashes of the display path (those with a "<" after them).
int folderLevel(std::string_view folderLine, int baseLevel) {
    const std::size_t lastOpen = folderLine.rfind('<');
    int level = baseLevel;
    if (lastOpen == std::string_view::npos) return level;
    for (std::size_t k = 0; k < lastOpen; ++k)
        if (folderLine[k] == '\\') ++level;
    return level;
}

// The line from just after its (level - D - 1)-th backslash.
std::string_view ownName(std::string_view folderLine, int level, int baseLevel) {
    int skip = level - baseLevel - 1;
    std::size_t start = 0;
    while (skip > 0) {
        const std::size_t backslash = folderLine.find('\\', start);
        if (backslash == std::string_view::npos) break;
        start = backslash + 1;
        --skip;
    }
    return folderLine.substr(start);
}

struct FolderLines {
    StringList lines;
    std::vector<int> levels;
};

bool stillOpen(const std::string& line) {
    return line.find('>') != std::string::npos && line.find(" <") != std::string::npos;
}

class FolderMenus {
public:
    FolderMenus(LevelRun& run, int baseLevel, const Scope& scope)
        : run_(run), baseLevel_(baseLevel), filter_(run, scope, kFilterFolder), levelFile_(levelFilePath(baseLevel)) {}

    void write(FolderLines folders) {
        folders_ = std::move(folders);
        const std::size_t count = folders_.lines.size();
        for (std::size_t j = 0; j < count; ++j) {
            const int cur = folders_.levels[j];
            // A level is closed at the nearest line of that level not closed
            // yet: the latest one still open, kept on that level's stack.
            if (stillOpen(folders_.lines[j])) open_[static_cast<std::size_t>(cur - baseLevel_)].push_back(j);
            if (cur > baseLevel_) {
                const std::string_view own = ownName(folders_.lines[j], cur, baseLevel_);
                const std::size_t titleEnd = own.find(" <");
                if (titleEnd != std::string_view::npos && !writeMenu(run_.build, cur - 1, own.substr(0, titleEnd)))
                    return;
            }
            if (j + 1 == count) {
                for (int k = cur; k >= baseLevel_; --k) closeLevel(k);
            } else {
                const int next = folders_.levels[j + 1];
                if (next > baseLevel_ && next <= cur)
                    for (int k = cur; k >= next; --k) closeLevel(k);
            }
        }
    }

private:
    // Writes the songs of the nearest folder of level k not closed yet.
    void closeLevel(int k) {
        std::vector<std::size_t>& open = open_[static_cast<std::size_t>(k - baseLevel_)];
        if (open.empty()) return;
        std::string& line = folders_.lines[open.back()];
        open.pop_back();
        const std::size_t close = line.find('>');
        const std::size_t start = line.find(" <");
        line.resize(close);   // never closed again
        // A display path holding ">" would leave no path to take.
        if (start + 2 > line.size()) return;
        const std::string path = line.substr(start + 2);
        RecordIds records;
        if (filter_.narrow(path, baseLevel_, records) != FilterOutcome::Written) return;
        const std::shared_ptr<const MenuList> songs =
            listOf(run_, filter_.childScope(baseLevel_, records), kListSongs, "");
        if (!songs) return;
        for (const std::string_view song : songs->entries()) writeFileLine(run_.build.tree, k, song);
    }

    LevelRun& run_;
    const int baseLevel_;
    ScopeFilter filter_;
    const std::string levelFile_;
    FolderLines folders_;
    std::array<std::vector<std::size_t>, kMaxTreeDepth + 1> open_;
};

// The sorted folder list; in memory it is read once per build, since nothing
// the build writes can change it.
const std::optional<StringList>& folderLinesOf(LevelRun& run) {
    if (!run.inMemory || !run.folderLinesRead) {
        run.folderLines = readSortedLines(run.build.folderListPath);
        run.folderLinesRead = true;
    }
    return run.folderLines;
}

void interpretFolders(LevelRun& run, int baseLevel, const Scope& scope) {
    TreeBuild& build = run.build;
    const std::optional<StringList>& lines = folderLinesOf(run);
    if (!lines || lines->empty()) return;

    // A folder whose songs would need more TABs than the tree file holds is
    // left out, with its sub-folders; the others keep their places.
    FolderLines folders;
    int tooDeep = 0;
    for (const std::string& line : *lines) {
        const int level = folderLevel(line, baseLevel);
        if (level > kMaxTreeDepth) {
            ++tooDeep;
            continue;
        }
        folders.lines.push_back(line);
        folders.levels.push_back(level);
    }
    if (tooDeep > 0 && !build.deepFoldersReported) {
        build.deepFoldersReported = true;
        logProgress(false, "   ERROR: %d folders lie deeper than %d menu levels; they are left out of the folder menus",
                    tooDeep, kMaxTreeDepth);
    }
    if (folders.lines.empty()) return;
    FolderMenus(run, baseLevel, scope).write(std::move(folders));
}

void interpretLines(LevelRun& run, std::size_t firstLine, int level, const Scope& scope, bool albumChild) {
    TreeBuild& build = run.build;
    for (std::size_t i = firstLine; i < build.templateLines.size(); ++i) {
        if (build.menuLimitReached) return;
        const std::string& line = build.templateLines[i];
        if (line.empty()) continue;
        const int tabs = lineLevel(line);
        if (tabs < level) return;
        if (tabs > level) continue;
        if (level > kMaxTemplateLevel) {
            if (!build.deepTemplateReported)
                logProgress(false, "   ERROR: The menu structure is nested deeper than %d levels; '%s' and the lines below it are left out",
                            kMaxTemplateLevel, line.c_str());
            build.deepTemplateReported = true;
            return;
        }
        if (level == 0) logProgress(false, "   Building Menu '%s'", line.c_str());

        const std::string_view body = lineBody(line);
        const LineKind kind = lineKind(body);
        switch (kind) {
        case LineKind::Albums:
        case LineKind::Playlists:
        case LineKind::Artists:
        case LineKind::Genres:
            interpretNameTag(run, i, level, scope, kind, body);
            break;
        case LineKind::Files:
            interpretFiles(run, level, scope, albumChild, body);
            break;
        case LineKind::Folders:
            interpretFolders(run, level, scope);
            break;
        case LineKind::Plain:
            if (writeMenu(build, level, line)) interpretLines(run, i + 1, level + 1, scope, false);
            break;
        }
    }
}

// ---- Holding the records in memory -------------------------------------------

// Whether the playlist track file can be written, found out without changing
// what is on the disk.
bool playlistTrackFileWritable() {
    const std::string path = playlistTrackFilePath();
    if (std::unique_ptr<std::FILE, FileCloser> existing{std::fopen(path.c_str(), "r+b")}) return true;
    std::FILE* created = std::fopen(path.c_str(), "wb");
    if (!created) return false;
    std::fclose(created);
    std::remove(path.c_str());
    return true;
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

void writeRecordFile(const std::string& path, const std::string& text) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (file) std::fwrite(text.data(), 1, text.size(), file.get());
}

// Leaves each level file and the playlist track file as the last filter or
// join into it would have.
void writeHeldFiles(const LevelRun& run) {
    for (int level = 0; level <= kMaxTemplateLevel; ++level) {
        const std::optional<RecordIds>& records = run.levelFiles[static_cast<std::size_t>(level)];
        if (records) writeRecordFile(levelFilePath(level), run.store.recordText(*records));
    }
    if (run.playlistTracks) writeRecordFile(playlistTrackFilePath(), run.store.recordText(*run.playlistTracks));
}

}  // namespace

void interpretLevel(TreeBuild& build, std::size_t firstLine, int level, const std::string& recordFilePath,
                    bool albumChild) {
    LevelRun run(build);
    RecordIds records;
    run.inMemory = holdInMemory(run, recordFilePath, records);
    run.loadedRecords = &records;
    interpretLines(run, firstLine, level, Scope{recordFilePath, run.inMemory ? &records : nullptr}, albumChild);
    if (run.inMemory) writeHeldFiles(run);
}

StepStatus buildMenuTree(const std::string& libraryPath, const std::string& playlistIndexPath,
                         const std::string& folderListPath, const std::string& treePath) {
    TreeBuild build;
    build.verbose = platform::isChecked(IDC_VERBOSE_LOG);
    build.playlistIndexPath = playlistIndexPath;
    build.folderListPath = folderListPath;

    std::unique_ptr<std::FILE, FileCloser> tree(std::fopen(treePath.c_str(), "wb"));
    if (!tree) return kStepFailure;
    std::setvbuf(tree.get(), nullptr, _IOFBF, kTreeWriteBuffer);
    build.tree = tree.get();
    build.templateLines = splitBoxLines(IDC_MENU_STRUCTURE);
    interpretLevel(build, 0, 0, libraryPath, false);

    // A tree cut short by a full disk must not pass for a complete one.
    const bool writeFailed = std::ferror(tree.get()) != 0;
    const bool closeFailed = std::fclose(tree.release()) != 0;
    if (writeFailed || closeFailed) {
        logProgress(false, "   ERROR: Cannot write the menu tree file %s", treePath.c_str());
        return kStepFailure;
    }
    return kStepSuccess;
}
