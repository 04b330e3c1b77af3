#pragma once

#include <string>

#include "app/step_status.h"

// The tree step: interprets the menu template of box 1001 over the library
// files and writes the menu tree file.
StepStatus buildMenuTree(const std::string& libraryPath, const std::string& playlistIndexPath,
                         const std::string& folderListPath, const std::string& treePath);
