/*
 * Takes the locks that keep runs apart, on the settings folder and on the player's drive. An empty
 * result means that the lock is held elsewhere; a returned FileLock may still be unheld, because
 * lockAt treats no other outcome as a refusal. A settings lock taken early waits in a process-wide
 * slot until lockSettingsFolder collects it.
 */
#include "app/run_locks.h"

#include "app/run_failure.h"
#include "base/paths.h"
#include "formats/drive_layout.h"

#include <string>

namespace {

constexpr std::string_view kSettingsFolderBusy =
    "Another synchronisation is running in this settings folder; nothing was changed";

std::optional<platform::FileLock> lockAt(const std::string& path) {
    platform::FileLock lock;
    if (platform::lockFile(path, lock) == platform::LockOutcome::HeldElsewhere) return std::nullopt;
    return lock;
}

// The lock kept for the command, and the folder it was taken in.
struct KeptLock {
    std::string path;  // absolute
    platform::FileLock lock;
};
std::optional<KeptLock>& keptSettingsLock() {
    static std::optional<KeptLock> kept;
    return kept;
}

}  // namespace

void keepSettingsLockForCommand(platform::FileLock lock) {
    // Stored as an absolute path, so that the later comparison still tells folders apart if the
    // working directory has changed in between.
    keptSettingsLock() = KeptLock{platform::absolutePath(settingsFile("sorvanel.lck")), std::move(lock)};
}

std::optional<platform::FileLock> lockSettingsFolder() {
    std::optional<KeptLock> kept = std::move(keptSettingsLock());
    // Moving from an optional leaves it engaged with a moved-from value, so the slot is emptied
    // explicitly; the next call then takes a fresh lock.
    keptSettingsLock().reset();
    if (kept && kept->path == platform::absolutePath(settingsFile("sorvanel.lck"))) return std::move(kept->lock);
    kept.reset();  // another folder's: let go before this one is locked
    std::optional<platform::FileLock> lock = lockAt(settingsFile("sorvanel.lck"));
    if (lock) return lock;
    reportRunFailure(kSettingsFolderBusy, FailureLog::LeftAlone);
    return std::nullopt;
}

namespace {
constexpr std::string_view kDriveLockFile = "usr\\sorvanel.lck";
}  // namespace

std::optional<platform::FileLock> lockPlayerDrive(std::string_view destination) {
    platform::createFolder(joinDestPath(destination, kDeviceFolder));
    return lockAt(joinDestPath(destination, kDriveLockFile));
}

std::optional<platform::FileLock> holdPlayerDriveForReading(std::string_view destination) {
    platform::FileLock lock;
    if (platform::lockExistingFileShared(joinDestPath(destination, kDriveLockFile), lock) ==
        platform::LockOutcome::HeldElsewhere)
        return std::nullopt;
    return lock;
}
