/*
 * Tests the parsing of single MPEG audio frame headers and the walk over a file's frames that
 * finds its bitrate and length. Headers and streams are built in memory by the synth helpers, so
 * the expected sizes and times can be worked out by hand. The first tests cover parseFrameHeader,
 * on which the frame steps of the walk depend. The later ones run walkFrameHeaders through a small
 * wrapper, first on plain streams and then on files whose first frame carries a Xing or Info
 * header.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/frame_header.h"
#include "support/scan_mp3_synth.h"

namespace {

using synth::Frame;
using synth::Mode;
using synth::Version;

// Takes the fields that decide a frame's size; the mode and CRC keep the defaults of Frame, and
// tests that need others set them afterwards.
Frame makeFrame(Version version, int layer, int bitrate, int rate, bool padding = false) {
    Frame frame;
    frame.version = version;
    frame.layer = layer;
    frame.bitrateKbps = bitrate;
    frame.sampleRate = rate;
    frame.padding = padding;
    return frame;
}

struct Walk {
    bool accepted;
    std::int32_t lengthMs;
    std::int32_t bitrate;
    std::vector<std::string> lines;
};

// The length goes in as well as out: a value other than 0 stands for one already known from a tag,
// and 0 asks for it to be worked out from the frames.
Walk walk(const std::string& file, std::int64_t start = 0, std::int32_t lengthMs = 0, bool verbose = false) {
    Walk result{false, lengthMs, 0, {}};
    result.accepted = walkFrameHeaders(FileBytes(file), start, verbose, result.lengthMs, result.bitrate, result.lines);
    return result;
}

TEST(FrameHeader, FrameSizes) {
    struct Case {
        Frame frame;
        int size;
    };
    const Case cases[] = {
        {makeFrame(Version::Mpeg1, 3, 128, 44100), 417},
        {makeFrame(Version::Mpeg1, 3, 128, 44100, true), 418},
        {makeFrame(Version::Mpeg2, 3, 64, 22050), 208},
        {makeFrame(Version::Mpeg2, 3, 64, 22050, true), 209},
        {makeFrame(Version::Mpeg1, 1, 32, 32000), 48},
        {makeFrame(Version::Mpeg1, 1, 32, 32000, true), 52},
        {makeFrame(Version::Mpeg1, 2, 192, 48000), 576},
        {makeFrame(Version::Mpeg2, 2, 160, 24000), 960},
        {makeFrame(Version::Mpeg25, 3, 8, 8000), 72},
        {makeFrame(Version::Mpeg25, 1, 256, 12000), 1024},
    };
    for (const Case& c : cases) {
        FrameHeader header;
        ASSERT_TRUE(parseFrameHeader(synth::frameHeader(c.frame), header));
        EXPECT_EQ(header.frameSize, c.size) << c.frame.bitrateKbps << " kbps " << c.frame.sampleRate;
        EXPECT_EQ(header.bitrateKbps, c.frame.bitrateKbps);
        EXPECT_EQ(header.sampleRate, c.frame.sampleRate);
    }
}

TEST(FrameHeader, BitrateTablesArePublishedOnes) {
    // Index 1 to 14 of each table, looked up through real headers.
    const std::vector<int> mpeg1Layer1{32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
    const std::vector<int> mpeg1Layer2{32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    const std::vector<int> mpeg1Layer3{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const std::vector<int> mpeg2Layer1{32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
    const std::vector<int> mpeg2Layer23{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // The values are the raw header bits, not the numbers they stand for. Version bits 3, 2 and 0
    // mean MPEG-1, 2 and 2.5; layer bits 3, 2 and 1 mean Layer I, II and III.
    struct Table {
        unsigned versionBits;
        unsigned layerBits;
        const std::vector<int>* kbps;
    };
    const Table tables[] = {{3, 3, &mpeg1Layer1}, {3, 2, &mpeg1Layer2}, {3, 1, &mpeg1Layer3},
                            {2, 3, &mpeg2Layer1}, {2, 2, &mpeg2Layer23}, {2, 1, &mpeg2Layer23},
                            {0, 3, &mpeg2Layer1}, {0, 1, &mpeg2Layer23}};
    for (const Table& table : tables) {
        for (unsigned index = 1; index <= 14; ++index) {
            FrameHeader header;
            ASSERT_TRUE(parseFrameHeader(synth::rawFrameHeader(table.versionBits, table.layerBits, index, 0), header));
            // Index 0 is free format and has no entry in the vectors, so index 1 is found at
            // position 0.
            EXPECT_EQ(header.bitrateKbps, (*table.kbps)[index - 1])
                << "version " << table.versionBits << " layer " << table.layerBits << " index " << index;
        }
    }
    // The rows follow the order of versions below: MPEG-2.5, 2 and 1, each with half the rates of
    // the next.
    const int rates[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    const unsigned versions[3] = {0, 2, 3};
    for (int v = 0; v < 3; ++v)
        for (unsigned r = 0; r < 3; ++r) {
            FrameHeader header;
            ASSERT_TRUE(parseFrameHeader(synth::rawFrameHeader(versions[v], 1, 9, r), header));
            EXPECT_EQ(header.sampleRate, rates[v][r]);
        }
}

TEST(FrameHeader, RefusesWhatCannotBeMeasured) {
    std::string noSync = synth::rawFrameHeader(3, 1, 9, 0);
    noSync[0] = '\xFE';
    std::string shortSync = synth::rawFrameHeader(3, 1, 9, 0);
    // Clears the last of the eleven sync bits, the one a check of the first byte alone would miss.
    shortSync[1] = static_cast<char>(shortSync[1] & ~0x20);
    // Free format is refused because the header then states no bitrate, and without one the frame
    // size cannot be computed. The last case is one byte short of a full header.
    const std::string cases[] = {
        noSync,
        shortSync,
        synth::rawFrameHeader(1, 1, 9, 0),    // reserved version
        synth::rawFrameHeader(3, 0, 9, 0),    // reserved layer
        synth::rawFrameHeader(3, 1, 9, 3),    // reserved sample rate
        synth::rawFrameHeader(3, 1, 15, 0),   // bad bitrate index
        synth::rawFrameHeader(3, 1, 0, 0),    // free format
        synth::rawFrameHeader(3, 1, 9, 0).substr(0, 3),
    };
    for (const std::string& header : cases) {
        FrameHeader parsed;
        EXPECT_FALSE(parseFrameHeader(header, parsed));
    }
}

TEST(FrameWalk, ConstantBitrateFileWithoutTags) {
    const Walk result = walk(synth::stream(synth::mpeg1Layer3(128, 44100), 4321000));
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.bitrate, 128000);
    // Bytes divided by kbps, rounded down, times 8 gives milliseconds: 4321000 / 128 = 33757, and
    // 33757 * 8 = 270056. The rounding comes before the multiplication, so the result is a
    // multiple of 8.
    EXPECT_EQ(result.lengthMs, 270056);
}

TEST(FrameWalk, LengthFromTagIsKeptBitrateStillFromFrames) {
    const Walk result = walk(synth::stream(synth::mpeg1Layer3(128, 44100), 4321000), 0, 240000);
    EXPECT_EQ(result.lengthMs, 240000);
    EXPECT_EQ(result.bitrate, 128000);
}

TEST(FrameWalk, TinyFileHasNoFrames) {
    // Three bytes begin like a frame but cannot hold a header. The file is still accepted, and
    // with no bitrate found the length must stay 0 and not lead to a division by zero.
    const Walk result = walk("\xFF\xFB\x90");
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.bitrate, 0);
    EXPECT_EQ(result.lengthMs, 0);
}

TEST(FrameWalk, Refuses48000Hz) {
    const Walk result = walk(synth::frames(synth::mpeg1Layer3(128, 48000), 20), 0, 0, true);
    EXPECT_FALSE(result.accepted);
    // The refusal names the rate that was found, and it comes after the heading of the verbose
    // log.
    EXPECT_EQ(result.lines, (std::vector<std::string>{"      Parsing MP3 Headers",
                                                     "      ERROR: KX40 cannot play 48000 sample rate"}));
}

TEST(FrameWalk, SearchesOnByteByByteAndStopsAt10000) {
    // One 128 kbps frame starts at 9999 and is counted; the 320 kbps frame
    // after it starts past the window.
    const std::string file = synth::junk(9999) + synth::frame(synth::mpeg1Layer3(128, 44100)) +
                             synth::frames(synth::mpeg1Layer3(320, 44100), 3);
    const Walk result = walk(file);
    EXPECT_EQ(result.bitrate, 128000);
    // The length uses the whole file, junk included: 9999 + 417 + 3 * 1044 = 13548 bytes, 13548 /
    // 128 = 105, times 8 is 840 ms.
    EXPECT_EQ(result.lengthMs, static_cast<std::int32_t>(file.size() / 128 * 8));
}

TEST(FrameWalk, AverageOfMixedBitrates) {
    const std::string file = synth::frames(synth::mpeg1Layer3(128, 44100), 3) +
                             synth::frames(synth::mpeg1Layer3(64, 44100), 1) +
                             synth::stream(synth::mpeg1Layer3(32, 44100), 20000);
    // 3 x 128 + 64 + frames of 32 up to 10000 bytes: frames of 104 bytes from 1459 below 10000: 83.
    const Walk result = walk(file);
    // The 87 frames are 3 + 1 + 83. The average is taken per frame, and the sum is multiplied by
    // 1000 before the division: 3104 * 1000 / 87 = 35678.
    EXPECT_EQ(result.bitrate, (3 * 128 + 64 + 83 * 32) * 1000 / 87);
    // The length is worked out with whole kilobits, so the average is cut to 35 first; using
    // 35.678 would give another result.
    EXPECT_EQ(result.lengthMs, static_cast<std::int32_t>(file.size() / ((3 * 128 + 64 + 83 * 32) / 87) * 8));
}

// --- The length of encoder-marked files -------------------------------------

TEST(XingLength, VbrFileTakesFrameCountFromXingHeader) {
    const Frame first = synth::mpeg1Layer3(128, 44100);
    // Bit 0 of the flags says that a frame count is present. The header claims 1000 frames while
    // about 200 follow, so the expected length can come from the count alone.
    std::string file = synth::xingFrame(first, "Xing", 1000, 0x0F);
    for (int i = 0; i < 200; ++i)
        file += synth::frame(synth::mpeg1Layer3(i % 3 == 0 ? 320 : i % 3 == 1 ? 192 : 96, 44100));
    const Walk result = walk(file);
    // 1000 frames of 1152 samples at 44100 Hz.
    EXPECT_EQ(result.lengthMs, 26122);
}

TEST(XingLength, SameStreamWithoutXingIsEstimated) {
    std::string file = synth::frame(synth::mpeg1Layer3(128, 44100));
    for (int i = 0; i < 200; ++i)
        file += synth::frame(synth::mpeg1Layer3(i % 3 == 0 ? 320 : i % 3 == 1 ? 192 : 96, 44100));
    const Walk result = walk(file);
    EXPECT_NE(result.lengthMs, 26122);
    EXPECT_GT(result.lengthMs, 0);
    // This is the plain estimate from file size and average bitrate, the fallback when no frame
    // count is found.
    EXPECT_EQ(result.lengthMs, static_cast<std::int32_t>(file.size() / (result.bitrate / 1000) * 8));
}

// The Xing header follows the side information, whose size depends on version and mode: 32 bytes
// for MPEG-1 stereo, 17 for MPEG-1 mono and MPEG-2 stereo, 9 for MPEG-2 mono. The cases cover
// these places, both magic words and files without a usable count.
TEST(XingLength, PlacesAndFlags) {
    Frame mono = synth::mpeg1Layer3(128, 44100);
    mono.mode = Mode::Mono;
    Frame mpeg2 = makeFrame(Version::Mpeg2, 3, 64, 22050);
    Frame mpeg2Mono = mpeg2;
    mpeg2Mono.mode = Mode::Mono;
    Frame withCrc = synth::mpeg1Layer3(128, 44100);
    withCrc.crc = true;
    Frame layer2 = makeFrame(Version::Mpeg1, 2, 128, 44100);
    struct Case {
        Frame frame;
        const char* magic;
        std::uint32_t flags;
        std::int32_t lengthMs;   // for 500 frames; -1: the estimate stays
    };
    // 500 frames of 1152 samples at 44100 Hz last 13061 ms, and 576 samples at 22050 Hz take the
    // same time per frame. Flags 0x0E leave bit 0 clear, and "XinG" shows that the magic must
    // match in case.
    const Case cases[] = {
        {mono, "Xing", 1, 13061},
        {mpeg2, "Xing", 1, 13061},       // 576 samples at 22050 Hz
        {mpeg2Mono, "Info", 3, 13061},
        {withCrc, "Info", 1, 13061},     // the same place with a CRC
        {layer2, "Xing", 1, 13061},
        {synth::mpeg1Layer3(128, 44100), "Xing", 0x0E, -1},   // no frame count
        {synth::mpeg1Layer3(128, 44100), "XinG", 1, -1},
    };
    for (const Case& c : cases) {
        // About 30 real frames last under two seconds, far from the 13061 ms of the claimed 500,
        // so the two ways to a length cannot be confused.
        const std::string file = synth::xingFrame(c.frame, c.magic, 500, c.flags) + synth::frames(c.frame, 30);
        const Walk result = walk(file);
        const std::int32_t estimate = static_cast<std::int32_t>(file.size() / c.frame.bitrateKbps * 8);
        EXPECT_EQ(result.lengthMs, c.lengthMs < 0 ? estimate : c.lengthMs) << c.magic << " " << c.flags;
    }
}

}  // namespace
