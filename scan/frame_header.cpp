/*
 * Decodes MPEG audio frame headers and walks a run of them to get a song's bitrate and length.
 * walkFrameHeaders calls parseFrameHeader at one position after another, jumping a whole frame on
 * a hit and one byte on a miss. If the caller has no length yet, xingLength tries the frame count
 * stored in the first frame, and an estimate from the file size serves when there is none.
 */
#include "scan/frame_header.h"

#include <limits>

#include "scan/byte_order.h"

namespace {

// Bitrates in kbps for bitrate index 1 to 14 (index 0, free format, and 15 are
// refused before a lookup).
constexpr std::int16_t kMpeg1Layer1[14] = {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
constexpr std::int16_t kMpeg1Layer2[14] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr std::int16_t kMpeg1Layer3[14] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// MPEG-2 lower sampling frequencies; MPEG-2.5 uses the same tables.
constexpr std::int16_t kMpeg2Layer1[14] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
constexpr std::int16_t kMpeg2Layer23[14] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// Indexed by the header's two rate bits; the value 3 is refused before the lookup, so three
// entries are enough.
constexpr std::int32_t kMpeg1Rates[3] = {44100, 48000, 32000};
constexpr std::int32_t kMpeg2Rates[3] = {22050, 24000, 16000};
constexpr std::int32_t kMpeg25Rates[3] = {11025, 12000, 8000};

constexpr std::int32_t kRefusedSampleRate = 48000;  // the KX40 cannot play it

// Frame counts come from the file and can be as large as 32 bits allow: 4294967295 frames at 44100
// Hz are about 112 billion ms, which a plain cast would not keep.
std::int32_t clampToInt32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The exact length that an encoder wrote into the first frame: a "Xing"
// (VBR) or "Info" (CBR) header after the side information, with the frame
// count flag set. Without one the estimate from the average bitrate stays.
bool xingLength(const FileBytes& file, std::int64_t frameStart, const FrameHeader& frame,
                std::int32_t& lengthMs) {
    const bool mpeg1 = frame.version == MpegVersion::Mpeg1;
    const std::int64_t sideInformation = mpeg1 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
    const std::int64_t offset = 4 + sideInformation;
    constexpr std::int64_t kXingBytes = 12;  // the four letters, the flags, the frame count
    // The fields must lie inside the frame. An MPEG-2 Layer III stereo frame at 8 kbps and 24000
    // Hz has 24 bytes, but would need 21 + 12 = 33.
    if (offset + kXingBytes > frame.frameSize) return false;
    const std::string_view xing = file.read(frameStart + offset, kXingBytes);
    if (xing.size() < kXingBytes) return false;
    if (xing.substr(0, 4) != "Xing" && xing.substr(0, 4) != "Info") return false;
    const std::uint32_t flags = bigEndian32(xing.substr(4, 4));
    // Bit 0 says that a frame count follows the flags; without it the next four bytes mean
    // something else.
    if ((flags & 1u) == 0) return false;
    const std::int64_t frames = bigEndian32(xing.substr(8, 4));
    // Multiplied in 64 bits before dividing: 1000 frames of 1152 samples at 44100 Hz give
    // 1152000000 / 44100 = 26122 ms.
    lengthMs = clampToInt32(frames * samplesPerFrame(frame) * 1000 / frame.sampleRate);
    return true;
}

}  // namespace

bool parseFrameHeader(std::string_view header, FrameHeader& frame) {
    if (header.size() < 4) return false;
    const unsigned char b0 = byteAt(header, 0);
    const unsigned char b1 = byteAt(header, 1);
    const unsigned char b2 = byteAt(header, 2);
    const unsigned char b3 = byteAt(header, 3);
    if (b0 != 0xFF || (b1 & 0xE0) != 0xE0) return false;
    const unsigned versionBits = (b1 >> 3) & 3;
    const unsigned layerBits = (b1 >> 1) & 3;
    const unsigned bitrateIndex = (b2 >> 4) & 15;
    const unsigned rateIndex = (b2 >> 2) & 3;
    // These refusals also protect the lookups below: bitrate index 0 or 15 and rate index 3 would
    // read outside the tables.
    if (versionBits == 1 || layerBits == 0 || rateIndex == 3 || bitrateIndex == 15 || bitrateIndex == 0)
        return false;

    FrameHeader parsed;
    // The enum's values are the header's own version bits, so renumbering it would break this
    // cast.
    parsed.version = static_cast<MpegVersion>(versionBits);
    // The layer bits count backwards: 3 is Layer I, 1 is Layer III.
    parsed.layer = 4 - static_cast<int>(layerBits);
    parsed.padding = (b2 & 2) != 0;
    parsed.mono = (b3 >> 6) == 3;
    const bool mpeg1 = parsed.version == MpegVersion::Mpeg1;
    const std::int16_t* bitrates = mpeg1 ? (parsed.layer == 1   ? kMpeg1Layer1
                                            : parsed.layer == 2 ? kMpeg1Layer2
                                                                : kMpeg1Layer3)
                                         : (parsed.layer == 1 ? kMpeg2Layer1 : kMpeg2Layer23);
    parsed.bitrateKbps = bitrates[bitrateIndex - 1];
    parsed.sampleRate = mpeg1 ? kMpeg1Rates[rateIndex]
                        : parsed.version == MpegVersion::Mpeg2 ? kMpeg2Rates[rateIndex]
                                                               : kMpeg25Rates[rateIndex];
    const std::int32_t padding = parsed.padding ? 1 : 0;
    const std::int32_t bitrate = parsed.bitrateKbps;
    if (parsed.layer == 1)
        parsed.frameSize = (12000 * bitrate / parsed.sampleRate + padding) * 4;
    else if (parsed.layer == 2 || mpeg1)
        parsed.frameSize = 144000 * bitrate / parsed.sampleRate + padding;
    else
        parsed.frameSize = 72000 * bitrate / parsed.sampleRate + padding;
    frame = parsed;
    return true;
}

// Has to agree with the frame sizes above: 1152 samples / 8 is the 144 and 576 / 8 the 72 in their
// factors.
int samplesPerFrame(const FrameHeader& frame) {
    if (frame.layer == 1) return 384;
    if (frame.layer == 2 || frame.version == MpegVersion::Mpeg1) return 1152;
    return 576;
}

bool walkFrameHeaders(const FileBytes& file, std::int64_t start, bool verbose,
                      std::int32_t& lengthMs, std::int32_t& bitrate,
                      std::vector<std::string>& progressLines) {
    if (verbose) progressLines.emplace_back("      Parsing MP3 Headers");
    const std::int64_t size = file.size();
    if (size == 0) return true;

    std::int32_t frames = 0;
    std::int64_t bitrateSum = 0;    // kbps
    bool haveFirstFrame = false;
    std::int64_t firstFrameStart = 0;
    FrameHeader firstFrame;

    // Bounds where a frame may start; the last one may reach past it.
    const std::int64_t end = start + kWalkSpan;
    std::int64_t position = start;
    while (position < end && position < size) {
        FrameHeader frame;
        // Near the end of the file the read gives fewer than four bytes, which fails to parse, and
        // the walk steps on until it ends.
        if (parseFrameHeader(file.read(position, 4), frame)) {
            ++frames;
            bitrateSum += frame.bitrateKbps;
            // Returns before lengthMs or bitrate is written, so a refused song leaves both
            // untouched.
            if (frame.sampleRate == kRefusedSampleRate) {
                progressLines.emplace_back(kCannotPlayLine);
                return false;
            }
            if (!haveFirstFrame) {
                haveFirstFrame = true;
                firstFrameStart = position;
                firstFrame = frame;
            }
            // An accepted header gives a frame of at least 24 bytes, so the walk moves forward.
            position += frame.frameSize;
        } else {
            ++position;
        }
    }
    // Guards the divisions by frames below.
    if (frames == 0) return true;

    if (lengthMs == 0 && !xingLength(file, firstFrameStart, firstFrame, lengthMs)) {
        // Cannot be 0, since the lowest bitrate in the tables is 8.
        const std::int64_t average = bitrateSum / frames;   // whole kbps
        std::int64_t audioBytes = size - start;
        if (size > kId3v1Size && file.read(size - kId3v1Size, 3) == "TAG") audioBytes -= kId3v1Size;
        if (audioBytes < 0) audioBytes = 0;
        // Bytes times 8 over kbps is milliseconds: 3840000 / 128 * 8 = 240000, four minutes.
        // Dividing first makes the estimate move in steps of 8 ms.
        lengthMs = clampToInt32(audioBytes / average * 8);
    }
    // In bits per second, from the sum and not the whole-kbps average: 128, 160 and 160 give
    // 149333, not 149000.
    bitrate = clampToInt32(bitrateSum * 1000 / frames);
    return true;
}
