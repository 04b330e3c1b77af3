// One run of the steps, in one of three modes: the synchronisation, the dry
// run and the preview. It owns the run's files (the settings folder's library
// files, the drive's folders) and what one step hands the next (the songs'
// stamps, the converted songs, the songs list, the plans), and it orders the
// steps: each mode runs the table's steps up to its own last one.
//
//   step                                synchronise   dry run       preview
//   Scanning for music files...         scan          scan, no      scan
//                                                     conversion
//   Building Menu Tree...               fill, build,  fill, build,  fill, build
//                                       plan, room    plan
//   Deleting Existing Menu Files...     yes
//   Writing New Menu Files...           yes                         into the preview's folder
//   Deleting Existing Music Files...    yes
//   Copying External Music Files...     yes
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/converted_mp3s.h"
#include "base/file_stamps.h"
#include "base/run_counts.h"
#include "base/run_inputs.h"
#include "base/step_status.h"
#include "device/drive_room.h"
#include "device/incremental_sync.h"
#include "scan/source_scan.h"

enum class RunMode { Synchronise, DryRun, Preview };

// The files a run reads and writes.
struct RunFiles {
    explicit RunFiles(const std::string& destination);
    const std::string libraryPath;
    const std::string playlistIndexPath;
    const std::string folderListPath;
    const std::string treePath;
    const std::string pageFolder;      // on the drive
    const std::string contentFolder;   // on the drive
};

enum class StepsOutcome { Complete, Failed, Aborted };

// How the steps ended, what they could not do, and why they stopped.
struct StepsEnd {
    StepsOutcome outcome = StepsOutcome::Complete;
    RunCounts counts;
    std::string stopLine;   // a failed run's reason, as its ERROR line says it (no indentation)
};

// The run's last line for such an end ("Sync Complete", "Sync Complete, but
// ..."), without the " (see the log)" that the log's own line adds where
// the log has more to say (seeTheLog).
struct RunEndLine {
    std::string text;
    bool seeTheLog = false;
    bool complete = false;   // "Sync Complete" and nothing more to tell: the exit status 0
};
RunEndLine runEndLine(StepsOutcome outcome, const RunCounts& counts);

class SyncRun {
public:
    // previewPages: where a preview writes its pages (made as for the drive).
    SyncRun(RunMode mode, const std::string& destination, const RunInputs& inputs,
            std::string previewPages = std::string());

    // The steps of the mode in order, each after its progress line; stops at
    // the first failure, and before a step after an abort.
    StepsEnd run();

    const RunFiles& files() const { return files_; }
    const ConvertedMp3s& converted() const { return scan_.converted; }
    // What the dry run tells, once run() came past the tree step.
    const ConversionForecast& conversions() const { return forecast_; }
    const std::optional<IncrementalSync>& incremental() const { return incremental_; }
    const std::optional<FullRunPlan>& fullPlan() const { return fullPlan_; }
    bool treeBuilt() const { return titleLines_.has_value(); }

private:
    StepStatus scanStep();
    StepStatus treeStep();
    StepStatus fail(std::string stopLine);

    const RunMode mode_;
    const RunFiles files_;
    const RunInputs& inputs_;
    const std::string previewPages_;
    RunCounts counts_;
    std::string stopLine_;
    ScanResults scan_;                                   // the stamps and the converted songs, for the later steps
    ConversionForecast forecast_;                        // the dry run's
    std::optional<std::vector<std::string>> titleLines_;   // taken by the tree step, used by the copy
    std::optional<IncrementalSync> incremental_;         // a run that copies only changes
    std::optional<FullRunPlan> fullPlan_;                // a full run's
};
