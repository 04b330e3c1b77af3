// Conversion to MP3 with the real ffmpeg: sources made in the test, the MP3s
// read back through the program's own tag reader and frame parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/run_flags.h"
#include "formats/conversion_index.h"
#include "platform/platform.h"
#include "scan/audio_conversion.h"
#include "scan/frame_header.h"
#include "scan/tag_reader.h"
#include "scan/text_cleaner.h"
#include "support/audio_sources.h"
#include "support/progress_capture.h"
#include "support/small_drive.h"
#include "support/wide_names.h"
#include "support/workspace.h"

namespace {

// Tells POSIX from Windows by the platform's path separator, at run time, so both branches compile
// everywhere. Tests that put a shell script in ffmpeg's place, or mount a file system, skip
// themselves where this is false.
bool onPosix() { return platform::kPathSeparator == '/'; }

// A wrapper's body: part of its output, then a child that waits far longer than any test.
const std::string kPartialThenSleep =
    "for last; do :; done\nprintf partial > \"${last#file:}\"\nsleep 300 &\nwait";

// An index's entries without the stamps a conversion gives its MP3.
std::vector<std::string> sourcesAndSettings(const std::string& indexText) {
    std::vector<std::string> entries;
    // An index that does not parse gives an empty list, so comparing it with a good index's
    // entries fails as an ordinary expectation.
    const std::optional<ConversionIndex> index = parseConversionIndex(indexText);
    if (!index) return entries;
    // Of the MP3's stamp only the size goes in: a song converted again gets a file of a new time,
    // but from the same source and settings it has the same size.
    for (const auto& [path, conversion] : index->bySource)
        entries.push_back(path + "|" + conversion.settings + "|" + conversion.outputName + "|" +
                          std::to_string(conversion.output.size));
    return entries;
}

// Each test gets its own workspace, with a Music folder for the sources it makes and a cache path
// handed to convertSources. The tests then judge a call by three things: the result it returns,
// the files left in the cache, and the log lines that progress caught.
class Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so without ffmpeg each test
        // fails here with this one message. The cache folder is not made here, only the folder
        // above it: convertSources has to create the cache itself.
        ASSERT_FALSE(audio::ffmpeg().empty()) << "the conversion tests need ffmpeg (scripts/setup installs it)";
        platform::createFolder(music);
        platform::createFolder(workspace.path("sorvanel_files"));
    }
    void TearDown() override {
        // The limit is not part of the fixture and would last beyond the test that shortens it to
        // 300 milliseconds. Put back here, it is restored even when an assertion leaves that test
        // early.
        setConversionTimeLimit(std::chrono::minutes(10));
    }

    // Takes the file's stamp at the moment of the call. A test that rewrites a source must build
    // its ConversionSource again, or convertSources is handed the old stamp. A file that is not
    // there fails the test, but the test goes on.
    ConversionSource source(const std::string& path) const {
        ConversionSource made{path, {}};
        EXPECT_TRUE(platform::fileStamp(path, made.stamp)) << path;
        return made;
    }
    // Makes a one-second tone in the Music folder and returns its path. Tests that count calls
    // make their tones before wrapFfmpeg, so that only conversions are counted.
    std::string tone(const std::string& name, const audio::Tags& tags = {}, int sampleRate = 44100,
                     int channels = 2, const std::vector<std::string>& encoding = {}) {
        const std::string path = joinName(music, name);
        EXPECT_TRUE(audio::makeTone(path, tags, 1.0, sampleRate, channels, encoding)) << name;
        return path;
    }
    // Sorted, because a folder listing promises no order; the lists it is compared with are sorted
    // the same way. Folders are left out.
    std::vector<std::string> cacheFiles() const {
        std::vector<platform::DirEntry> entries;
        platform::listFolder(joinName(cache, "*.*"), entries);
        std::vector<std::string> names;
        for (const platform::DirEntry& entry : entries)
            if (!entry.isFolder) names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The body is the shell text run in place of ffmpeg. The calls file belongs to the workspace,
    // so the count goes on over a second wrapping and never starts again within a test. The search
    // path handed on is the one from the test's start, not one that already leads to a wrapper.
    void wrapFfmpeg(const std::string& body) {
        audio::wrapFfmpeg(workspace.path("bin"), workspace.path("calls"), body, realPath);
    }
    int ffmpegCalls() const { return audio::ffmpegCalls(workspace.path("calls")); }

    // The order of these members matters, as they are initialised from top to bottom: realPath
    // reads savedPath, and music and cache are built from workspace.
    Workspace workspace;
    audio::SavedPath savedPath;
    const std::string realPath = savedPath.path();
    const std::string music = workspace.path("Music");
    const std::string cache = workspace.path("sorvanel_files\\converted");
    ProgressCapture progress;
};

