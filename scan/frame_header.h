// MPEG audio frame headers (ISO/IEC 11172-3, 13818-3 and the MPEG-2.5
// extension) and the walk over a music file's first frames that gives the
// record's bitrate and, when the tag has none, its length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/file_bytes.h"

enum class MpegVersion { Mpeg25 = 0, Reserved = 1, Mpeg2 = 2, Mpeg1 = 3 };

struct FrameHeader {
    MpegVersion version = MpegVersion::Mpeg1;
    int layer = 3;                 // 1, 2 or 3
    std::int16_t bitrateKbps = 0;
    std::int32_t sampleRate = 0;   // Hz
    std::int32_t frameSize = 0;    // bytes, padding included
    bool padding = false;
    bool mono = false;             // channel mode 11
};

// Decodes the four header bytes at the start of header. False when fewer than
// four bytes are given or the header is not one this program can measure
// (no sync, a reserved version, layer or sample rate, free format, index 15).
bool parseFrameHeader(std::string_view header, FrameHeader& frame);

// Samples in one frame: 384 for Layer I, 1152 for Layer II and MPEG-1
// Layer III, 576 for Layer III of MPEG-2 and 2.5.
int samplesPerFrame(const FrameHeader& frame);

// The line of a refused 48000 Hz stream.
constexpr std::string_view kCannotPlayLine = "      ERROR: KX40 cannot play 48000 sample rate";

// Start positions the walk examines, from its first one.
constexpr std::int64_t kWalkSpan = 10000;

// The ID3v1 block that ends a tagged file: the tag reader takes its texts,
// the walk leaves it out of the audio bytes.
constexpr std::int64_t kId3v1Size = 128;

// The walk over the frames at start .. start + kWalkSpan - 1. Fails, after the
// progress line, on a 48000 Hz frame (the player cannot play it). Otherwise
// sets the bitrate to the frames' average and, when lengthMs is still 0, the
// length: from the first frame's Xing/Info frame count when it has one, else
// estimated from the audio bytes (the file after start, less an ID3v1 block)
// at the average bitrate. Without frames both stay as they are.
bool walkFrameHeaders(const FileBytes& file, std::int64_t start, bool verbose,
                      std::int32_t& lengthMs, std::int32_t& bitrate,
                      std::vector<std::string>& progressLines);
