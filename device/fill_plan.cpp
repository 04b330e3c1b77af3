#include "device/fill_plan.h"

#include <algorithm>

namespace {

constexpr unsigned long long kMegabyte = 1024ull * 1024;
constexpr unsigned long long kMostMargin = 256 * kMegabyte;
constexpr unsigned long long kMarginPercent = 1;

}  // namespace

unsigned long long fillMargin(unsigned long long driveBytes) {
    return std::min(driveBytes / 100 * kMarginPercent, kMostMargin);
}

FillPlan planFill(const std::vector<unsigned long long>& songBytes, const FillRoom& room, std::size_t maxSongs) {
    const unsigned long long setAside = fillMargin(room.driveBytes) + room.pageBytes;
    unsigned long long left = room.available > setAside ? room.available - setAside : 0;
    FillPlan plan;
    plan.taken.reserve(songBytes.size());
    for (const unsigned long long bytes : songBytes) {
        const bool take = plan.songsTaken < maxSongs && bytes <= left;
        plan.taken.push_back(take);
        if (take) {
            left -= bytes;
            ++plan.songsTaken;
        } else {
            ++plan.songsLeftOff;
            plan.bytesLeftOff += bytes;
        }
    }
    return plan;
}
