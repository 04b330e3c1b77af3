#include "scan/mp3_estimate.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "base/file_handle.h"
#include "base/paths.h"
#include "base/text_file.h"
#include "platform/platform.h"

namespace {

// The conversion's output: MPEG-1 Layer III at 44100 Hz.
constexpr double kOutputRate = 44100;
constexpr std::uint64_t kSamplesPerFrame = 1152;
// The encoder's delay before the first sample and the frame it flushes after the last.
constexpr std::uint64_t kEncoderSamples = 576 + kSamplesPerFrame;
// The frames besides the audio's own: the Info frame, and one for a length
// that ends just at a frame's edge.
constexpr std::uint64_t kExtraFrames = 2;
// An ID3v2.3 tag's header and the encoder's own frame (TSSE).
constexpr std::uint64_t kTagOverhead = 64;
// A source field ("KEY=value" with its length) becomes a frame of ten bytes
// of header, an encoding byte and the value, at most twice as long in UTF-16:
// never more than four bytes for each byte the source spends.
constexpr std::uint64_t kTagBytesPerSourceByte = 4;
// Where no length can be had: the size at the lowest bitrate a source has.
constexpr std::uint64_t kLowestSourceKbps = 8;

// How long ffprobe may take for one file.
constexpr std::chrono::seconds kProbeTimeLimit(30);

constexpr std::size_t kHeadBytes = 1 << 16;
constexpr std::size_t kTailBytes = 1 << 16;

std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int k = count - 1; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

std::uint64_t littleEndian64(std::string_view bytes, std::size_t at) {
    return littleEndian(bytes, at, 4) | static_cast<std::uint64_t>(littleEndian(bytes, at + 4, 4)) << 32;
}

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int k = 0; k < count; ++k) value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

// Up to `count` bytes of a file from `from` on (from the end when fromEnd).
std::string readPart(std::FILE* file, std::size_t count, bool fromEnd) {
    if (fromEnd && std::fseek(file, -static_cast<long>(count), SEEK_END) != 0) std::fseek(file, 0, SEEK_SET);
    std::string bytes(count, '\0');
    bytes.resize(std::fread(bytes.data(), 1, count, file));
    return bytes;
}

// FLAC: STREAMINFO's sample rate and total samples; the VORBIS_COMMENT block's size.
std::optional<SourceLength> flacLength(std::string_view head) {
    if (head.size() < 42 || head.substr(0, 4) != "fLaC") return std::nullopt;
    SourceLength length;
    bool haveInfo = false;
    for (std::size_t at = 4; at + 4 <= head.size();) {
        const unsigned type = static_cast<unsigned char>(head[at]) & 0x7F;
        const bool last = (static_cast<unsigned char>(head[at]) & 0x80) != 0;
        const std::uint32_t size = bigEndian(head, at + 1, 3);
        if (type == 0 && size >= 18 && at + 4 + 18 <= head.size()) {
            const std::string_view info = head.substr(at + 4, 18);
            const std::uint32_t rate = bigEndian(info, 10, 3) >> 4;
            const std::uint64_t samples =
                (static_cast<std::uint64_t>(static_cast<unsigned char>(info[13]) & 0x0F) << 32) | bigEndian(info, 14, 4);
            if (rate == 0 || samples == 0) return std::nullopt;
            length.seconds = static_cast<double>(samples) / rate;
            haveInfo = true;
        } else if (type == 4) {
            length.tagBytes += size;
        }
        if (last) break;
        at += 4 + static_cast<std::size_t>(size);
    }
    if (!haveInfo) return std::nullopt;
    return length;
}

// WAV: the data chunk's bytes at the format's byte rate; a LIST chunk holds the tags.
std::optional<SourceLength> wavLength(std::string_view head, std::uint64_t fileSize) {
    if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") return std::nullopt;
    SourceLength length;
    std::uint32_t byteRate = 0;
    std::uint64_t dataBytes = 0;
    for (std::size_t at = 12; at + 8 <= head.size();) {
        const std::string_view id = head.substr(at, 4);
        const std::uint32_t size = littleEndian(head, at + 4, 4);
        if (id == "fmt " && at + 8 + 12 <= head.size()) byteRate = littleEndian(head, at + 8 + 8, 4);
        if (id == "LIST") length.tagBytes += size;
        if (id == "data") {
            // The data chunk runs to the end of the file when its size is not filled in.
            dataBytes = size != 0 && size != 0xFFFFFFFFu ? size : fileSize - (at + 8);
            break;
        }
        at += 8 + static_cast<std::size_t>(size) + (size & 1);
    }
    if (byteRate == 0 || dataBytes == 0) return std::nullopt;
    length.seconds = static_cast<double>(dataBytes) / byteRate;
    return length;
}

// One Ogg page: its body's offset, its body's size and its lacing values.
struct OggPage {
    std::size_t body = 0;
    std::size_t bodySize = 0;
    std::string_view lacing;
};
std::optional<OggPage> oggPageAt(std::string_view bytes, std::size_t at) {
    if (at + 27 > bytes.size() || bytes.substr(at, 4) != "OggS") return std::nullopt;
    const std::size_t segments = static_cast<unsigned char>(bytes[at + 26]);
    if (at + 27 + segments > bytes.size()) return std::nullopt;
    OggPage page;
    page.lacing = bytes.substr(at + 27, segments);
    page.body = at + 27 + segments;
    for (const char lace : page.lacing) page.bodySize += static_cast<unsigned char>(lace);
    return page;
}

