// The songs a run copies to the player's content folder, read once from the
// library's title lines, and the one loop that copies them: the room check,
// the full copy and the incremental copy all go through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/converted_mp3s.h"

// How the player gets one song of the library: the one rule the pages, the
// copy and the preview go by. A song on the player's drive is played where it
// lies and never copied; a song converted to MP3 is always copied (its MP3),
// wherever its source lies.
struct PlayedFile {
    std::string_view file;      // the file the player gets: the song, or the MP3 converted from it
    bool whereItLies = false;   // played on the drive where it is: nothing is copied
};
// driveFolder is the destination joined to usr\content or usr\db.
PlayedFile playedFile(std::string_view songPath, std::string_view driveFolder, const ConvertedMp3s& converted);

// A song of the title lines that lies off the player's drive (a song on the
// drive is played where it lies and never copied), or one converted to MP3,
// which is always copied.
struct SongOffDrive {
    std::size_t position = 0;                  // in the title lines: the number of its "Copying" line
    std::string_view path;                     // in the title lines
    std::string_view copyFrom;                 // the file the player gets: the path, or the MP3 converted from it
    const ConvertedMp3* converted = nullptr;   // the MP3 when copyFrom is one
    std::int16_t recordNumber = 0;
    std::optional<std::uint64_t> listedBytes;  // the size the title line gives, when it holds one
};

// In the order of the title lines; lines that hold no song are passed over.
// The views point into titleLines and converted.
std::vector<SongOffDrive> songsOffDrive(const std::string& contentFolder, const std::vector<std::string>& titleLines,
                                        const ConvertedMp3s& converted);

// Copies each song in order until an abort: logs its "Copying" line, has
// copyOne put it in place, and logs a song it could not, reporting the
// progress before the first song and after each. Returns the songs it could
// not copy.
int copySongs(const std::vector<SongOffDrive>& songs, const std::function<bool(const SongOffDrive&)>& copyOne);
