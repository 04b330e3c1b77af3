#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/converted_mp3s.h"
#include "base/run_counts.h"
#include "base/step_status.h"
#include "device/song_copy.h"

// Whether the player's drive holds what a run replaces: a content file in the
// content folder or any file in the page folder.
bool holdsSyncedFiles(const std::string& pageFolder, const std::string& contentFolder);

// Deletes the files (not the sub-folders) of the page folder, pumping window
// messages for every entry. Always reports success; a file that cannot be
// deleted is an ERROR line, counted with the run's own files.
StepStatus deleteMenuPages(const std::string& pageFolder, RunCounts& counts);

// Deletes the ".trm" files of the content folder, as deleteMenuPages does.
StepStatus deleteContent(const std::string& contentFolder, RunCounts& counts);

// Copies every song that lies off the player's drive to its content file, in
// the order of titleLines (the library's title lines as the songs list sorts
// them; none when the library could not be read), never over an existing
// file; a song converted to MP3 is copied from its MP3. A song that cannot be
// copied is logged and counted in counts.songsNotWritten. Always reports success.
StepStatus copyMusic(const std::string& contentFolder, const std::optional<std::vector<std::string>>& titleLines,
                     RunCounts& counts, const ConvertedMp3s& converted);
// The same for the songs a full run's plan copies (planFullRun).
StepStatus copyMusic(const std::string& contentFolder, const std::vector<SongOffDrive>& songs, RunCounts& counts);