// Two views of one MP3: what the program's tag reader makes of it, and the header of its first
// audio frame. When the file cannot be read, accepted stays false and the rest keeps its defaults.
struct Mp3Look {
    TrackRecord record;
    FrameHeader firstFrame;
    bool accepted = false;
};

Mp3Look lookAt(const std::string& mp3) {
    Mp3Look look;
    const std::optional<TrackReading> reading = readTrackFile(mp3, "song.mp3", 0, TrackOptions{});
    if (!reading) return look;
    look.accepted = reading->accepted;
    look.record = reading->record;
    const std::string bytes = readFile(mp3);
    std::size_t start = 0;
    if (bytes.compare(0, 3, "ID3") == 0 && bytes.size() > 10) {
        // An ID3v2 tag gives its length in four bytes of seven bits each, not counting its own
        // 10-byte header. Bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so the audio starts at 10 + 257
        // = 267.
        start = 10 + ((static_cast<std::size_t>(bytes[6] & 0x7F) << 21) | (static_cast<std::size_t>(bytes[7] & 0x7F) << 14) |
                      (static_cast<std::size_t>(bytes[8] & 0x7F) << 7) | static_cast<std::size_t>(bytes[9] & 0x7F));
    }
    // A tag that reaches to the end of the file or past it has no audio after it. The test keeps
    // substr from throwing and leaves firstFrame at its defaults, which the callers' expectations
    // then reject.
    if (start < bytes.size()) parseFrameHeader(std::string_view(bytes).substr(start), look.firstFrame);
    return look;
}

