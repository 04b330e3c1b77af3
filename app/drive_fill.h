// "Fill the drive when not every song fits": between the scan and the tree
// step. The tree of every song is built (unshown) to see whether the songs
// and their pages fit on the player's drive; when they do, nothing changes,
// that tree is the run's and the run is the run without the option. When they
// do not, or there are more songs than record numbers, that tree (of the
// songs that could be taken at most) shows which menus each song's pages
// are in, and the songs are taken in their order of priority
// (menu/song_priority) while they and the pages they add fit
// (device/fill_plan). The library files are made over to hold just those: the
// records of the songs taken, numbered as the walk met them among themselves,
// and the folder lines of the folders that still hold a song, as a scan of a
// library of only those songs writes them. Their tree, built here, is the
// run's; where it has pages the plan could not see, the plan is made again
// with those set aside. The rest of the run goes on from those files as ever.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/converted_mp3s.h"
#include "base/run_counts.h"
#include "base/run_inputs.h"
#include "base/step_status.h"

struct DriveFill {
    bool leftSongsOff = false;           // the library files hold only the songs taken
    std::vector<std::string> leftOff;    // the paths of the songs left off, in order of priority
    unsigned long long bytesLeftOff = 0; // their room on the drive
    long plannedPages = 0;               // the menu pages of the songs taken, as the plan counted them
    // When every song fits, the tree built to measure them is the run's: the
    // lines its build logged (unshown) and what it could not write. None
    // when no tree of the library files as they stand was built.
    std::optional<std::vector<std::string>> buildLines;
    RunCounts buildCounts;
    bool buildTroubled = false;   // more than limits: its tree is not kept for the next run
};

struct FillFiles {
    const std::string& libraryPath;
    const std::string& playlistIndexPath;
    const std::string& folderListPath;
    const std::string& treePath;
    const std::string& pageFolder;
    const std::string& contentFolder;
    const ConvertedMp3s& converted;   // by the scan: the MP3s the copy takes for such songs
};

// Failure when a library file cannot be read or written again; logged.
StepStatus fillDrive(const RunInputs& inputs, const FillFiles& files, DriveFill& fill, RunCounts& counts);

// The lines that tell of the songs left off, after the tree is built: one
// line, and with the verbose log one per song. Nothing when none was.
void logSongsLeftOff(const DriveFill& fill, bool verbose);
