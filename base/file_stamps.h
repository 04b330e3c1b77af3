// The stamps one step of a run took of files, by path: a later step of the
// same run takes them instead of looking at each file again. A stamp taken
// earlier in the run is the older truth, which errs safe: a file changed
// since is seen as changed by the next run.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/platform.h"

using FileStamps = std::unordered_map<std::string, platform::FileStamp>;
