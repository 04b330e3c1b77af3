/*
 * Turns the template lines into a menu tree file by recursion: a line that stands for a list
 * writes a menu per entry, narrows the records to that entry and interprets the deeper lines over
 * what remains. The walk's position is a template index plus a level, its data a Scope; TreeBuild
 * carries the menu counter and the flags across all levels. MENU and FILE lines go through
 * writeMenu and writeSong, and writeMenu's result tells the caller whether to descend, list songs,
 * move on or stop. When the first pass counts more menus than there are numbers, a collapse is
 * planned from its shape and a second pass overwrites the file.
 */
#include "menu/tree_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "base/file_handle.h"
#include "base/message_pump.h"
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

// Call it right after the failed step, since the message takes its reason from lastFileError. The
// flag outlives the first pass, so later failures, those of the second pass included, are neither
// logged nor counted.
void reportLevelFileTrouble(TreeBuild& build, const std::string& levelFile) {
    if (build.levelFileReported) return;
    build.levelFileReported = true;
    logProgress(false, "   ERROR: Cannot write %s; menus below it are left empty (%s)", levelFile.c_str(),
                platform::lastFileError().c_str());
    ++build.fileErrors;
}

struct NameTag {
    // Selects the list of entries and also the field ScopeFilter narrows by, so the two cannot
    // drift apart.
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

// Declared ahead because it and interpretNameTag call each other, one level deeper each time.
void interpretLines(LevelRun& run, std::size_t firstLine, int level, const Scope& scope, bool albumChild);

// What a menu that gave way to the menu limit lists: every song in its scope,
// as the songs of a folder are listed.
void writeSongsOf(LevelRun& run, int depth, const Scope& scope) {
    const std::shared_ptr<const MenuList> songs = listOf(run, scope, kFieldTitleLine, "");
    if (!songs) return;
    for (const std::string_view song : songs->entries()) writeSong(run.build, depth, song);
}

// Handles the four tags that make one menu per entry. The children are the template lines after
// `line`, walked again for each entry over that entry's records.
void interpretNameTag(LevelRun& run, std::size_t line, int level, const Scope& scope, LineKind kind,
                      std::string_view body) {
    TreeBuild& build = run.build;
    const NameTag tag = nameTagOf(kind);
    Scope source = scope;
    // Declared at function scope because source.records points to it for as long as the list and
    // the filter are in use.
    RecordIds joined;
    if (kind == LineKind::Playlists) {
        source.path = playlistTrackFilePath();
        // Non-null records mean the run works in memory; otherwise the join goes from the scope's
        // file to the playlist track file, and a failure there leaves out this tag's menus
        // altogether.
        if (scope.records) {
            joined = joinInMemory(run, *scope.records);
            run.playlistTracks = joined;
            source.records = &joined;
        } else {
            if (stepFailed(joinPlaylists(scope.path, source.path, build.playlistIndexPath))) {
                reportLevelFileTrouble(build, source.path);
                return;
            }
        }
    }
    // Holding the shared pointer keeps the list alive through the loop, whatever lists the
    // recursion below asks for.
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
        // The line goes out before the records are narrowed, so a skipped menu costs no filtering.
        const MenuWrite written = writeMenu(build, level, entry);
        if (written == MenuWrite::Stopped) return;
        if (written == MenuWrite::Skipped) continue;
        const FilterOutcome outcome = filter.narrow(entry, level, records);
        if (outcome == FilterOutcome::OutputNotCreatable || outcome == FilterOutcome::OutputNotWritten ||
            outcome == FilterOutcome::InputUnreadable) {
            // The level file would still hold another entry's records.
            reportLevelFileTrouble(build, levelFile);
            // The MENU line is already in the tree; it stays there without children and the next
            // entry is tried.
            continue;
        }
        if (written == MenuWrite::Collapsed)
            writeSongsOf(run, level + 1, filter.childScope(level, records));
        else
            interpretLines(run, line + 1, level + 1, filter.childScope(level, records), kind == LineKind::Albums);
    }
}

