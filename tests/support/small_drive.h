#pragma once

#include <string>

// A file system of its own and of a given size, mounted on an existing
// folder, to stand for a player's drive that fills up: a tmpfs on POSIX when
// the tests may mount one (as root). ready() is false elsewhere, and the test
// skips. Unmounted again at the end, before the workspace goes.
class SmallDrive {
public:
    SmallDrive(const std::string& folder, unsigned kilobytes);
    ~SmallDrive();
    SmallDrive(const SmallDrive&) = delete;
    SmallDrive& operator=(const SmallDrive&) = delete;

    bool ready() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};
