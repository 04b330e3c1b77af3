#include "menu/folder_menus.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/progress_log.h"
#include "formats/library_format.h"
#include "formats/tree_file.h"
#include "menu/tree_build.h"

namespace {

struct FolderLines {
    StringList lines;
    std::vector<int> levels;
};

class FolderMenus {
public:
    FolderMenus(LevelRun& run, int baseLevel, const Scope& scope)
        : run_(run), baseLevel_(baseLevel), filter_(run, scope, kFieldPath), levelFile_(levelFilePath(baseLevel)) {}

    void write(FolderLines folders) {
        folders_ = std::move(folders);
        const std::size_t count = folders_.lines.size();
        for (std::size_t j = 0; j < count; ++j) {
            const int cur = folders_.levels[j];
            // A level is closed at the nearest line of that level not closed
            // yet: the latest one still open, kept on that level's stack.
            if (parseFolderLine(folders_.lines[j])) open_[static_cast<std::size_t>(cur - baseLevel_)].push_back(j);
            if (cur > baseLevel_) {
                // The menu is named for the folder's own level of the display path.
                const std::optional<std::string_view> title = folderLineTitle(folders_.lines[j], cur - baseLevel_ - 1);
                if (title && writeMenu(run_.build, cur - 1, *title) == MenuWrite::Stopped) return;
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
        const std::optional<FolderLine> folder = parseFolderLine(folders_.lines[open.back()]);
        open.pop_back();
        if (!folder || !folder->hasFullPath) return;
        const std::string path(folder->fullPath);
        RecordIds records;
        if (filter_.narrow(path, baseLevel_, records) != FilterOutcome::Written) return;
        const std::shared_ptr<const MenuList> songs =
            listOf(run_, filter_.childScope(baseLevel_, records), kFieldTitleLine, "");
        if (!songs) return;
        const int depth = songDepth(run_.build, k);
        for (const std::string_view song : songs->entries()) writeSong(run_.build, depth, song);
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

}  // namespace

void interpretFolders(LevelRun& run, int baseLevel, const Scope& scope) {
    TreeBuild& build = run.build;
    const std::optional<StringList>& lines = folderLinesOf(run);
    if (!lines || lines->empty()) return;

    // A folder whose songs would need more TABs than the tree file holds is
    // left out, with its sub-folders; the others keep their places.
    FolderLines folders;
    int tooDeep = 0;
    for (const std::string& line : *lines) {
        const int level = baseLevel + folderLineLevel(line);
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