// Directly below an album entry the songs come from the album song list, elsewhere from the title
// lines. A plain menu in between resets albumChild, so files below it use the title lines again.
void interpretFiles(LevelRun& run, int level, const Scope& scope, bool albumChild, std::string_view body) {
    const std::shared_ptr<const MenuList> entries =
        listOf(run, scope, albumChild ? kListAlbumSongs : kFieldTitleLine, body);
    if (!entries) return;
    for (const std::string_view entry : entries->entries()) {
        if (run.build.verbose)
            logProgress(false, "      Writing File menu %.*s", static_cast<int>(entry.size()), entry.data());
        writeSong(run.build, level, entry);
    }
}

// Walks the siblings at `level`, starting at firstLine. With lines A, TAB B, TAB C, D at level 0,
// A is handled and recurses from B at level 1; B and C are taken there and D ends that level. Back
// at level 0, B and C are passed over and D comes next.
void interpretLines(LevelRun& run, std::size_t firstLine, int level, const Scope& scope, bool albumChild) {
    TreeBuild& build = run.build;
    for (std::size_t i = firstLine; i < build.templateLines.size(); ++i) {
        if (build.menuLimitReached) return;
        const std::string& line = build.templateLines[i];
        // An empty line has no TABs and would otherwise end every nested level at this point.
        if (line.empty()) continue;
        const int tabs = lineLevel(line);
        if (tabs < level) return;
        if (tabs > level) continue;
        // The check comes after the level match, so level 11 is reported when a line really stands
        // there, not whenever a level 10 menu looks for children.
        if (level > kMaxTemplateLevel) {
            if (!build.deepTemplateReported)
                logProgress(false, "   ERROR: The menu structure is nested deeper than %d levels; '%s' and the lines below it are left out",
                            kMaxTemplateLevel, line.c_str());
            build.deepTemplateReported = true;
            return;
        }
        if (level == 0) {
            if (build.quiet)
                pumpMessages(0);
            else
                logProgress(false, "   Building Menu '%s'", line.c_str());
        }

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
            // The whole line is passed, TABs included, and the scope goes on unchanged: a plain
            // menu groups its children without narrowing the records.
            switch (writeMenu(build, level, line)) {
            case MenuWrite::Written: interpretLines(run, i + 1, level + 1, scope, false); break;
            case MenuWrite::Collapsed: writeSongsOf(run, level + 1, scope); break;
            case MenuWrite::Skipped:
            case MenuWrite::Stopped: break;
            }
            break;
        }
    }
}

}  // namespace

namespace {

// The lines of the menu numbers' limit.
constexpr const char* kTreeEndsLine = "   ERROR: More than 32767 menus; the menu tree ends after menu 7fff";
constexpr const char* kGaveWayStart = "   ERROR: Too many menus for the player; ";
constexpr const char* kGaveWayEnd = " lists its songs without its sub-menus";
// kTreeEndsLine spells the limit out as 32767 and 7fff; a changed constant stops the build here
// until the text follows.
static_assert(kMaxMenuNumber == 0x7fff, "the limit's line names the last menu number");

// A first pass that would need this many menus stops at the limit as a tree
// always did: a template that multiplies menus without end is not counted out.
constexpr unsigned kMenusCounted = 1u << 20;

// Which top-level menu a line of the second pass lies in.
void followTopMenus(TreeBuild& build, int depth, bool menu) {
    // Deeper lines belong to the top-level entry already open. A song at depth 0 closes the latest
    // top menu, so no collapse applies until the next one begins.
    if (depth != 0) return;
    build.inTopMenu = menu;
    if (!menu) return;
    ++build.topMenusBegun;
    build.collapsedDepthMenus = 0;
}

const CollapsedTop* collapsedTop(const TreeBuild& build) {
    // topMenusBegun counts from 1 and is at least 1 while inTopMenu is set, so the index below
    // cannot wrap. Top menus beyond the plan count as not collapsed.
    if (!build.collapse || !build.inTopMenu || build.topMenusBegun > build.collapse->tops.size()) return nullptr;
    const CollapsedTop& top = build.collapse->tops[build.topMenusBegun - 1];
    return top.depth == CollapsedTop::kWhole ? nullptr : &top;
}

// The counter holds the next number. After menu 32767 it is 32768, and that menu's songs are still
// written; at 32769 a menu without a line has been counted, so the songs below it are dropped too.
bool writing(const TreeBuild& build) { return build.menuCounter <= kMaxMenuNumber + 1 && !build.menuLimitReached; }

}  // namespace

