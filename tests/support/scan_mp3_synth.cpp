/*
 * Assembles MP3 test data in memory as byte strings. A Frame is turned into table indexes, then
 * into a four-byte header, then into a zero-filled frame of the computed length, which frames,
 * stream and xingFrame repeat, cut or overwrite. Tags are built separately: id3v2 serialises its
 * frames first, because the header in front declares their size, and id3v1 makes one fixed-size
 * block. Callers concatenate the pieces in file order.
 */
#include "support/scan_mp3_synth.h"

#include <stdexcept>

namespace synth {
namespace {

// Finds the header's four-bit bitrate index. Index 0 means "free format", so table positions are
// shifted by one: 128 kbit/s in MPEG-1 layer 3 is at position 8 and gives 9. The layer must be 1
// to 3, as it picks the row unchecked.
int bitrateIndex(const Frame& frame) {
    static const int kMpeg1[3][14] = {
        {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    static const int kMpeg2Layer1[14] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
    static const int kMpeg2Layer23[14] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const int* table = frame.version == Version::Mpeg1 ? kMpeg1[frame.layer - 1]
                       : frame.layer == 1              ? kMpeg2Layer1
                                                       : kMpeg2Layer23;
    for (int i = 0; i < 14; ++i)
        if (table[i] == frame.bitrateKbps) return i + 1;
    throw std::invalid_argument("bitrate not in the table");
}

int rateIndex(const Frame& frame) {
    // The rows follow the order of the Version enumerators, whose value is the row number; the
    // column is the header's index.
    static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    const int* rates = kRates[static_cast<int>(frame.version)];
    for (int i = 0; i < 3; ++i)
        if (rates[i] == frame.sampleRate) return i;
    throw std::invalid_argument("sample rate not of this version");
}

// These are the header's own codes, not the enumerator values; code 1 is reserved in the format.
unsigned versionBits(Version version) {
    switch (version) {
        case Version::Mpeg1: return 3;
        case Version::Mpeg2: return 2;
        case Version::Mpeg25: return 0;
    }
    return 3;
}

std::string frameBody(const Id3Frame& frame, const Id3Tag& tag) {
    const std::uint32_t size = frame.sizeField ? *frame.sizeField : static_cast<std::uint32_t>(frame.content.size());
    // ID3v2.4 stores frame sizes with 7 bits to a byte, 2.3 with 8. A size of 200 is 00 00 00 C8
    // plain but 00 00 01 48 syncsafe, so forcing the other form makes a size that reads
    // differently.
    const bool syncsafe = tag.frameSizes == FrameSizes::Syncsafe ||
                          (tag.frameSizes == FrameSizes::ForVersion && tag.major == 4);
    std::string bytes = frame.id;
    bytes += syncsafe ? syncsafe32(size) : bigEndian32(size);
    bytes += frame.flags;
    bytes += frame.content;
    return bytes;
}

}  // namespace

std::string bigEndian32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

std::string syncsafe32(std::uint32_t value) {
    std::string bytes(4, '\0');
    // The shifts 21, 14, 7 and 0 keep 28 bits; higher bits of the value are dropped. The top bit
    // of each byte stays 0, so the size cannot look like a frame sync.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (21 - 7 * i)) & 0x7F);
    return bytes;
}

Frame mpeg1Layer3(int bitrateKbps, int sampleRate) {
    Frame frame;
    frame.bitrateKbps = bitrateKbps;
    frame.sampleRate = sampleRate;
    return frame;
}

std::string rawFrameHeader(unsigned versionBits, unsigned layerBits, unsigned bitrateIndex,
                           unsigned rateIndex, bool padding) {
    std::string header(4, '\0');
    header[0] = static_cast<char>(0xFF);
    // 0xE0 completes the eleven sync bits and the final 1 says that no CRC follows. Version bits 3
    // with layer bits 1 give 0xFB.
    header[1] = static_cast<char>(0xE0 | (versionBits << 3) | (layerBits << 1) | 1);
    // Bitrate index 9 with rate index 0 gives 0x90. Nothing is masked, so a rate index above 3
    // would spill into the bitrate bits.
    header[2] = static_cast<char>((bitrateIndex << 4) | (rateIndex << 2) | (padding ? 2 : 0));
    header[3] = static_cast<char>(0x40);   // joint stereo
    return header;
}

std::string frameHeader(const Frame& frame) {
    // Layers are coded backwards in the header: layer 1 is 3, layer 2 is 2 and layer 3 is 1.
    std::string header = rawFrameHeader(versionBits(frame.version), 4 - static_cast<unsigned>(frame.layer),
                                        static_cast<unsigned>(bitrateIndex(frame)),
                                        static_cast<unsigned>(rateIndex(frame)), frame.padding);
    if (frame.crc) header[1] = static_cast<char>(header[1] & ~1);   // protection bit 0: a CRC follows
    // Replaces the raw header's fixed mode byte; the mode occupies the top two bits, so Mono gives
    // 0xC0.
    header[3] = static_cast<char>(static_cast<int>(frame.mode) << 6);
    return header;
}

int frameBytes(const Frame& frame) {
    const int padding = frame.padding ? 1 : 0;
    // Layer 1 counts in slots of four bytes, so the division is rounded down to whole slots before
    // the padding slot is added and the sum multiplied.
    if (frame.layer == 1) return (12000 * frame.bitrateKbps / frame.sampleRate + padding) * 4;
    // At 128 kbit/s and 44100 Hz this is 18432000 / 44100, rounded down to 417, or 418 with
    // padding. Layer 3 of MPEG-2 and 2.5 has half as many samples in a frame, hence the halved
    // factor below.
    if (frame.layer == 2 || frame.version == Version::Mpeg1)
        return 144000 * frame.bitrateKbps / frame.sampleRate + padding;
    return 72000 * frame.bitrateKbps / frame.sampleRate + padding;
}

std::string frame(const Frame& shape) {
    std::string bytes = frameHeader(shape);
    bytes.resize(static_cast<std::size_t>(frameBytes(shape)), '\0');
    return bytes;
}

std::string frames(const Frame& shape, int count) {
    const std::string one = frame(shape);
    std::string bytes;
    bytes.reserve(one.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) bytes += one;
    return bytes;
}

std::string stream(const Frame& shape, std::size_t totalBytes) {
    const std::string one = frame(shape);
    std::string bytes;
    bytes.reserve(totalBytes);
    while (bytes.size() + one.size() <= totalBytes) bytes += one;
    // Fills the rest with the start of another frame: for 1000 bytes and frames of 417, two whole
    // ones make 834 and 166 bytes follow. A total that fits exactly adds nothing here.
    bytes += one.substr(0, totalBytes - bytes.size());
    return bytes;
}

std::string xingFrame(const Frame& shape, std::string_view magic, std::uint32_t frameCount,
                      std::uint32_t flags) {
    std::string bytes = frame(shape);
    const bool mono = shape.mode == Mode::Mono;
    // The header must sit right behind the side information, whose length depends on version and
    // channels. For MPEG-1 stereo it starts at byte 4 + 32 = 36.
    const std::size_t sideInformation =
        shape.version == Version::Mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const std::string xing = std::string(magic) + bigEndian32(flags) + bigEndian32(frameCount);
    // Overwrites zero bytes of the payload, so the length stays that of a normal frame as long as
    // the frame reaches past the inserted text.
    bytes.replace(4 + sideInformation, xing.size(), xing);
    return bytes;
}

std::string utf16le(std::u16string_view text, bool byteOrderMark) {
    std::string bytes = byteOrderMark ? std::string("\xFF\xFE") : std::string();
    // Works on code units, so a character outside the basic plane passes through as its two
    // surrogates.
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string utf16be(std::u16string_view text, bool byteOrderMark) {
    std::string bytes = byteOrderMark ? std::string("\xFE\xFF") : std::string();
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    return bytes;
}

Id3Frame textFrame(std::string_view id, std::string_view text, Encoding encoding) {
    Id3Frame frame;
    frame.id = std::string(id);
    frame.content.push_back(static_cast<char>(encoding));
    frame.content += text;
    return frame;
}

Id3Frame pictureFrame(std::size_t size) {
    Id3Frame frame;
    frame.id = "APIC";
    frame.content.reserve(size);
    for (std::size_t i = 0; i < size; ++i) frame.content.push_back(static_cast<char>(1 + i % 250));
    return frame;
}

std::string id3v2(const Id3Tag& tag) {
    std::string body = tag.extendedHeader;
    for (const Id3Frame& frame : tag.frames) body += frameBody(frame, tag);
    body.append(tag.padding, '\0');
    std::string bytes = "ID3";
    bytes.push_back(static_cast<char>(tag.major));
    bytes.push_back(static_cast<char>(tag.revision));
    bytes.push_back(static_cast<char>(tag.flags));
    // The declared size leaves out the ten header bytes and any footer, but counts the extended
    // header and the padding.
    bytes += syncsafe32(tag.sizeField ? *tag.sizeField : static_cast<std::uint32_t>(body.size()));
    bytes += body;
    // The footer repeats the ten header bytes with the identifier reversed, so it must be copied
    // once the size is in place.
    if (tag.flags & 0x10) {
        std::string footer = bytes.substr(0, 10);
        footer.replace(0, 3, "3DI");
        bytes += footer;
    }
    return bytes;
}

std::string id3v2(std::vector<Id3Frame> frames, int major) {
    Id3Tag tag;
    tag.major = major;
    tag.frames = std::move(frames);
    return id3v2(tag);
}

std::string extendedHeaderV3() {
    return bigEndian32(6) + std::string(2, '\0') + bigEndian32(0);
}

std::string extendedHeaderV4() {
    // The explicit length 2 keeps the zero byte, at which a plain literal would end.
    return syncsafe32(6) + std::string("\x01\x00", 2);
}

std::string id3v1(std::string_view title, std::string_view artist, std::string_view album,
                  unsigned char genre, std::string_view year, std::string_view comment) {
    // Cuts longer text and fills shorter text with zeros, so that the block is 3 + 30 + 30 + 30 +
    // 4 + 30 + 1 = 128 bytes whatever the input.
    auto field = [](std::string_view text, std::size_t size) {
        std::string bytes(text.substr(0, size));
        bytes.resize(size, '\0');
        return bytes;
    };
    std::string block = "TAG";
    block += field(title, 30);
    block += field(artist, 30);
    block += field(album, 30);
    block += field(year, 4);
    block += field(comment, 30);
    block.push_back(static_cast<char>(genre));
    return block;
}

std::string junk(std::size_t size, char byte) {
    return std::string(size, byte);
}

}  // namespace synth
