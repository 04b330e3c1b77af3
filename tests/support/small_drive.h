#pragma once

#include <string>

// A file system of its own and of a given size, mounted on an existing
// folder, to stand for a player's drive that fills up: a tmpfs on POSIX when
// the tests may mount one (as root). ready() is false elsewhere, and the test
// skips; unless the room alone is wanted (a test of what a run chooses by the
// room, not of writes that fail): then the platform's stand-in answers for
// the folder's room. Unmounted again at the end, before the workspace goes.
class SmallDrive {
public:
    enum class Elsewhere { Skip, RoomStandsIn };
    SmallDrive(const std::string& folder, unsigned kilobytes, Elsewhere elsewhere = Elsewhere::Skip);
    ~SmallDrive();
    SmallDrive(const SmallDrive&) = delete;
    SmallDrive& operator=(const SmallDrive&) = delete;

    bool ready() const { return mounted_ || standingIn_; }

private:
    std::string folder_;
    bool mounted_ = false;
    bool standingIn_ = false;
};
