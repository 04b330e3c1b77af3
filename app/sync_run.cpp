#include "app/sync_run.h"

#include <utility>

#include "app/drive_fill.h"
#include "app/tree_reuse.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "device/content_transfer.h"
#include "device/page_writer.h"
#include "formats/drive_layout.h"
#include "menu/list_extraction.h"
#include "menu/tree_builder.h"
#include "platform/platform.h"

namespace {

// The library's songs in the order the copy goes through them: as the songs
// list sorts their title lines.
std::optional<std::vector<std::string>> songTitleLines(const std::string& libraryPath) {
    return extractList(libraryPath, kFieldTitleLine, "", false);
}

// The songs of that list; none when the library could not be read.
const std::vector<std::string>& songsOf(const std::optional<std::vector<std::string>>& titleLines) {
    static const std::vector<std::string> kNoSongs;
    return titleLines ? *titleLines : kNoSongs;
}

// The template and the verbose option as they stood when the tree step began:
// the digest of what the tree is made from and the build itself must read the
// same ones, or a box edited in between would file a tree under another key.
class TreeStepInputs final : public RunInputs {
public:
    explicit TreeStepInputs(const RunInputs& window)
        : window_(window), menuTemplate_(window.menuTemplate()), verboseLog_(window.verboseLog()) {}
    std::vector<std::string> sourceFolders() const override { return window_.sourceFolders(); }
    std::vector<std::string> menuTemplate() const override { return menuTemplate_; }
    bool searchSubFolders() const override { return window_.searchSubFolders(); }
    bool stripTrackNumbers() const override { return window_.stripTrackNumbers(); }
    bool stripArtistNames() const override { return window_.stripArtistNames(); }
    bool verboseLog() const override { return verboseLog_; }
    bool incremental() const override { return window_.incremental(); }
    bool convertOtherAudio() const override { return window_.convertOtherAudio(); }
    int conversionKbps() const override { return window_.conversionKbps(); }
    bool fillDrive() const override { return window_.fillDrive(); }
    bool confirm(const RunQuestion& question) const override { return window_.confirm(question); }

private:
    const RunInputs& window_;
    const std::vector<std::string> menuTemplate_;
    const bool verboseLog_;
};

// The pages a run would write to the drive, written into another folder.
class FolderPages final : public PageSink {
public:
    explicit FolderPages(std::string folder) : folder_(std::move(folder)) {}
    bool begin(const std::string&) override { return true; }
    void finish(const std::string& pageName, std::string_view pageBytes) override {
        if (!platform::overwriteFile(joinName(folder_, pageName), pageBytes)) failed = true;
    }
    bool failed = false;

private:
    std::string folder_;
};

constexpr const char* kNoMusicLine = "ERROR: No music files found; the player's drive was left as it was";

}  // namespace

RunFiles::RunFiles(const std::string& destination)
    : libraryPath(settingsFile("sorvfile.txt")),
      playlistIndexPath(settingsFile("sorvplay.txt")),
      folderListPath(settingsFile("sorvfold.txt")),
      treePath(settingsFile("sorvtree.txt")),
      pageFolder(pageFolderOf(destination)),
      contentFolder(contentFolderOf(destination)) {}

RunEndLine runEndLine(StepsOutcome outcome, const RunCounts& counts) {
    switch (outcome) {
        case StepsOutcome::Failed: return {"Sync Failed", false, false};
        case StepsOutcome::Aborted: return {"Sync Aborted", false, false};
        case StepsOutcome::Complete: break;
    }
    if (counts.songsNotWritten > 0 || counts.pagesNotWritten > 0)
        return {"Sync Complete, but " + std::to_string(counts.songsNotWritten) + " songs and " +
                    std::to_string(counts.pagesNotWritten) + " menu pages could not be written",
                true, false};
    // Every song and page is there, but what the run keeps for the next (or
    // its flush) failed: a scheduled run must hear of it.
    if (counts.driveOrSettingsErrors > 0) return {"Sync Complete, with errors", true, false};
    // The run did what the user chose: not a failure.
    if (counts.songsLeftOff > 0)
        return {"Sync Complete; " + std::to_string(counts.songsLeftOff) + " songs did not fit and were left off",
                true, true};
    return {"Sync Complete", false, true};
}

