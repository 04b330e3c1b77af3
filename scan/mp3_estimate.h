// The room an MP3 will take that the conversion has not made yet: what a dry
// run counts for a source it does not convert. The estimate is never below the
// MP3 ffmpeg makes and, where the source's length is known, within a few per
// cent above it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How long a source plays and how many bytes of tags it carries, as the
// conversion reads them.
struct SourceLength {
    double seconds = 0;
    std::uint64_t tagBytes = 0;   // the source's own tags, which the MP3's ID3v2 tag takes over
};

// Read from the file's own header for FLAC, WAV and Ogg (Vorbis and Opus);
// none for another kind or a header that does not give it.
std::optional<SourceLength> sourceLengthFromHeader(const std::string& path);

// The bytes of the MP3 made of a source of that length at kbps: its frames
// of 1152 samples at 44100 Hz (with the encoder's delay, its padding and its
// Info frame, each frame at the size a padded one has) and an ID3v2.3 tag that
// holds every tag the source has.
std::uint64_t mp3BytesFor(const SourceLength& length, int kbps);

// The source's length from its header, else from ffprobe (the program given,
// when not empty); none when neither tells.
std::optional<SourceLength> sourceLength(const std::string& path, const std::string& ffprobe);

// The estimate for one source: mp3BytesFor its length, or, when no length can
// be had, its size at the lowest bitrate a source of audio has (8 kbit/s).
std::uint64_t estimatedMp3Bytes(const std::string& path, const std::string& ffprobe, int kbps);