// Ogg: the last page's granule position at the stream's rate (Vorbis: its
// own; Opus: always 48000, its pre-skip counted in, as ffmpeg decodes it);
// the second packet holds the tags.
std::optional<SourceLength> oggLength(std::string_view head, std::string_view tail) {
    const std::optional<OggPage> first = oggPageAt(head, 0);
    if (!first || first->bodySize < 16) return std::nullopt;
    const std::string_view packet = head.substr(first->body, first->bodySize);
    double rate = 0;
    // A decoder that does not cut the last page at its granule position (the
    // Windows build of ffmpeg's) gives up to half a long block more.
    std::uint64_t untrimmed = 0;
    if (packet.substr(0, 7) == "\x01vorbis" && packet.size() >= 29) {
        rate = littleEndian(packet, 12, 4);
        untrimmed = (std::uint64_t{1} << ((static_cast<unsigned char>(packet[28]) >> 4) & 0x0F)) / 2;
    } else if (packet.substr(0, 8) == "OpusHead") {
        rate = 48000;
    }
    if (rate <= 0) return std::nullopt;
    const std::size_t lastPage = tail.rfind("OggS");
    if (lastPage == std::string_view::npos || lastPage + 14 > tail.size()) return std::nullopt;
    const std::uint64_t granule = littleEndian64(tail, lastPage + 6);
    if (granule == 0 || granule == ~std::uint64_t{0}) return std::nullopt;
    SourceLength length;
    length.seconds = static_cast<double>(granule + untrimmed) / rate;
    // The second packet, from the second page on, up to its first lacing value under 255.
    std::size_t at = first->body + first->bodySize;
    for (std::optional<OggPage> page = oggPageAt(head, at); page; page = oggPageAt(head, at)) {
        bool ended = false;
        for (const char lace : page->lacing) {
            length.tagBytes += static_cast<unsigned char>(lace);
            if (static_cast<unsigned char>(lace) < 255) {
                ended = true;
                break;
            }
        }
        if (ended) return length;
        at = page->body + page->bodySize;
    }
    // A packet past the bytes read: its bytes so far and all the rest of the head.
    length.tagBytes += head.size() - std::min(at, head.size());
    return length;
}

std::optional<double> probedSeconds(const std::string& path, const std::string& ffprobe) {
    const std::string output = settingsFile("sorvprob.tmp");
    platform::removeFile(output);
    platform::StartedProgram probe;
    if (!platform::startProgram(ffprobe,
                                {"-v", "error", "-show_entries", "format=duration", "-of",
                                 "default=noprint_wrappers=1:nokey=1", "-o", output, "file:" + path},
                                probe))
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + kProbeTimeLimit;
    platform::ProgramEnd end;
    while ((end = platform::programEnd(probe)) == platform::ProgramEnd::Running) {
        if (std::chrono::steady_clock::now() > deadline) {
            platform::stopProgram(probe);
            end = platform::ProgramEnd::Failed;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::optional<std::string> text = readWholeFile(output);
    platform::removeFile(output);
    if (end != platform::ProgramEnd::Succeeded || !text) return std::nullopt;
    char* parsedTo = nullptr;
    const double seconds = std::strtod(text->c_str(), &parsedTo);
    if (parsedTo == text->c_str() || !(seconds > 0) || !std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

}  // namespace

std::optional<SourceLength> sourceLengthFromHeader(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    const std::string head = readPart(file.get(), kHeadBytes, false);
    unsigned long long size = 0;
    platform::fileSize(path, size);
    if (auto flac = flacLength(head)) return flac;
    if (auto wav = wavLength(head, size)) return wav;
    if (head.substr(0, 4) == "OggS") return oggLength(head, readPart(file.get(), kTailBytes, true));
    return std::nullopt;
}

std::uint64_t mp3BytesFor(const SourceLength& length, int kbps) {
    const auto samples = static_cast<std::uint64_t>(std::ceil(length.seconds * kOutputRate));
    const std::uint64_t frames = (samples + kEncoderSamples) / kSamplesPerFrame + kExtraFrames;
    // 144 bytes a frame for each kbit/s at 44100 Hz, and the padding byte.
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(kbps) * 144000 / 44100 + 1;
    return frames * frameBytes + kTagOverhead + kTagBytesPerSourceByte * length.tagBytes;
}

std::optional<SourceLength> sourceLength(const std::string& path, const std::string& ffprobe) {
    if (auto length = sourceLengthFromHeader(path)) return length;
    if (ffprobe.empty()) return std::nullopt;
    const std::optional<double> seconds = probedSeconds(path, ffprobe);
    if (!seconds) return std::nullopt;
    // Tags ffprobe was not asked for: a kilobyte of them, as any the player shows fit.
    return SourceLength{*seconds, 1024};
}

std::uint64_t estimatedMp3Bytes(const std::string& path, const std::string& ffprobe, int kbps) {
    if (const std::optional<SourceLength> length = sourceLength(path, ffprobe)) return mp3BytesFor(*length, kbps);
    unsigned long long size = 0;
    platform::fileSize(path, size);
    return size * static_cast<std::uint64_t>(kbps) / kLowestSourceKbps + kTagOverhead;
}
