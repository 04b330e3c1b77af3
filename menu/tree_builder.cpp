#include "menu/tree_builder.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "app/box_text.h"
#include "app/paths.h"
#include "app/progress_log.h"
#include "app/text_lines.h"
#include "device/tree_file.h"
#include "menu/list_extraction.h"
#include "menu/record_filter.h"
#include "menu/template_language.h"
#include "platform/platform.h"
#include "resources/control_ids.h"

namespace {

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

void interpretNameTag(TreeBuild& build, std::size_t line, int level, const std::string& recordFilePath,
                      LineKind kind, std::string_view body) {
    const NameTag tag = nameTagOf(kind);
    std::string source = recordFilePath;
    if (kind == LineKind::Playlists) {
        source = playlistTrackFilePath();
        joinPlaylists(recordFilePath, source, build.playlistIndexPath);
    }
    const std::optional<StringList> entries = extractList(source, tag.listIndex, body, build.verbose);
    if (!entries) return;
    // Every entry is filtered from the records as they are now: a nested
    // playlist tag rewrites the playlist track file under our feet.
    const std::optional<RecordSet> records = readRecordSet(source);
    const std::string levelFile = levelFilePath(level);
    for (const std::string& entry : *entries) {
        if (build.verbose) logProgress(false, "      Writing %s menu %s", tag.menuWord, entry.c_str());
        if (!writeMenu(build, level, entry)) return;
        const FilterOutcome outcome = filterRecordSet(records, levelFile, tag.listIndex, entry);
        if (outcome == FilterOutcome::OutputNotCreatable || outcome == FilterOutcome::InputUnreadable) {
            // The level file would still hold another entry's records.
            reportLevelFileTrouble(build, levelFile);
            continue;
        }
        interpretLevel(build, line + 1, level + 1, levelFile, kind == LineKind::Albums);
    }
}

void interpretFiles(TreeBuild& build, int level, const std::string& recordFilePath, bool albumChild,
                    std::string_view body) {
    const std::optional<StringList> entries =
        extractList(recordFilePath, albumChild ? kListAlbumSongs : kListSongs, body, build.verbose);
    if (!entries) return;
    for (const std::string& entry : *entries) {
        if (build.verbose) logProgress(false, "      Writing File menu %s", entry.c_str());
        writeFileLine(build.tree, level, entry);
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

class FolderMenus {
public:
    FolderMenus(TreeBuild& build, int baseLevel, const std::string& recordFilePath)
        : build_(build), baseLevel_(baseLevel), records_(readRecordSet(recordFilePath)),
          levelFile_(levelFilePath(baseLevel)) {}

    void write(FolderLines folders) {
        folders_ = std::move(folders);
        const std::size_t count = folders_.lines.size();
        for (std::size_t j = 0; j < count; ++j) {
            const int cur = folders_.levels[j];
            if (cur > baseLevel_) {
                const std::string_view own = ownName(folders_.lines[j], cur, baseLevel_);
                const std::size_t titleEnd = own.find(" <");
                if (titleEnd != std::string_view::npos && !writeMenu(build_, cur - 1, own.substr(0, titleEnd)))
                    return;
            }
            if (j + 1 == count) {
                for (int k = cur; k >= baseLevel_; --k) closeLevel(j, k);
            } else {
                const int next = folders_.levels[j + 1];
                if (next > baseLevel_ && next <= cur)
                    for (int k = cur; k >= next; --k) closeLevel(j, k);
            }
        }
    }

private:
    // Writes the songs of the nearest folder of level k not closed yet.
    void closeLevel(std::size_t j, int k) {
        for (std::size_t m = j + 1; m-- > 0;) {
            std::string& line = folders_.lines[m];
            const std::size_t close = line.find('>');
            const std::size_t open = line.find(" <");
            if (folders_.levels[m] != k || close == std::string::npos || open == std::string::npos) continue;
            line.resize(close);   // never closed again
            const std::string path = line.substr(open + 2);
            if (filterRecordSet(records_, levelFile_, kFilterFolder, path) != FilterOutcome::Written) return;
            const std::optional<StringList> songs = extractList(levelFile_, kListSongs, "", build_.verbose);
            if (!songs) return;
            for (const std::string& song : *songs) writeFileLine(build_.tree, k, song);
            return;
        }
    }

    TreeBuild& build_;
    const int baseLevel_;
    const std::optional<RecordSet> records_;
    const std::string levelFile_;
    FolderLines folders_;
};

void interpretFolders(TreeBuild& build, int baseLevel, const std::string& recordFilePath) {
    const std::optional<StringList> lines = readSortedLines(build.folderListPath);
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
    FolderMenus(build, baseLevel, recordFilePath).write(std::move(folders));
}

}  // namespace

void interpretLevel(TreeBuild& build, std::size_t firstLine, int level, const std::string& recordFilePath,
                    bool albumChild) {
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
            interpretNameTag(build, i, level, recordFilePath, kind, body);
            break;
        case LineKind::Files:
            interpretFiles(build, level, recordFilePath, albumChild, body);
            break;
        case LineKind::Folders:
            interpretFolders(build, level, recordFilePath);
            break;
        case LineKind::Plain:
            if (writeMenu(build, level, line)) interpretLevel(build, i + 1, level + 1, recordFilePath, false);
            break;
        }
    }
}

StepStatus buildMenuTree(const std::string& libraryPath, const std::string& playlistIndexPath,
                         const std::string& folderListPath, const std::string& treePath) {
    TreeBuild build;
    build.verbose = platform::isChecked(IDC_VERBOSE_LOG);
    build.playlistIndexPath = playlistIndexPath;
    build.folderListPath = folderListPath;

    std::unique_ptr<std::FILE, FileCloser> tree(std::fopen(treePath.c_str(), "wb"));
    if (!tree) return kStepFailure;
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