// Every kind is made into MPEG-1 Layer III at 256 kbps and 44100 Hz, mono or
// stereo as its source, with the source's tags in an ID3v2.3 tag; so is an
// MP3 at 48000 Hz, which the player cannot play. (ffmpeg makes no ".ape".)
TEST_F(Conversion, EachKindBecomesThePlayersMp3WithItsTags) {
    struct Kind {
        const char* name;
        int sampleRate;
        int channels;
        std::vector<std::string> encoding;
        // What the source can hold: an ADTS stream no tags, the AIFF that
        // ffmpeg writes a title only.
        enum Tagged { All, TitleOnly, None } tagged = All;
    };
    // Sample rates run from 22050 to 96000 Hz, so the sources are resampled both up and down to
    // 44100. The six-channel FLAC has no MP3 of its own shape; it has to come out as anything but
    // mono.
    const Kind kinds[] = {
        {"a.flac", 48000, 1, {}},  {"b.ogg", 44100, 2, {}},  {"c.oga", 22050, 2, {}},
        {"d.opus", 48000, 2, {}},  {"e.m4a", 44100, 1, {}},  {"f.aac", 32000, 2, {}, Kind::None},
        {"g.wav", 44100, 2, {}},   {"h.aif", 44100, 1, {}, Kind::TitleOnly},  {"i.AIFF", 96000, 2, {}, Kind::TitleOnly},
        {"j.wma", 44100, 2, {}},   {"k.wv", 44100, 2, {}},
        {"l.mp3", 48000, 2, {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"}},
        {"m.flac", 44100, 6, {}},
    };
    std::vector<ConversionSource> sources;
    for (const Kind& kind : kinds) {
        // The tags are given in UTF-8, while the texts expected further down are the same letters
        // in Windows-1252: \xC3\xB8 here is \xF8 there. The file name at the end of the title
        // shows up an MP3 that was paired with the wrong source.
        const audio::Tags tags{std::string("Bj\xC3\xB6rk S\xC3\xB8ng ") + kind.name, "\xC3\x86r\xC3\xB8 Band",
                               "\xC3\x85lbum", "Rock", "7"};
        sources.push_back(source(tone(kind.name, tags, kind.sampleRate, kind.channels, kind.encoding)));
    }
    // At each bitrate the list offers but 192, which lies between.
    for (const int kbps : {128, 320, 256}) {
        SCOPED_TRACE(kbps);
        // All three rounds share one cache. The bitrate checks below would fail in the second
        // round if an MP3 made at 128 kbps were taken from it for a request of 320.
        const ConvertedSongs converted = convertSources(sources, cache, true, kbps);
        EXPECT_TRUE(converted.failed.empty()) << ::testing::PrintToString(progress.lines());
        EXPECT_EQ(converted.failed.size(), 0u);
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            SCOPED_TRACE(kinds[k].name);
            const auto found = converted.mp3BySource.find(sources[k].path);
            ASSERT_NE(found, converted.mp3BySource.end());
            // The cached name comes from the source's path alone, without the bitrate, so each
            // round replaces the MP3 of the round before.
            EXPECT_EQ(found->second, joinName(cache, convertedFileName(sources[k].path)));
            const Mp3Look look = lookAt(found->second);
            ASSERT_TRUE(look.accepted);
            // The texts as the tag reader cleans those of any MP3 tag.
            if (kinds[k].tagged != Kind::None) {
                EXPECT_EQ(look.record.title, cleanedText(std::string("Bj\xF6rk S\xF8ng ") + kinds[k].name));
            }
            if (kinds[k].tagged == Kind::All) {
                EXPECT_EQ(look.record.artist, cleanedText("\xC6r\xF8 Band"));
                EXPECT_EQ(look.record.album, cleanedText("\xC5lbum"));
                EXPECT_EQ(look.record.genre, "Rock");
                EXPECT_EQ(look.record.trackNumber, 7);
            }
            // The record counts in bits per second and the frame header in kilobits: 256 here is
            // 256000 there.
            EXPECT_EQ(look.record.bitrate, kbps * 1000);
            EXPECT_EQ(look.firstFrame.version, MpegVersion::Mpeg1);
            EXPECT_EQ(look.firstFrame.layer, 3);
            EXPECT_EQ(look.firstFrame.bitrateKbps, kbps);
            EXPECT_EQ(look.firstFrame.sampleRate, 44100);
            EXPECT_EQ(look.firstFrame.mono, kinds[k].channels == 1);
            const std::string bytes = readFile(found->second);
            // The length is given so that four bytes are compared; the fourth is the tag's major
            // version, 3 for ID3v2.3.
            EXPECT_EQ(bytes.substr(0, 4), std::string("ID3\x03", 4));
            EXPECT_EQ(bytes.find("APIC"), std::string::npos);
            // An ID3v1 tag would be the last 128 bytes of the file and start with these three
            // letters.
            EXPECT_NE(bytes.substr(bytes.size() - 128, 3), "TAG");
        }
    }
    // After three rounds over 13 sources the cache holds 14 files, one MP3 for each source and the
    // index. Temporary files or MP3s left from another bitrate would make the list longer.
    std::vector<std::string> expectedFiles{std::string(kConversionIndexName)};
    for (const ConversionSource& made : sources) expectedFiles.push_back(convertedFileName(made.path));
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(cacheFiles(), expectedFiles);
}

// No name is read as an option, a protocol or by a shell.
TEST_F(Conversion, NamesOfEveryFormConvert) {
    // Each name has its own trap: a leading dash looks like an option, "concat:" like an ffmpeg
    // protocol, a percent sign like a pattern for numbered files, and "$(touch x)" would be run by
    // a shell.
    std::vector<std::string> names = {"with space.flac", "100%.ogg", "a&b;c.flac", "-dash.flac",
                                      "Bj\xC3\xB6rk.flac", "$(touch x).wav", "concat:x.flac"};
    // A Windows file name cannot hold a double quote, and a backslash separates folders there.
    if (onPosix()) names.insert(names.end(), {"quote\"d 'x'.flac", "back\\slash.flac", "http:x.flac"});
    std::vector<ConversionSource> sources;
    for (const std::string& name : names) sources.push_back(source(tone(name, {name, "", "", "", ""})));
    // A name the ANSI code page cannot hold is reached by its short name on Windows.
    const std::string bytes = readFile(sources.front().path);
    const widenames::Name russian{"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.flac", "??????.flac"};
    sources.push_back(source(widenames::makeFile(music, russian, bytes)));
    // The name is added for the count below: 7 names, 3 more on POSIX and this one make 11
    // conversions there, 8 on Windows.
    names.push_back(russian.utf8);
    const ConvertedSongs converted = convertSources(sources, cache, true);
    EXPECT_TRUE(converted.failed.empty());
    ASSERT_EQ(converted.mp3BySource.size(), names.size());
    for (const ConversionSource& made : sources) EXPECT_TRUE(lookAt(converted.mp3BySource.at(made.path)).accepted);
    // A shell that expanded the name "$(touch x).wav" would have left this file.
    EXPECT_FALSE(fileExists(workspace.path("x")));
}

TEST_F(Conversion, FailureIsLoggedCountedAndLeavesNoFile) {
    const std::string corrupt = joinName(music, "corrupt.flac");
    writeFile(corrupt, "fLaC this is no audio at all\n");
    const std::string good = tone("good.flac");
    // The corrupt source comes first, so the good one after it also shows that a failure does not
    // stop the rest.
    const ConvertedSongs converted = convertSources({source(corrupt), source(good)}, cache, true);
    EXPECT_EQ(converted.failed, std::vector<std::string>{corrupt});
    EXPECT_EQ(converted.mp3BySource.count(corrupt), 0u);
    EXPECT_EQ(converted.mp3BySource.count(good), 1u);
    EXPECT_EQ(converted.failed.size(), 1u);  // the songs the run counts as not written
    // With ffmpeg's own reason, from its error output.
    ASSERT_EQ(progress.lines().size(), 3u);
    const std::string failure = progress.lines()[1];
    const std::string start = "      ERROR: Could not convert: " + corrupt + " (ffmpeg ended with status ";
    EXPECT_EQ(failure.substr(0, start.size()), start) << failure;
    EXPECT_NE(failure.find(": Invalid data found when processing input)"), std::string::npos) << failure;
    // The index is written although one source failed, and the failed source leaves neither an MP3
    // nor a temporary file.
    std::vector<std::string> expectedFiles{std::string(kConversionIndexName), convertedFileName(good)};
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(cacheFiles(), expectedFiles);
}

TEST_F(Conversion, WithoutFfmpegNothingIsConvertedAndOneLineSaysSo) {
    if (!onPosix()) GTEST_SKIP() << "the Windows program finds the ffmpeg beside it before PATH";
    const std::string first = tone("a.flac");
    const std::string second = tone("b.ogg");
    platform::createFolder(workspace.path("empty"));
    // The tones are made above, while ffmpeg can still be found; from here on PATH names a folder
    // with nothing in it.
    audio::setPath(workspace.path("empty"));
    const ConvertedSongs converted = convertSources({source(first), source(second)}, cache, true);
    EXPECT_TRUE(converted.mp3BySource.empty());
    EXPECT_EQ(converted.failed, (std::vector<std::string>{first, second}));
    EXPECT_EQ(converted.failed.size(), 2u);  // the songs the run counts as not written
    // The one error line stands for both sources: neither gets a "Converting" line or an error of
    // its own, though both are in failed.
    EXPECT_EQ(progress.lines(), std::vector<std::string>{
                                    "   ERROR: Converting needs ffmpeg, which was not found; 2 audio files were not converted"});
}

// The log's lines, in the order the conversions start; one per source.
TEST_F(Conversion, EachConversionHasItsLine) {
    const std::string first = tone("a.flac");
    const std::string second = tone("b.flac");
    convertSources({source(first), source(second)}, cache, true);
    EXPECT_EQ(progress.lines(), (std::vector<std::string>{"   Converting 1 of 2: " + first,
                                                          "   Converting 2 of 2: " + second}));
}

TEST_F(Conversion, SecondRunConvertsNothingAndAnEditedSourceIsConvertedAgain) {
    if (!onPosix()) GTEST_SKIP() << "the counting wrapper is a shell script";
    const std::string first = tone("a.flac", {"One", "", "", "", ""});
    const std::string second = tone("b.ogg");
    const std::string third = tone("c.wav");
    // The body takes ffmpeg's full path before the wrapper goes on PATH. Looked up afterwards,
    // that name could be the wrapper itself, and the script would start itself without end.
    wrapFfmpeg("exec '" + audio::ffmpeg() + "' \"$@\"");
    const std::vector<ConversionSource> sources = {source(first), source(second), source(third)};
    const ConvertedSongs made = convertSources(sources, cache, true);
    EXPECT_EQ(ffmpegCalls(), 3);
    const std::string index = readFile(joinName(cache, kConversionIndexName));
    const std::string firstMp3 = readFile(made.mp3BySource.at(first));

    progress.clear();
    const ConvertedSongs again = convertSources(sources, cache, true);
    EXPECT_EQ(ffmpegCalls(), 3);
    EXPECT_TRUE(progress.lines().empty());
    EXPECT_EQ(again.mp3BySource, made.mp3BySource);
    // With nothing to convert, the index has to stay as it was, byte for byte.
    EXPECT_EQ(readFile(joinName(cache, kConversionIndexName)), index);

    // Back to the real ffmpeg first: the new tone must not count as a conversion, and the second
    // wrapper's body needs the real program's path again.
    audio::setPath(realPath);
    // Two seconds instead of one changes the file's size too, so the edit shows even if the clock
    // gives both versions the same time.
    ASSERT_TRUE(audio::makeTone(first, {"Two", "", "", "", ""}, 2.0));
    wrapFfmpeg("exec '" + audio::ffmpeg() + "' \"$@\"");
    progress.clear();
    const ConvertedSongs edited = convertSources({source(first), source(second), source(third)}, cache, true);
    EXPECT_EQ(ffmpegCalls(), 4);
    // The numbers in the line count the conversions to be made, not the sources handed over: one
    // of three here, so "1 of 1".
    EXPECT_EQ(progress.lines(), std::vector<std::string>{"   Converting 1 of 1: " + first});
    EXPECT_EQ(lookAt(edited.mp3BySource.at(first)).record.title, "Two");

    // A source that is gone takes its MP3 with it, when the run came to every source.
    convertSources({source(second), source(third)}, cache, false);
    EXPECT_TRUE(fileExists(edited.mp3BySource.at(first)));
    // Only the third argument differs from the call before. With true the list is whole, so a
    // source not on it is gone and its MP3 is removed; with false it may merely not have been
    // reached, and the MP3 stays.
    convertSources({source(second), source(third)}, cache, true);
    EXPECT_FALSE(fileExists(edited.mp3BySource.at(first)));
    EXPECT_EQ(ffmpegCalls(), 4);
}

// A damaged index, a damaged MP3 or an entry made otherwise is converted
// again; files of the cache's form that no entry names are removed, others kept.
TEST_F(Conversion, DamagedCacheIsNeverTrustedInPart) {
    if (!onPosix()) GTEST_SKIP() << "the counting wrapper is a shell script";
    const std::string first = tone("a.flac");
    const std::string second = tone("b.flac");
    wrapFfmpeg("exec '" + audio::ffmpeg() + "' \"$@\"");
    const std::vector<ConversionSource> sources = {source(first), source(second)};
    const ConvertedSongs made = convertSources(sources, cache, true);
    const std::string indexPath = joinName(cache, kConversionIndexName);
    const std::string index = readFile(indexPath);
    ASSERT_EQ(ffmpegCalls(), 2);

    std::string flipped = index;
    // One flipped bit leaves the length as it was, so the damage shows only in the contents. No
    // entry of such an index is used: both songs are converted again, and the calls go from 2 to
    // 4.
    flipped[flipped.size() / 2] ^= 0x01;
    writeFile(indexPath, flipped);
    progress.clear();
    convertSources(sources, cache, true);
    EXPECT_EQ(ffmpegCalls(), 4);
    EXPECT_EQ(sourcesAndSettings(readFile(indexPath)), sourcesAndSettings(index));
    ASSERT_FALSE(progress.lines().empty());
    EXPECT_EQ(progress.lines().front(), "   The conversion cache's index was damaged; its songs are converted again");
    EXPECT_EQ(std::count(progress.lines().begin(), progress.lines().end(), progress.lines().front()), 1);

    const std::string mp3 = readFile(made.mp3BySource.at(second));
    // Half an MP3 no longer has the size its entry gives. The index itself is whole, so just this
    // song is converted again, the fifth call.
    writeFile(made.mp3BySource.at(second), mp3.substr(0, mp3.size() / 2));
    convertSources(sources, cache, true);
    EXPECT_EQ(ffmpegCalls(), 5);
    EXPECT_EQ(readFile(made.mp3BySource.at(second)), mp3);

    // Of one length at one bitrate, two MP3s have one size: the time tells
    // one copied over the other.
    const std::string firstMp3 = readFile(made.mp3BySource.at(first));
    // Needed for the next step to prove anything: with different sizes, the size alone would give
    // the swapped file away.
    ASSERT_EQ(firstMp3.size(), mp3.size());
    writeFile(made.mp3BySource.at(second), firstMp3);
    convertSources(sources, cache, true);
    EXPECT_EQ(ffmpegCalls(), 6);
    EXPECT_EQ(readFile(made.mp3BySource.at(second)), mp3);

    ConversionIndex foreign = *parseConversionIndex(readFile(indexPath));
    // The index is written out again in good form, so it parses; just this entry's settings differ
    // from those now asked for. One more conversion follows, the seventh call.
    foreign.bySource.at(first).settings = "-b:a 128k";
    writeFile(indexPath, formatConversionIndex(foreign));
    // Names of 32 characters with .mp3 or .tmp have the form of the cache's own files, so these
    // two are removed. notes.txt does not have that form and must survive.
    const std::string stray = joinName(cache, std::string(32, 'a') + ".mp3");
    const std::string strayTemporary = joinName(cache, std::string(32, 'b') + ".tmp");
    const std::string usersOwn = joinName(cache, "notes.txt");
    for (const std::string& path : {stray, strayTemporary, usersOwn}) writeFile(path, "x");
    convertSources(sources, cache, true);
    EXPECT_EQ(ffmpegCalls(), 7);
    EXPECT_EQ(sourcesAndSettings(readFile(indexPath)), sourcesAndSettings(index));
    EXPECT_FALSE(fileExists(stray));
    EXPECT_FALSE(fileExists(strayTemporary));
    EXPECT_TRUE(fileExists(usersOwn));
}

// Abort ends the conversions under way without waiting for them, with
// whatever they started, and leaves none of their files behind; one that
// ended before is kept.
TEST_F(Conversion, AbortEndsRunningConversionsAndLeavesNoPartialFile) {
    if (!onPosix()) GTEST_SKIP() << "the waiting wrapper is a shell script";
    std::vector<ConversionSource> sources;
    for (const char* name : {"a.flac", "b.flac", "c.flac"}) sources.push_back(source(tone(name)));
    // The first converts; the others write part of their output, then wait
    // in a child far longer than any test.
    wrapFfmpeg("case \"$*\" in *a.flac*) exec '" + audio::ffmpeg() + "' \"$@\";; esac\n" + kPartialThenSleep);
    // The checks below expect one finished MP3 and three recorded calls: the first conversion is
    // done when the abort takes effect, and the other two have been started by then.
    progress.abortAtLineStarting("   Converting 1 of");
    const ConvertedSongs converted = convertSources(sources, cache, true);
    EXPECT_TRUE(abortRequested);
    EXPECT_EQ(converted.mp3BySource.size(), 1u);
    EXPECT_EQ(converted.mp3BySource.count(sources[0].path), 1u);
    std::vector<std::string> expectedFiles{std::string(kConversionIndexName), convertedFileName(sources[0].path)};
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(cacheFiles(), expectedFiles);
    // Conversions ended by an abort are not failures and do not count as songs that could not be
    // written.
    EXPECT_EQ(converted.failed.size(), 0u);
    ASSERT_EQ(audio::ffmpegCallIds(workspace.path("calls")).size(), 3u);
    // Each recorded id names a process group. The script's sleep runs in the background inside
    // that group, so ending just the shell would leave the group alive and fail here.
    for (const int group : audio::ffmpegCallIds(workspace.path("calls")))
        EXPECT_FALSE(audio::processGroupLives(group)) << group;
}

TEST_F(Conversion, ConversionPastTheTimeLimitFailsAndEndsItsWholeGroup) {
    if (!onPosix()) GTEST_SKIP() << "the waiting wrapper is a shell script";
    const std::string slow = tone("slow.flac");
    wrapFfmpeg(kPartialThenSleep);
    // Far below the script's sleep of 300 seconds, so the limit ends the conversion. The error
    // line below repeats the limit in milliseconds.
    setConversionTimeLimit(std::chrono::milliseconds(300));
    const ConvertedSongs converted = convertSources({source(slow)}, cache, true);
    EXPECT_EQ(converted.failed, std::vector<std::string>{slow});
    EXPECT_EQ(converted.failed.size(), 1u);  // the songs the run counts as not written
    EXPECT_EQ(progress.lines().back(), "      ERROR: Could not convert: " + slow + " (took longer than 300 milliseconds)");
    // The script had already written part of its output; that piece is gone, and the index remains
    // alone.
    EXPECT_EQ(cacheFiles(), std::vector<std::string>{std::string(kConversionIndexName)});
    const std::vector<int> groups = audio::ffmpegCallIds(workspace.path("calls"));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FALSE(audio::processGroupLives(groups[0]));
}

// A program that ended well leaves nothing of its group running either.
TEST_F(Conversion, WhatFfmpegLeftRunningEndsWithIt) {
    if (!onPosix()) GTEST_SKIP() << "the wrapper is a shell script";
    const std::string song = tone("a.flac");
    // The sleep starts before exec, so it belongs to the group that ffmpeg then runs in and would
    // outlive it by minutes. The conversion itself succeeds.
    wrapFfmpeg("sleep 300 &\nexec '" + audio::ffmpeg() + "' \"$@\"");
    const ConvertedSongs converted = convertSources({source(song)}, cache, true);
    EXPECT_TRUE(converted.failed.empty());
    const std::vector<int> groups = audio::ffmpegCallIds(workspace.path("calls"));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FALSE(audio::processGroupLives(groups[0]));
}

// Whatever ffmpeg writes is checked before it is used or cached: anything but
// whole MPEG-1 Layer III frames at 44100 Hz and the bitrate asked for, as long
// as the source, fails with what was wrong, and a later run tries again.
TEST_F(Conversion, OutputThatIsNoPlayableMp3Fails) {
    if (!onPosix()) GTEST_SKIP() << "the wrappers are shell scripts";
    // Taken once, before the loop below puts its first wrapper on PATH, so all the bodies run the
    // real program.
    const std::string real = "'" + audio::ffmpeg() + "'";
    // The real ffmpeg with one of its arguments replaced, or one put before "-y".
    const auto changed = [&real](const std::string& from, const std::string& to) {
        // Walks the arguments once, adding each, or its replacement, at the end, then shifts the n
        // old ones off; order and spaces survive. With "-y in out" and "-t 0.5 -y" for "-y", the
        // list grows from 3 to 8, and the shift by 3 leaves "-t 0.5 -y in out".
        return "n=$#\nfor a; do if [ \"$a\" = '" + from + "' ]; then set -- \"$@\" " + to +
               "; else set -- \"$@\" \"$a\"; fi; done\nshift $n\nexec " + real + " \"$@\"";
    };
    // The empty loop leaves the last argument, ffmpeg's output, in the variable, and the expansion
    // takes the "file:" prefix off to give a plain path.
    const std::string output = "for last; do :; done\nout=\"${last#file:}\"\n";
    // The line is compared at its start and its end. What lies between, such as a byte position or
    // the exact length, may differ from one ffmpeg to another.
    struct Case {
        const char* what;
        std::string body;
        std::string reason;   // the start of it
        std::string ending = ")";
    };
    // When their commands succeed, these scripts end with status 0, so the exit status tells
    // nothing and the fault has to be found in the MP3 itself.
    const Case cases[] = {
        {"random bytes", output + "head -c 300000 /dev/urandom > \"$out\"", "ffmpeg wrote no playable MP3: "},
        {"zeros", output + "head -c 1000000 /dev/zero > \"$out\"",
         "ffmpeg wrote no playable MP3: no MPEG audio frame at byte 0"},
        {"nothing", output + ": > \"$out\"", "ffmpeg wrote no playable MP3: no audio frame"},
        {"48000 Hz", changed("44100", "48000"), "ffmpeg wrote no playable MP3: a frame at 48000 Hz at byte "},
        {"another bitrate", changed("256k", "128k"), "ffmpeg wrote no playable MP3: a frame at 128 kbps at byte "},
        {"too short", changed("-y", "-t 0.5 -y"), "ffmpeg wrote no playable MP3: 0.",
         " s of audio from a source of 4.0 s)"},
        {"cut short", output + real + " \"$@\" && truncate -s -100 \"$out\"",
         "ffmpeg wrote no playable MP3: the last frame cut short at byte "},
        {"frames then junk", output + real + " \"$@\" && printf 'junk at the end' >> \"$out\"",
         "ffmpeg wrote no playable MP3: no MPEG audio frame at byte "},
    };
    const std::string song = joinName(music, "long.flac");
    // Four seconds, so that the half second made by the "too short" case is plainly less than the
    // source.
    ASSERT_TRUE(audio::makeTone(song, {}, 4.0));
    int calls = 0;
    for (const Case& kind : cases) {
        SCOPED_TRACE(kind.what);
        wrapFfmpeg(kind.body);
        progress.clear();
        const ConvertedSongs converted = convertSources({source(song)}, cache, true);
        // One more call each round, though the source never changes: a failed conversion leaves
        // nothing in the cache that a later run would take as done.
        EXPECT_EQ(ffmpegCalls(), ++calls);
        EXPECT_EQ(converted.failed, std::vector<std::string>{song});
        EXPECT_TRUE(converted.mp3BySource.empty());
        ASSERT_EQ(progress.lines().size(), 2u);
        const std::string start = "      ERROR: Could not convert: " + song + " (" + kind.reason;
        EXPECT_EQ(progress.lines()[1].substr(0, start.size()), start) << progress.lines()[1];
        const std::string& line = progress.lines()[1];
        // std::min keeps the subtraction from wrapping round when the line is shorter than the
        // ending; the whole line is then compared and shown.
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), kind.ending.size())), kind.ending) << line;
        EXPECT_EQ(cacheFiles(), std::vector<std::string>{std::string(kConversionIndexName)});
    }
}

