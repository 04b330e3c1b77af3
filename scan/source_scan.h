#pragma once

#include <string>

#include "app/step_status.h"

// The library scan step: walks the source folders of box 1000 and writes the
// library file, the playlist index and the folder list.
StepStatus scanSources(const std::string& libraryPath, const std::string& playlistIndexPath,
                       const std::string& folderListPath);
