#include "menu/tree_builder.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "base/file_handle.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "base/text_lines.h"
#include "formats/tree_file.h"
#include "menu/folder_menus.h"
#include "menu/record_scopes.h"
#include "menu/tree_build.h"
#include "menu/template_language.h"
#include "platform/platform.h"

namespace {

// The tree of a large library runs to tens of megabytes of short lines;
// stdio's usual buffer would hand them to the system a few at a time.
constexpr std::size_t kTreeWriteBuffer = 1 << 20;

void reportLevelFileTrouble(TreeBuild& build, const std::string& levelFile) {
    if (build.levelFileReported) return;
    build.levelFileReported = true;
    logProgress(false, "   ERROR: Cannot write %s; menus below it are left empty", levelFile.c_str());
    ++driveOrSettingsErrors;
}

struct NameTag {
    std::int16_t listIndex;
    const char* menuWord;   // of the verbose "Writing ... menu" line
};

NameTag nameTagOf(LineKind kind) {
    switch (kind) {
    case LineKind::Albums: return {kFieldAlbum, "Album"};
    case LineKind::Playlists: return {kFieldPlaylist, "Playlist"};
    case LineKind::Artists: return {kFieldArtist, "Artist"};
    default: return {kFieldGenre, "Genre"};
    }
}

void interpretLines(LevelRun& run, std::size_t firstLine, int level, const Scope& scope, bool albumChild);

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
        listOf(run, scope, albumChild ? kListAlbumSongs : kFieldTitleLine, body);
    if (!entries) return;
    for (const std::string_view entry : entries->entries()) {
        if (run.build.verbose)
            logProgress(false, "      Writing File menu %.*s", static_cast<int>(entry.size()), entry.data());
        writeFileLine(run.build.tree, level, entry);
    }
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

}  // namespace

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

void interpretLevel(TreeBuild& build, std::size_t firstLine, int level, const std::string& recordFilePath,
                    bool albumChild) {
    LevelRun run(build);
    RecordIds records;
    run.inMemory = holdInMemory(run, recordFilePath, records);
    run.loadedRecords = &records;
    interpretLines(run, firstLine, level, Scope{recordFilePath, run.inMemory ? &records : nullptr}, albumChild);
    if (run.inMemory) writeHeldFiles(run);
}

StepStatus buildMenuTree(const RunInputs& inputs, const std::string& libraryPath, const std::string& playlistIndexPath,
                         const std::string& folderListPath, const std::string& treePath) {
    TreeBuild build;
    build.verbose = inputs.verboseLog();
    build.playlistIndexPath = playlistIndexPath;
    build.folderListPath = folderListPath;

    std::unique_ptr<std::FILE, FileCloser> tree(std::fopen(treePath.c_str(), "wb"));
    if (!tree) return kStepFailure;
    std::setvbuf(tree.get(), nullptr, _IOFBF, kTreeWriteBuffer);
    build.tree = tree.get();
    build.templateLines = inputs.menuTemplate();
    interpretLevel(build, 0, 0, libraryPath, false);

    // A tree cut short by a full disk must not pass for a complete one.
    const bool writeFailed = std::ferror(tree.get()) != 0;
    const bool closeFailed = std::fclose(tree.release()) != 0;
    if (writeFailed || closeFailed) {
        logProgress(false, "   ERROR: Cannot write the menu tree file %s", treePath.c_str());
        ++driveOrSettingsErrors;
        return kStepFailure;
    }
    return kStepSuccess;
}

std::vector<std::string> treeBuildFiles(const std::string& treePath) {
    std::vector<std::string> files{treePath, playlistTrackFilePath()};
    for (int level = 0; level <= kMaxTemplateLevel; ++level) files.push_back(levelFilePath(level));
    std::vector<std::string> present;
    for (std::string& file : files)
        if (platform::pathKind(file) == platform::PathKind::RegularFile) present.push_back(std::move(file));
    return present;
}
