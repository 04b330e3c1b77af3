/*
 * Steps from frame header to frame header, each frame's size giving the next position, until the
 * end of the file is met exactly. The first mismatch ends the check with its reason and byte
 * position; samples added up on the way give the length.
 */
#include "scan/mp3_check.h"

#include "scan/byte_order.h"
#include "scan/frame_header.h"

namespace {

constexpr std::int64_t kId3v2HeaderSize = 10;
constexpr std::int64_t kId3v2FooterSize = 10;
constexpr unsigned char kId3v2FooterFlag = 0x10;
constexpr std::int32_t kPlayersSampleRate = 44100;

// Where the audio starts: after an ID3v2 tag, its footer included.
std::int64_t audioStart(const FileBytes& file) {
    const std::string_view header = file.read(0, kId3v2HeaderSize);
    if (header.size() < kId3v2HeaderSize || header.substr(0, 3) != "ID3") return 0;
    // The size leaves out the header: size bytes 0, 0, 2, 1 mean 257, so audio starts at 267, or
    // 277 with a footer.
    std::int64_t end = kId3v2HeaderSize + syncsafe32(header.substr(6, 4));
    if (byteAt(header, 5) & kId3v2FooterFlag) end += kId3v2FooterSize;
    return end;
}

std::string at(std::int64_t position) { return " at byte " + std::to_string(position); }

}  // namespace

Mp3Check checkConvertedMp3(const FileBytes& file, int bitrateKbps) {
    Mp3Check check;
    const std::int64_t size = file.size();
    std::int64_t position = audioStart(file);
    // Catches an empty file and a tag that claims to reach the end or beyond.
    if (position >= size) {
        check.problem = "no audio frame";
        return check;
    }
    std::int64_t samples = 0;
    while (position < size) {
        FrameHeader frame;
        // One to three leftover bytes fail here too, as does a tag after the last frame.
        if (!parseFrameHeader(file.read(position, 4), frame)) {
            check.problem = "no MPEG audio frame" + at(position);
            return check;
        }
        if (frame.version != MpegVersion::Mpeg1 || frame.layer != 3) {
            check.problem = "a frame that is not MPEG-1 Layer III" + at(position);
            return check;
        }
        if (frame.sampleRate != kPlayersSampleRate) {
            check.problem = "a frame at " + std::to_string(frame.sampleRate) + " Hz" + at(position);
            return check;
        }
        if (frame.bitrateKbps != bitrateKbps) {
            check.problem = "a frame at " + std::to_string(frame.bitrateKbps) + " kbps" + at(position);
            return check;
        }
        // Only headers are read, so a cut frame shows by its size alone.
        if (position + frame.frameSize > size) {
            check.problem = "the last frame cut short" + at(position);
            return check;
        }
        samples += samplesPerFrame(frame);
        position += frame.frameSize;
    }
    if (file.loadFailed()) {
        check.problem = "the file could not be read";
        return check;
    }
    check.playable = true;
    // Multiplied first to keep the milliseconds: 1000 frames are 1152000 samples, giving 26122.
    check.lengthMs = samples * 1000 / kPlayersSampleRate;
    return check;
}
