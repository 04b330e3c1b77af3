// The frame header parser and the walk over a stream's first frames. A header
// that parses must describe a frame the walk can step over, and the walk over
// the stream split into head and tail must give what it gives over the whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "scan/frame_header.h"

namespace {

struct Walk {
    bool accepted;
    std::int32_t lengthMs;
    std::int32_t bitrate;
    std::vector<std::string> lines;
    bool operator==(const Walk& other) const {
        return accepted == other.accepted && lengthMs == other.lengthMs && bitrate == other.bitrate &&
               lines == other.lines;
    }
};

Walk walk(const FileBytes& file, std::int64_t start, std::int32_t lengthMs) {
    Walk result{false, lengthMs, 0, {}};
    result.accepted = walkFrameHeaders(file, start, true, result.lengthMs, result.bitrate, result.lines);
    return result;
}

std::string describe(const Walk& walk) {
    std::string text = (walk.accepted ? "accepted " : "refused ") + std::to_string(walk.lengthMs) + " ms " +
                       std::to_string(walk.bitrate) + " bps\n";
    for (const std::string& line : walk.lines) text += line + "\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    createFuzzWorkspace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InWorkspace inWorkspace;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    FrameHeader frame;
    if (parseFrameHeader(bytes, frame)) {
        // A frame of no bytes would hold the walk at one position for ever.
        if (frame.frameSize <= 4 || frame.bitrateKbps <= 0 || frame.sampleRate <= 0 || frame.layer < 1 ||
            frame.layer > 3)
            reportMismatch("header that parses describes no frame", "a frame of more than 4 bytes",
                           std::to_string(frame.frameSize) + " bytes");
    }

    // The walk starts where a tag would end: the first byte chooses where.
    const std::int64_t start = size > 0 ? data[0] % 16 : 0;
    for (const std::int32_t lengthMs : {0, 1234}) {
        const Walk whole = walk(FileBytes(bytes), start, lengthMs);
        // The head must reach past the walk's end for the walk to be served from it.
        const std::size_t headBytes = std::min<std::size_t>(size, static_cast<std::size_t>(start + kWalkSpan + 4));
        const std::string_view tail = bytes.substr(size - std::min<std::size_t>(size, 1000));
        const FileBytes split(bytes.substr(0, headBytes), tail, static_cast<std::int64_t>(size));
        const Walk asScanned = walk(split, start, lengthMs);
        if (split.neededPrefix() == 0 && !(asScanned == whole))
            reportMismatch("walk over head and tail differs from the whole", describe(whole), describe(asScanned));
    }
    return 0;
}