SyncRun::SyncRun(RunMode mode, const std::string& destination, const RunInputs& inputs, std::string previewPages)
    : mode_(mode), files_(destination), inputs_(inputs), previewPages_(std::move(previewPages)) {}

StepStatus SyncRun::fail(std::string stopLine) {
    if (stopLine_.empty()) stopLine_ = std::move(stopLine);
    return kStepFailure;
}

// The scan, which also keeps an empty library from emptying the player: with
// no music found while the drive holds songs or menus, the run asks before
// going on to delete them (an unattended run stops). A dry run converts nothing.
StepStatus SyncRun::scanStep() {
    const StepStatus status = scanSources(inputs_, files_.libraryPath, files_.playlistIndexPath,
                                          files_.folderListPath, counts_, &scan_,
                                          mode_ == RunMode::DryRun ? &forecast_ : nullptr);
    if (stepFailed(status)) return fail(scan_.failure);
    if (mode_ == RunMode::Preview || scan_.musicFiles > 0 || abortRequested) return status;
    if (!holdsSyncedFiles(files_.pageFolder, files_.contentFolder)) return status;
    const RunQuestion emptyThePlayer{
        "No music files were found in the source folders.\n\nRemove every song and menu from the player?", false};
    if (inputs_.confirm(emptyThePlayer)) return status;
    logProgress(false, "   %s", kNoMusicLine);
    return fail(kNoMusicLine);
}

// The tree build, followed (but in a preview) by the plan and the check that
// the run's songs and pages fit: after it the old pages and songs are
// deleted. A run that copies only new and changed songs plans its changes
// here, and measures only them; it takes the last such run's tree where
// nothing the tree is made from changed. The songs list it takes is the one
// the copy goes through later: the library does not change in between.
StepStatus SyncRun::treeStep() {
    const TreeStepInputs inputs(inputs_);
    const RunFiles& f = files_;
    const ConvertedMp3s& converted = scan_.converted;
    const bool onlyChanges = inputs.incremental() && mode_ != RunMode::Preview;
    DriveFill fill;
    if (inputs.fillDrive()) {
        const FillFiles fillFiles{f.libraryPath, f.playlistIndexPath, f.folderListPath, f.treePath,
                                  f.pageFolder,  f.contentFolder,     converted};
        const StepStatus filled = fillDrive(inputs, fillFiles, fill, counts_);
        if (stepFailed(filled)) return fail({});
        if (abortRequested) return filled;
    }
    // The pages hold the device paths of songs on the player's drive: the
    // page folder is part of what they are made from.
    const std::optional<Sha256Digest> madeFrom =
        onlyChanges ? treeInputsDigest(inputs, f.libraryPath, f.playlistIndexPath, f.folderListPath, f.pageFolder,
                                       converted)
                    : std::nullopt;
    std::optional<BuiltTree> built = madeFrom ? reusableTree(*madeFrom) : std::nullopt;
    std::vector<std::string> buildLines;   // said again when the tree is taken
    TreeBuildOutcome build;
    if (built) {
        for (const std::string& line : built->progressLines) logProgress(false, "%s", line.c_str());
    } else if (fill.buildLines) {
        // The fill built this run's tree, unshown: its lines are logged as the build logs them.
        for (const std::string& line : *fill.buildLines) logProgress(false, "%s", line.c_str());
        buildLines = *fill.buildLines;
        build.troubleBeyondLimits = fill.buildTroubled;
        counts_.songsNotWritten += fill.buildCounts.songsNotWritten;
        counts_.pagesNotWritten += fill.buildCounts.pagesNotWritten;
        counts_.driveOrSettingsErrors += fill.buildCounts.driveOrSettingsErrors;
    } else {
        // A preview's tree is no run's: the record of the last build stays.
        if (mode_ != RunMode::Preview) forgetBuiltTree();
        const ProgressRecording recording;
        const StepStatus status = buildMenuTree(inputs, f.libraryPath, f.playlistIndexPath, f.folderListPath,
                                                f.treePath, counts_, &build);
        if (stepFailed(status)) return fail(build.failure);
        if (abortRequested) return status;
        buildLines = recording.lines;
    }
    logSongsLeftOff(fill, inputs.verboseLog());
    if (mode_ == RunMode::Preview) return kStepSuccess;
    titleLines_ = songTitleLines(f.libraryPath);
    const std::vector<std::string>& songs = songsOf(titleLines_);
    if (!onlyChanges) {
        fullPlan_ = planFullRun(f.pageFolder, f.contentFolder, songs, converted, f.treePath, forecast_.mp3Bytes);
        // The songs of a fill were chosen by the room: its check never stops the run.
        if (fill.leftSongsOff || !stepFailed(reportRoom(fullPlan_->room))) return kStepSuccess;
        return fail(roomShortfallLine(*fullPlan_->room));
    }
    incremental_.emplace(f.pageFolder, f.contentFolder, converted, counts_);
    const StepStatus status =
        incremental_->plan(songs, f.treePath, built ? &built->pages : nullptr, &scan_.songStamps, !fill.leftSongsOff);
    // Making the pages to compare them tells of menus past the page limit;
    // a tree taken again tells it from its record.
    if (!built)
        buildLines.insert(buildLines.end(), incremental_->entryLimitLines().begin(),
                          incremental_->entryLimitLines().end());
    // A build that met trouble (a level file it could not write, say) made a
    // tree that the same inputs need not make again; limits they meet again.
    if (!built && madeFrom && !abortRequested && !build.troubleBeyondLimits &&
        !keepBuiltTree(*madeFrom, treeBuildFiles(f.treePath), std::move(buildLines), incremental_->pageRecords()))
        ++counts_.driveOrSettingsErrors;
    if (!stepFailed(status)) return status;
    const std::optional<RoomFigures>& room = incremental_->plannedRoom();
    return fail(room && room->needed > room->available ? roomShortfallLine(*room) : std::string());
}

