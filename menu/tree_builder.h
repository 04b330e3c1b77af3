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
StepStatus buildMenuTree(const RunInputs& inputs, const std::string& libraryPath, const std::string& playlistIndexPath,
                         const std::string& folderListPath, const std::string& treePath, RunCounts& counts);

// The files a build writes: the tree file, the level files and the playlist
// track file, those of them that are there.
std::vector<std::string> treeBuildFiles(const std::string& treePath);

// Whether a progress line is one the build logs for the menu numbers' limit:
// a menu that lost its sub-menus, or a tree that ends at the last number.
bool isMenuLimitLine(std::string_view line);
