// The check of a converted file, on MP3s built byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "scan/mp3_check.h"
#include "support/scan_mp3_synth.h"

namespace {

Mp3Check check(const std::string& bytes, int kbps = 256) { return checkConvertedMp3(FileBytes(bytes), kbps); }

// The encoder's output shape has to pass: a leading tag is skipped, and a padded frame, one byte
// longer than its neighbour, must not throw the walk from frame to frame off.
TEST(ConvertedMp3Check, WholeFramesAtTheBitrateToTheEndAreTaken) {
    const synth::Frame frame = synth::mpeg1Layer3(256, 44100);
    synth::Frame padded = frame;
    padded.padding = true;
    const std::string tag = synth::id3v2({synth::textFrame("TIT2", "Title")});
    // An Info frame first, as the encoder writes it; frames with and without padding.
    const std::string mp3 = tag + synth::xingFrame(frame, "Info", 99) + synth::frames(frame, 50) +
                            synth::frames(padded, 49);
    const Mp3Check taken = check(mp3);
    EXPECT_TRUE(taken.playable) << taken.problem;
    // The Info frame counts towards the length: 1 + 50 + 49 = 100 frames of 1152 samples each,
    // which is 2612 ms after the integer division drops the rest.
    EXPECT_EQ(taken.lengthMs, 100 * 1152 * 1000 / 44100);
    EXPECT_TRUE(check(synth::frames(synth::mpeg1Layer3(128, 44100), 10), 128).playable);
}

TEST(ConvertedMp3Check, AnythingElseSaysWhatWasWrong) {
    const synth::Frame frame = synth::mpeg1Layer3(256, 44100);
    const std::string tag = synth::id3v2({synth::textFrame("TIT2", "Title")});
    const std::string good = synth::frames(frame, 10);
    const int frameBytes = synth::frameBytes(frame);
    synth::Frame mpeg2 = frame;
    mpeg2.version = synth::Version::Mpeg2;
    // These frames also miss the 256 kbps asked for, yet the expected problem names the version:
    // that is judged before the bitrate.
    mpeg2.bitrateKbps = 128;
    mpeg2.sampleRate = 22050;
    synth::Frame layer2 = frame;
    layer2.layer = 2;
    struct Case {
        std::string bytes;
        std::string problem;
    };
    // An unpadded frame here has 144 * 256000 / 44100 = 835 bytes, so whatever follows the ten
    // good ones is reported at byte 8350, and a last frame that lacks one byte at its own start, 9
    // * 835 = 7515. Positions count from the start of the file, tag included. Empty input and a
    // lone tag have no frame to point at, so their text carries no position.
    const Case cases[] = {
        {"", "no audio frame"},
        {tag, "no audio frame"},
        {std::string(5000, '\0'), "no MPEG audio frame at byte 0"},
        {tag + std::string(100, '\0') + good, "no MPEG audio frame at byte " + std::to_string(tag.size())},
        {good + "TAG" + std::string(125, ' '), "no MPEG audio frame at byte " + std::to_string(10 * frameBytes)},
        {good + synth::frames(synth::mpeg1Layer3(256, 48000), 2),
         "a frame at 48000 Hz at byte " + std::to_string(10 * frameBytes)},
        {synth::frames(synth::mpeg1Layer3(320, 44100), 3), "a frame at 320 kbps at byte 0"},
        {synth::frames(mpeg2, 3), "a frame that is not MPEG-1 Layer III at byte 0"},
        {synth::frames(layer2, 3), "a frame that is not MPEG-1 Layer III at byte 0"},
        {good.substr(0, good.size() - 1), "the last frame cut short at byte " + std::to_string(9 * frameBytes)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.problem);
        const Mp3Check refused = check(test.bytes);
        EXPECT_FALSE(refused.playable);
        EXPECT_EQ(refused.problem, test.problem);
    }
}

}  // namespace