// The reason is ffmpeg's last error line: its level left out, control bytes
// removed, cut at 200 bytes; a program without levels gives its last line.
TEST_F(Conversion, FailedFfmpegGivesItsLastErrorLine) {
    if (!onPosix()) GTEST_SKIP() << "the wrappers are shell scripts";
    const std::string song = tone("a.flac");
    // Longer than the 200 bytes a reason may have: the expected line holds 200 of the 300 letters,
    // followed by the closing bracket.
    const std::string longLine(300, 'x');
    struct Case {
        std::string body;
        std::string reason;
    };
    // The 4000 complaints come to well over 100 kB, more than a Linux pipe holds by default, so
    // error output read only after the end could block the program. Status 137 is 128 + 9, the
    // shell's way of giving a process killed by signal 9.
    const Case cases[] = {
        {"echo '[info] Input #0' >&2\nprintf '[error] bad\\001 thing\\r\\n' >&2\necho '[info] after' >&2\nexit 3",
         "ffmpeg ended with status 3: bad thing"},
        {"echo 'wrapper: no codec' >&2\nexit 1", "ffmpeg ended with status 1: wrapper: no codec"},
        {"echo '[flac @ 0x55d1] [error] frame sync lost' >&2\necho '[info] size=0kB' >&2\nexit 1",
         "ffmpeg ended with status 1: frame sync lost"},
        {"echo '[fatal] " + longLine + "' >&2\nexit 2", "ffmpeg ended with status 2: " + longLine.substr(0, 200)},
        {"exit 4", "ffmpeg ended with status 4"},
        // A damaged file has it complain of every frame: the last line counts.
        {"i=0; while [ $i -lt 4000 ]; do echo \"[mp3 @ 0x1] [error] bad frame $i\"; i=$((i+1)); done >&2\n"
         "echo '[fatal] the last word' >&2\nexit 1",
         "ffmpeg ended with status 1: the last word"},
        {"kill -9 $$", "ffmpeg ended with status 137"},
    };
    for (const Case& kind : cases) {
        SCOPED_TRACE(kind.reason);
        wrapFfmpeg(kind.body);
        progress.clear();
        convertSources({source(song)}, cache, true);
        EXPECT_EQ(progress.lines().back(), "      ERROR: Could not convert: " + song + " (" + kind.reason + ")");
        // A failure at whatever status leaves just the index in the cache.
        EXPECT_EQ(cacheFiles(), std::vector<std::string>{std::string(kConversionIndexName)});
    }
}

