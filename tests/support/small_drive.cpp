/*
 * Mounts a tmpfs of the given size and remembers whether that worked, so that only a successful
 * mount is undone.
 */
#include "support/small_drive.h"

#if !defined(_WIN32)
#include <sys/mount.h>
#endif

SmallDrive::SmallDrive(const std::string& folder, unsigned kilobytes) : folder_(folder) {
#if !defined(_WIN32)
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
#else
    (void)kilobytes;
#endif
}

SmallDrive::~SmallDrive() {
#if !defined(_WIN32)
    // MNT_DETACH removes the mount from the tree even while files on it are open.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
#endif
}
