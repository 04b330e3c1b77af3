#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/run_inputs.h"
#include "base/run_counts.h"
#include "base/step_status.h"

// The tree step: interprets the menu template over the library files and
// writes the menu tree file. The interpreter lives here; the records it
// works on are kept by record_scopes, the folder menus by folder_menus. A
// level file or the tree file that cannot be written is counted in
// counts.driveOrSettingsErrors.
// What a build met, as values.
struct TreeBuildOutcome {
    // More than the limits the same inputs meet again (menus past the
    // player's numbers): a file it could not write, or a template or folders
    // nested too deep.
    bool troubleBeyondLimits = false;
    std::string failure;   // a failed build's reason, as its ERROR line says it (no indentation)
};
StepStatus buildMenuTree(const RunInputs& inputs, const std::string& libraryPath, const std::string& playlistIndexPath,
                         const std::string& folderListPath, const std::string& treePath, RunCounts& counts,
                         TreeBuildOutcome* outcome = nullptr);

// The files a build writes: the tree file, the level files and the playlist
// track file, those of them that are there.
std::vector<std::string> treeBuildFiles(const std::string& treePath);