// However the conversions end, their lines come in the order of the sources.
TEST_F(Conversion, LinesComeInTheOrderOfTheSources) {
    if (!onPosix()) GTEST_SKIP() << "the wrapper is a shell script";
    std::vector<ConversionSource> sources;
    for (const char* name : {"a.flac", "b.flac", "c.flac", "d.flac"}) sources.push_back(source(tone(name)));
    // The first ends last, the third fails at once.
    wrapFfmpeg("case \"$*\" in *a.flac*) sleep 1;; *c.flac*) echo 'bad c' >&2; exit 1;; esac\nexec '" +
               audio::ffmpeg() + "' \"$@\"");
    // c.flac can fail while a.flac still sleeps for its second. Its error must wait until the
    // lines of the first two are out, and then stand directly under its own "Converting" line,
    // before the fourth.
    convertSources(sources, cache, true);
    EXPECT_EQ(progress.lines(), (std::vector<std::string>{
                                    "   Converting 1 of 4: " + sources[0].path,
                                    "   Converting 2 of 4: " + sources[1].path,
                                    "   Converting 3 of 4: " + sources[2].path,
                                    "      ERROR: Could not convert: " + sources[2].path +
                                        " (ffmpeg ended with status 1: bad c)",
                                    "   Converting 4 of 4: " + sources[3].path,
                                }));
}

