#pragma once

#include <cstdio>
#include <memory>

#include "platform/platform.h"

// Closes a stdio file when it goes out of scope. A file being written is
// closed by hand instead (platform::closeFile on the released handle), where
// the close's failure is seen.
struct FileCloser {
    void operator()(std::FILE* file) const { platform::closeFile(file); }
};
