// The room a dry run counts for an MP3 not made yet: never below the MP3 that
// ffmpeg then makes with the conversion's own arguments, and close above it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "platform/platform.h"
#include "scan/audio_conversion.h"
#include "scan/mp3_estimate.h"
#include "support/audio_sources.h"
#include "support/workspace.h"

namespace {

struct Source {
    const char* name;
    audio::Tags tags;
    double seconds;
    int sampleRate;
    int channels;
};

TEST(Mp3Estimate, NeverBelowTheMp3AndAtMostFivePerCentAbove) {
    if (audio::ffmpeg().empty()) GTEST_SKIP() << "the estimate is measured against the real ffmpeg";
    Workspace workspace;
    const Source sources[] = {
        {"a.flac", {"Night Drive", "Artist", "Album", "Rock", "3"}, 1.0, 44100, 2},
        {"b.ogg", {"Blue", "Miles", "Kind", "Jazz", "1"}, 1.5, 44100, 2},
        {"c.wav", {"Mono", "Solo", "", "", ""}, 1.0, 22050, 1},
        {"d.opus", {"Live", "Band", "", "", ""}, 2.0, 48000, 2},
        {"e.flac", {"\xC3\x9C" "ber \xE2\x80\x94 a long title that the tag holds in UTF-16", "Ren\xC3\xA9", "", "", ""},
         7.77, 32000, 2},
        {"f.wav", {"", "", "", "", ""}, 30.0, 44100, 2},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        const std::string path = workspace.path(source.name);
        ASSERT_TRUE(audio::makeTone(path, source.tags, source.seconds, source.sampleRate, source.channels));
        ASSERT_TRUE(sourceLengthFromHeader(path).has_value()) << "its header gives its length";
        for (const int kbps : kConversionBitrates) {
            SCOPED_TRACE(kbps);
            const std::string mp3 = workspace.path(std::string(source.name) + ".mp3");
            ASSERT_TRUE(audio::runToEnd(audio::ffmpeg(), conversionArguments(path, mp3, kbps)));
            unsigned long long made = 0;
            ASSERT_TRUE(platform::fileSize(mp3, made));
            const std::uint64_t estimate = estimatedMp3Bytes(path, "", conversionBitrate(kbps));
            EXPECT_GE(estimate, made);
            EXPECT_LE(static_cast<double>(estimate), static_cast<double>(made) * 1.05) << estimate << " for " << made;
        }
    }
}

// A kind whose header the program does not read is measured by ffprobe,
// where ffmpeg's package has it: still never below the MP3, and close above it.
TEST(Mp3Estimate, OtherKindsAreMeasuredByFfprobe) {
    const std::string ffprobe = platform::findProgram("ffprobe");
    if (audio::ffmpeg().empty() || ffprobe.empty()) GTEST_SKIP() << "measured against the real ffmpeg and ffprobe";
    Workspace workspace;
    std::filesystem::create_directory(settingsFolder());   // where the probe's answer is kept, as in a run
    const std::string path = workspace.path("a.m4a");
    ASSERT_TRUE(audio::makeTone(path, {"Song", "Artist", "Album", "Rock", "2"}, 20.0, 44100, 2));
    ASSERT_FALSE(sourceLengthFromHeader(path).has_value()) << "its length is ffprobe's to tell";
    for (const int kbps : kConversionBitrates) {
        SCOPED_TRACE(kbps);
        const std::string mp3 = workspace.path("a.m4a.mp3");
        ASSERT_TRUE(audio::runToEnd(audio::ffmpeg(), conversionArguments(path, mp3, kbps)));
        unsigned long long made = 0;
        ASSERT_TRUE(platform::fileSize(mp3, made));
        const std::uint64_t estimate = estimatedMp3Bytes(path, ffprobe, conversionBitrate(kbps));
        EXPECT_GE(estimate, made);
        EXPECT_LE(static_cast<double>(estimate), static_cast<double>(made) * 1.05) << estimate << " for " << made;
    }
}

// Without a length the estimate is the size at the lowest bitrate: never too little.
TEST(Mp3Estimate, WithoutALengthTheSizeAtTheLowestBitrate) {
    Workspace workspace;
    const std::string path = workspace.path("x.m4a");
    ASSERT_TRUE(platform::overwriteFile(path, std::string(1000, 'x')));
    EXPECT_FALSE(sourceLength(path, "").has_value());
    EXPECT_EQ(estimatedMp3Bytes(path, "", 256), 1000u * 256 / 8 + 64);
}

}  // namespace