// A cache that cannot be written converts nothing it could not keep, and says why.
TEST_F(Conversion, ACacheThatCannotBeWrittenIsTheReason) {
    if (!onPosix()) GTEST_SKIP() << "a read-only file system is mounted";
    // The folder has to exist before a file system can be mounted on it.
    platform::createFolder(cache);
    SmallDrive readOnly(cache, 256);
    if (!readOnly.ready()) GTEST_SKIP() << "no file system can be mounted here";
    // A read-only mount also stops root, who could write past a folder's permission bits. It is
    // remounted only now because the small drive has to be set up writable.
    ASSERT_EQ(std::system(("mount -o remount,ro '" + cache + "'").c_str()), 0);
    const std::string song = tone("a.flac");
    const ConvertedSongs converted = convertSources({source(song)}, cache, true);
    EXPECT_EQ(converted.failed, std::vector<std::string>{song});
    // The failed song and the unwritten index are told apart: the song is in failed, the index has
    // this flag and an error line of its own.
    EXPECT_TRUE(converted.cacheNotWritten);
    EXPECT_EQ(progress.lines(), (std::vector<std::string>{
                                    "   Converting 1 of 1: " + song,
                                    "      ERROR: Could not convert: " + song +
                                        " (cannot write the conversion cache: Read-only file system)",
                                    "   ERROR: Cannot write the conversion cache's index: " +
                                        joinName(cache, kConversionIndexName),
                                }));
}