// followTopMenus has to run before collapsedTop, so that a top-level menu is looked up under its
// own entry of the plan. With a collapse depth of 1, menus at depth 2 are skipped, and the menus
// at depth 1 are matched by position with hasSubMenus: those marked there list their songs, the
// others keep their children.
MenuWrite writeMenu(TreeBuild& build, int depth, std::string_view title) {
    bool listsSongs = false;
    if (build.collapse) {
        followTopMenus(build, depth, true);
        if (const CollapsedTop* top = collapsedTop(build)) {
            if (depth > top->depth) return MenuWrite::Skipped;
            if (depth == top->depth) {
                const std::size_t menu = build.collapsedDepthMenus++;
                listsSongs = menu < top->hasSubMenus.size() && top->hasSubMenus[menu];
            }
        }
    }
    const bool firstPass = !build.collapse;
    // The first pass counts on past 32767 without writing and gives up at 1048576; the second
    // stops at the first menu without a number.
    if (build.menuCounter > kMaxMenuNumber && (!firstPass || build.menuCounter >= kMenusCounted)) {
        if (!build.menuLimitReached) logProgress(false, "%s", kTreeEndsLine);
        build.menuLimitReached = true;
        return MenuWrite::Stopped;
    }
    if (firstPass) build.shape.add(depth, true);
    if (build.menuCounter <= kMaxMenuNumber) writeMenuLine(build.tree, depth, build.menuCounter, title);
    ++build.menuCounter;
    if (!listsSongs) return MenuWrite::Written;
    // A plain menu's title keeps its template TABs; the log line does without.
    std::string_view shownTitle = shownMenuTitle(title);
    // A title of TABs alone gives npos, which min cuts to the size; remove_prefix must not go
    // beyond it.
    shownTitle.remove_prefix(std::min(shownTitle.find_first_not_of('\t'), shownTitle.size()));
    const std::string shown(shownTitle);
    logProgress(false, "%s'%s'%s", kGaveWayStart, shown.c_str(), kGaveWayEnd);
    return MenuWrite::Collapsed;
}

void writeSong(TreeBuild& build, int depth, std::string_view entry) {
    if (build.collapse)
        followTopMenus(build, depth, false);
    else
        build.shape.add(depth, false);
    if (writing(build)) writeFileLine(build.tree, depth, entry);
}

// With a collapse depth of 1, songs from depth 4 move up to depth 2, while those at depth 2 or
// above stay where they are.
int songDepth(const TreeBuild& build, int depth) {
    const CollapsedTop* top = collapsedTop(build);
    return top && depth > top->depth + 1 ? top->depth + 1 : depth;
}

void interpretLevel(TreeBuild& build, std::size_t firstLine, int level, const std::string& recordFilePath,
                    bool albumChild) {
    // The run and the scope hold pointers to `records`, so it must live until writeHeldFiles has
    // returned.
    LevelRun run(build);
    RecordIds records;
    run.inMemory = holdInMemory(run, recordFilePath, records);
    run.loadedRecords = &records;
    interpretLines(run, firstLine, level, Scope{recordFilePath, run.inMemory ? &records : nullptr}, albumChild);
    if (!run.inMemory) return;
    // The menus are made; only what the files keep for a later build is lost.
    if (const std::optional<std::string> notWritten = writeHeldFiles(run)) {
        logProgress(false, "   ERROR: Cannot write %s (%s)", notWritten->c_str(), platform::lastFileError().c_str());
        ++build.fileErrors;
    }
}

