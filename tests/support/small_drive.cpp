/*
 * Mounts a tmpfs of the given size over the folder, or, when that fails and the caller allows it,
 * has the platform report that room instead.
 */
#include "support/small_drive.h"

#if !defined(_WIN32)
#include <sys/mount.h>
#endif

#include "platform/platform.h"

SmallDrive::SmallDrive(const std::string& folder, unsigned kilobytes, Elsewhere elsewhere) : folder_(folder) {
#if !defined(_WIN32)
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
#endif
    if (!mounted_ && elsewhere == Elsewhere::RoomStandsIn) {
        platform::setStandInDrive(folder, kilobytes * 1024ull);
        standingIn_ = true;
    }
}

SmallDrive::~SmallDrive() {
#if !defined(_WIN32)
    // MNT_DETACH unhooks the mount even while something still uses it.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
#endif
    if (standingIn_) platform::setStandInDrive(folder_, 0);
}