// The bitrate chosen is the one made and checked; a change of it converts
// again, and an unchanged run converts nothing.
TEST_F(Conversion, TheChosenBitrateIsMadeAndAChangeConvertsAgain) {
    if (!onPosix()) GTEST_SKIP() << "the counting wrapper is a shell script";
    const std::vector<ConversionSource> sources = {source(tone("a.flac")), source(tone("b.ogg", {}, 48000, 1))};
    wrapFfmpeg("exec '" + audio::ffmpeg() + "' \"$@\"");
    int calls = 0;
    int previous = 0;
    // 320 stands twice in a row to show the unchanged run. With two sources the calls go 2, 4, 4,
    // 6, 8.
    for (const int kbps : {128, 320, 320, 256, 192}) {
        SCOPED_TRACE(kbps);
        const ConvertedSongs converted = convertSources(sources, cache, true, kbps);
        // previous starts at 0, which is no bitrate in the list, so the first round counts as a
        // change and its two conversions are expected.
        if (kbps != previous) calls += 2;
        previous = kbps;
        EXPECT_EQ(ffmpegCalls(), calls);
        ASSERT_TRUE(converted.failed.empty());
        for (const ConversionSource& made : sources) {
            // The file is read again in each round, also the one that converts nothing, so an MP3
            // taken from the cache is held to the same bitrate.
            const Mp3Look look = lookAt(converted.mp3BySource.at(made.path));
            EXPECT_EQ(look.record.bitrate, kbps * 1000);
            EXPECT_EQ(look.firstFrame.bitrateKbps, kbps);
            EXPECT_EQ(look.firstFrame.sampleRate, 44100);
        }
    }
}

}  // namespace