namespace {

// One pass over the whole template into a new tree file.
bool writeTree(TreeBuild& build, const std::string& libraryPath, const std::string& treePath) {
    std::unique_ptr<std::FILE, FileCloser> tree(platform::openFileForWriting(treePath, "wb"));
    if (!tree) {
        build.failure = "ERROR: Cannot write the menu tree file " + treePath + " (" + platform::lastFileError() + ")";
        logProgress(false, "   %s", build.failure.c_str());
        return false;
    }
    // setvbuf has to come before any other operation on the stream.
    std::setvbuf(tree.get(), nullptr, _IOFBF, kTreeWriteBuffer);
    build.tree = tree.get();
    interpretLevel(build, 0, 0, libraryPath, false);
    build.tree = nullptr;
    // A tree cut short by a full disk must not pass for a complete one.
    const bool writeFailed = std::ferror(tree.get()) != 0;
    // Closing flushes what is still buffered, so a full disk may show up only here. release()
    // hands the stream over, which keeps FileCloser from closing it twice.
    const bool closeFailed = !platform::closeFile(tree.release());
    if (writeFailed || closeFailed) {
        build.failure = "ERROR: Cannot write the menu tree file " + treePath + " (" + platform::lastFileError() + ")";
        logProgress(false, "   %s", build.failure.c_str());
        ++build.fileErrors;
        return false;
    }
    return true;
}

}  // namespace

namespace {

StepStatus buildInPasses(TreeBuild& build, const std::string& libraryPath, const std::string& treePath) {
    if (!writeTree(build, libraryPath, treePath)) return kStepFailure;
    // The counter is one ahead of the menus counted. A first pass that hit its counting limit has
    // an incomplete shape, so no collapse is planned and the tree that ends after menu 7fff stays.
    if (build.menuCounter - 1 <= kMaxMenuNumber || build.menuLimitReached || abortRequested) return kStepSuccess;

    // Past the menu numbers: the tree again, with the menus that give way.
    // Its lists and troubles were logged by the first pass.
    build.collapse = planMenuCollapse(build.shape, kMaxMenuNumber);
    // The plan is made and the second pass adds nothing to the shape, so its memory can go.
    // Numbering starts again at 1 because the file is written anew.
    build.shape = TreeShape();
    build.menuCounter = 1;
    build.verbose = false;
    build.quiet = true;
    return writeTree(build, libraryPath, treePath) ? kStepSuccess : kStepFailure;
}

}  // namespace

StepStatus buildMenuTree(const RunInputs& inputs, const std::string& libraryPath, const std::string& playlistIndexPath,
                         const std::string& folderListPath, const std::string& treePath, RunCounts& counts,
                         TreeBuildOutcome* outcome) {
    TreeBuild build;
    build.verbose = inputs.verboseLog();
    build.playlistIndexPath = playlistIndexPath;
    build.folderListPath = folderListPath;
    build.templateLines = inputs.menuTemplate();
    const StepStatus status = buildInPasses(build, libraryPath, treePath);
    // Added on failure as well as on success, as the build may have met level file errors before
    // it failed.
    counts.driveOrSettingsErrors += build.fileErrors;
    if (outcome) {
        outcome->troubleBeyondLimits = build.fileErrors > 0 || build.deepTemplateReported || build.deepFoldersReported;
        outcome->failure = build.failure;
    }
    return status;
}

std::vector<std::string> treeBuildFiles(const std::string& treePath) {
    std::vector<std::string> files{treePath, playlistTrackFilePath()};
    // Levels 0 to 10 inclusive, the range interpretLines accepts, which makes eleven level files.
    for (int level = 0; level <= kMaxTemplateLevel; ++level) files.push_back(levelFilePath(level));
    std::vector<std::string> present;
    for (std::string& file : files)
        if (platform::pathKind(file) == platform::PathKind::RegularFile) present.push_back(std::move(file));
    return present;
}
