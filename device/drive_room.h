#pragma once

#include <string>
#include <vector>

#include "base/step_status.h"
#include "device/room_change.h"

// Whether the songs that the copy will put into the content folder and the
// menu pages of the tree file fit on the player's drive once the old pages
// and content files are deleted. Meant for the moment after the tree is built and before
// anything on the drive is deleted: when they do not fit, the shortfall is
// logged and failure reported, so the drive stays as it was. A drive whose
// room the system cannot tell is not held up. titleLines are the library's
// title lines, the songs the copy will go through.
StepStatus checkRoomOnDrive(const std::string& pageFolder, const std::string& contentFolder,
                            const std::vector<std::string>& titleLines, const std::string& treePath);

// The same check for a run that changes only part of the drive: the files it
// will write and the files it will delete or replace.
StepStatus checkRoomForChanges(const std::string& contentFolder, const RoomChange& change);
