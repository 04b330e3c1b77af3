// Builds MP3 files byte by byte for tests: MPEG audio frames of any version,
// layer, bitrate and rate, Xing/Info headers, ID3v2.2-2.4 tags with frames in
// any text encoding, extended headers and footers, ID3v1 blocks and junk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace synth {

// ---- Integers --------------------------------------------------------------

std::string bigEndian32(std::uint32_t value);
std::string syncsafe32(std::uint32_t value);   // 7 bits to a byte

// ---- MPEG audio frames -----------------------------------------------------

enum class Version { Mpeg1, Mpeg2, Mpeg25 };
enum class Mode { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };

struct Frame {
    Version version = Version::Mpeg1;
    int layer = 3;
    int bitrateKbps = 128;
    int sampleRate = 44100;
    bool padding = false;
    Mode mode = Mode::JointStereo;
    bool crc = false;
};

Frame mpeg1Layer3(int bitrateKbps = 128, int sampleRate = 44100);

// The four header bytes. The bitrate and rate must be ones of the tables.
std::string frameHeader(const Frame& frame);
// Header bytes with any raw bitrate and sample-rate index (for invalid ones).
std::string rawFrameHeader(unsigned versionBits, unsigned layerBits, unsigned bitrateIndex,
                           unsigned rateIndex, bool padding = false);
// The standard's frame length in bytes.
int frameBytes(const Frame& frame);
// One whole frame: the header and a payload of zero bytes.
std::string frame(const Frame& frame);
std::string frames(const Frame& frame, int count);
// Frames back to back until exactly totalBytes (the last one cut short).
std::string stream(const Frame& frame, std::size_t totalBytes);
// A first frame carrying a "Xing" or "Info" header after its side information.
std::string xingFrame(const Frame& frame, std::string_view magic, std::uint32_t frameCount,
                      std::uint32_t flags = 1);

// ---- ID3v2 -----------------------------------------------------------------

enum class Encoding : unsigned char { Latin1 = 0, Utf16 = 1, Utf16BigEndian = 2, Utf8 = 3 };

std::string utf16le(std::u16string_view text, bool byteOrderMark = true);
std::string utf16be(std::u16string_view text, bool byteOrderMark = true);

struct Id3Frame {
    std::string id;                          // four characters (three for 2.2)
    std::string content;                     // after the two flag bytes
    std::string flags = std::string(2, '\0');
    std::optional<std::uint32_t> sizeField;  // written instead of the content's length
};

// A text frame: the encoding byte, then the text bytes exactly as given.
Id3Frame textFrame(std::string_view id, std::string_view text, Encoding encoding = Encoding::Latin1);
// A frame of size bytes of picture-like data (no zero bytes, no 0xFF).
Id3Frame pictureFrame(std::size_t size);

enum class FrameSizes { ForVersion, Plain, Syncsafe };

struct Id3Tag {
    int major = 3;
    int revision = 0;
    unsigned char flags = 0;                 // 0x40 extended header, 0x10 footer
    std::vector<Id3Frame> frames;
    std::string extendedHeader;              // bytes written after the header as they are
    std::size_t padding = 0;                 // zero bytes after the frames
    FrameSizes frameSizes = FrameSizes::ForVersion;   // 2.4: syncsafe, others plain
    std::optional<std::uint32_t> sizeField;  // the tag size to declare instead of the real one
};

std::string id3v2(const Id3Tag& tag);
std::string id3v2(std::vector<Id3Frame> frames, int major = 3);

// A 2.3 extended header: size field 6 (not counting itself), flags, padding size.
std::string extendedHeaderV3();
// A 2.4 extended header of six bytes: syncsafe size 6 counting itself, one flag byte count, flags.
std::string extendedHeaderV4();

// ---- ID3v1 -----------------------------------------------------------------

std::string id3v1(std::string_view title, std::string_view artist, std::string_view album,
                  unsigned char genre, std::string_view year = "2001",
                  std::string_view comment = "");

// ---- Other bytes -----------------------------------------------------------

// Bytes that can neither start a frame nor an ID3 header.
std::string junk(std::size_t size, char byte = 'j');

}  // namespace synth
