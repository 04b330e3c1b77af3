// A converted file checked as the player takes it before it is used or
// cached: an ID3v2 tag or none, then frames of MPEG-1 Layer III at 44100 Hz
// and one bitrate, each whole, from the first byte after the tag to the very
// end of the file. Whatever else an ffmpeg writes (random bytes, zeros,
// another sample rate, a file cut short) fails, with what was wrong.
#pragma once

#include <cstdint>
#include <string>

#include "scan/file_bytes.h"

struct Mp3Check {
    bool playable = false;
    std::string problem;          // when not playable: what was wrong, as the log tells it
    std::int64_t lengthMs = 0;    // of the frames, when playable
};

Mp3Check checkConvertedMp3(const FileBytes& file, int bitrateKbps);
