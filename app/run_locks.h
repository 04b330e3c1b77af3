// One run at a time per settings folder and per player's drive. A second run
// on either would mix its files with the first's: two logs in one, pages and
// songs moved under each other's names. Every command that reads or writes
// the settings folder's files takes its lock first and holds it to its end.
#pragma once

#include <optional>
#include <string_view>

#include "platform/platform.h"

// The settings folder's lock. When another run holds it, tells the user so
// ("Another synchronisation is running in this settings folder; nothing was
// changed": on the console of a silent run, in a box titled "Synchonize" in
// the window) and gives nothing: the caller then leaves the folder alone, the
// log included. A folder that cannot hold a lock file is not locked.
// A lock kept for the command (keepSettingsLockForCommand) is handed over
// instead of taken again.
std::optional<platform::FileLock> lockSettingsFolder();

// Keeps the settings folder's lock, taken to read the settings at start, for
// the command that runs on them: the next lockSettingsFolder of this process
// in the same folder gets it, so that the settings read and the command run
// under one hold, with no other run between them.
void keepSettingsLockForCommand(platform::FileLock lock);

// The player's drive's lock, usr\sorvanel.lck (usr is created for it).
// Nothing when another run holds it; the caller logs that. A drive that
// cannot hold a lock file is not locked: the steps then meet its trouble.
std::optional<platform::FileLock> lockPlayerDrive(std::string_view destination);

// What a command that only reads the player's drive holds while it reads:
// the shared lock on the drive's lock file where there is one (none is
// created: the drive is not changed), an unheld lock where there is none.
// Nothing when a run holds the drive; the caller then reads none of it.
std::optional<platform::FileLock> holdPlayerDriveForReading(std::string_view destination);
