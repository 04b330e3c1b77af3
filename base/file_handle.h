#pragma once

#include <cstdio>
#include <memory>

// Closes a stdio file when it goes out of scope.
struct FileCloser {
    void operator()(std::FILE* file) const { if (file) std::fclose(file); }
};