StepsEnd SyncRun::run() {
    using Step = StepStatus (*)(SyncRun&);
    struct StepRow {
        const char* progressLine;
        bool synchronise, dryRun, preview;
        Step step;
    };
    static const StepRow kSteps[] = {
        {"Scanning for music files...", true, true, true, [](SyncRun& r) { return r.scanStep(); }},
        {"Building Menu Tree...", true, true, true, [](SyncRun& r) { return r.treeStep(); }},
        // A full run first removes what an incremental one kept for the next:
        // every file the manifest describes is replaced.
        {"Deleting Existing Menu Files...", true, false, false,
         [](SyncRun& r) {
             if (r.incremental_) return r.incremental_->clear();
             removeManifest(r.files_.contentFolder);
             return deleteMenuPages(r.files_.pageFolder, r.counts_);
         }},
        {"Writing New Menu Files...", true, false, false,
         [](SyncRun& r) {
             return r.incremental_ ? r.incremental_->writePages(r.files_.treePath)
                                   : writeMenuPages(r.files_.pageFolder, r.files_.treePath, r.counts_,
                                                    r.scan_.converted);
         }},
        // Made as for the drive, so that a song on it is named where it lies.
        {"Writing Menu Files...", false, false, true,
         [](SyncRun& r) {
             FolderPages pages(r.previewPages_);
             makeMenuPages(r.files_.pageFolder, r.files_.treePath, r.scan_.converted, pages, false);
             if (!pages.failed) return kStepSuccess;
             logProgress(false, "   ERROR: Could not write the preview's menu pages into %s", r.previewPages_.c_str());
             return kStepFailure;
         }},
        {"Deleting Existing Music Files...", true, false, false,
         [](SyncRun& r) { return r.incremental_ ? kStepSuccess : deleteContent(r.files_.contentFolder, r.counts_); }},
        {"Copying External Music Files...", true, false, false,
         [](SyncRun& r) {
             if (r.incremental_) return r.incremental_->fill();
             return copyMusic(r.files_.contentFolder, r.fullPlan_->songsCopied, r.counts_);
         }},
    };
    for (const StepRow& row : kSteps) {
        const bool inMode = mode_ == RunMode::Synchronise ? row.synchronise
                            : mode_ == RunMode::DryRun    ? row.dryRun
                                                          : row.preview;
        if (!inMode) continue;
        // A step started after an abort would replace the player's pages or
        // songs with partial ones: the run stops before it instead.
        if (abortRequested) return {StepsOutcome::Aborted, counts_, stopLine_};
        logProgress(false, "%s", row.progressLine);
        if (stepFailed(row.step(*this))) return {StepsOutcome::Failed, counts_, stopLine_};
    }
    return {abortRequested ? StepsOutcome::Aborted : StepsOutcome::Complete, counts_, stopLine_};
}
