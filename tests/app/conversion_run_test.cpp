// Whole runs over a library of FLAC, Ogg, Opus, WAV and unplayable MP3 files
// with "Convert other audio files to MP3" on, with the real ffmpeg: the run
// leaves what the same library converted by hand with the README's command
// and synchronised as MP3 files leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/box_text.h"
#include "app/drive_commands.h"
#include "app/sync_driver.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "device/device_prep.h"
#include "formats/drive_manifest.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "scan/frame_header.h"
#include "support/audio_sources.h"
#include "support/changing_library.h"
#include "support/scan_mp3_synth.h"
#include "support/shell_fixture.h"
#include "support/shown_lines.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const char* const kConvertedExtensions[] = {".flac", ".ogg", ".opus", ".wav"};

// The command README.md gives for converting a file by hand, as its arguments.
std::vector<std::string> readmeCommand(const std::string& source, const std::string& output) {
    return {"-nostdin", "-hide_banner", "-loglevel", "error", "-protocol_whitelist", "file",
            "-i", "file:" + source, "-map", "0:a:0", "-map_metadata", "0:s:a:0", "-map_metadata", "0:g",
            "-c:a", "libmp3lame", "-b:a", "256k", "-ar", "44100", "-af", "aformat=channel_layouts=mono|stereo",
            "-id3v2_version", "3", "-write_id3v1", "0", "-f", "mp3", "-y", "file:" + output};
}

bool onPosix() { return platform::kPathSeparator == '/'; }

std::size_t syncsafeSize(const std::string& bytes) {
    std::size_t size = 0;
    for (const char c : bytes) size = size << 7 | (static_cast<unsigned char>(c) & 0x7F);
    return size;
}

std::string withMp3Extensions(std::string text) {
    for (const char* extension : kConvertedExtensions) {
        const std::string from(extension);
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 4))
            text.replace(at, from.size(), ".mp3");
    }
    return text;
}

class ConversionRun : public ShellTest {
protected:
    ConversionRun() : music((workspace.root() / "Music").string()) {
        makeDrive();
        fs::create_directories(music);
    }

    void SetUp() override {
        ASSERT_FALSE(audio::ffmpeg().empty()) << "the conversion tests need ffmpeg (scripts/setup installs it)";
    }

    void makeDrive() {
        fs::remove_all(drive);
        fs::create_directories(joinDestPath(drive, "usr"));
        writeFile(joinDestPath(drive, "usr\\root.xml"), deviceDescription());
    }

    std::string at(const std::string& relative) const { return joinName(music, platform::nativePath(relative)); }

    // One song to a folder: a folder's listing order could otherwise tell a
    // converted file from its hand-converted namesake.
    void makeLibrary() {
        for (const char* folder : {"Rock", "Jazz", "Live", "High", "Plain", "Mono"}) fs::create_directories(at(folder));
        ASSERT_TRUE(audio::makeTone(at("Rock\\a.flac"),
                                    {"Bj\xC3\xB6rk Song", "\xC3\x84rtist", "Album", "Rock", "3"}));
        ASSERT_TRUE(audio::makeTone(at("Jazz\\b.ogg"), {"Blue", "Miles", "Kind", "Jazz", "1"}, 1.5));
        ASSERT_TRUE(audio::makeTone(at("Live\\c.opus"), {}));   // its title comes from its name
        ASSERT_TRUE(audio::makeTone(at("High\\d.mp3"), {"High", "Sky", "Air", "Pop", "2"}, 1.0, 48000, 2,
                                    {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"}));
        writeFile(at("Plain\\e.mp3"),
                  synth::id3v2({synth::textFrame("TIT2", "Plain"), synth::textFrame("TPE1", "Ann")}) +
                      synth::frames(synth::mpeg1Layer3(128, 44100), 40));
        ASSERT_TRUE(audio::makeTone(at("Mono\\f.wav"), {"Mono", "Solo", "", "", ""}, 1.0, 22050, 1));
        writeFile(at("list.m3u8"), "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,Artist - a.mp3\r\nRock/a.flac\r\n"
                                   "Plain/e.mp3\r\nJazz\\b.ogg\r\nLive/c.opus\r\n");
    }

    // The same library converted by hand, in place, with the README's command.
    void convertLibraryByHand() {
        for (const char* source : {"Rock\\a.flac", "Jazz\\b.ogg", "Live\\c.opus", "Mono\\f.wav", "High\\d.mp3"}) {
            const std::string from = at(source);
            const std::string to = from.substr(0, from.rfind('.')) + ".hand";
            ASSERT_TRUE(audio::runToEnd(audio::ffmpeg(), readmeCommand(from, to))) << source;
            fs::remove(from);
            fs::rename(to, withMp3Extensions(from));
        }
        writeFile(at("list.m3u8"), withMp3Extensions(readFile(at("list.m3u8"))));
    }

    Lines run(bool convert, bool incremental = false) {
        setBoxText(IDC_SOURCE_FOLDERS, music);
        setBoxText(IDC_DESTINATION, drive);
        platform::setChecked(IDC_RECURSE, true);
        platform::setChecked(IDC_CONVERT, convert);
        platform::setChecked(IDC_INCREMENTAL, incremental);
        questions.clear();
        answers = {true, true};
        runSync();
        return logLines();
    }

    FileTree outcome() const {
        return runOutcome(drive);
    }

    // The dry run's exit status and its result lines.
    std::pair<int, Lines> dryRun(bool convert) {
        setBoxText(IDC_SOURCE_FOLDERS, music);
        setBoxText(IDC_DESTINATION, drive);
        platform::setChecked(IDC_RECURSE, true);
        platform::setChecked(IDC_CONVERT, convert);
        platform::setChecked(IDC_INCREMENTAL, false);
        const ShownLines shown;
        const int status = runDryRun();
        silentMode = false;
        return {status, shown.results};
    }

    void wrapFfmpeg(const std::string& body) {
        audio::wrapFfmpeg(workspace.path("bin"), workspace.path("calls"), body, realPath);
    }
    int ffmpegCalls() const { return audio::ffmpegCalls(workspace.path("calls")); }

    const std::string drive = "drive";   // relative: the songs under the workspace lie off it
    const std::string music;
    audio::SavedPath savedPath;
    const std::string realPath = savedPath.path();
};

bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The strongest check: converted by the program or by hand, the player gets
// the same bytes; the library files differ only in the sources' extensions.
TEST_F(ConversionRun, ConvertedLibraryIsTheLibraryConvertedByHand) {
    makeLibrary();
    const Lines log = run(true);
    EXPECT_EQ(log.back(), "Sync Complete");
    EXPECT_FALSE(contains(log, "      ERROR: KX40 cannot play 48000 sample rate"));
    EXPECT_TRUE(contains(log, "   Found Total of 6 music files"));
    for (const char* source : {"Rock\\a.flac", "Jazz\\b.ogg", "Live\\c.opus", "High\\d.mp3", "Mono\\f.wav"}) {
        const std::string path = at(source);
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.rfind("   Converting ", 0) == 0 && line.size() > path.size() &&
                   line.compare(line.size() - path.size(), path.size(), path) == 0;
        })) << source;
    }
    FileTree converted = outcome();
    for (const char* name : kLibraryFiles) converted[name] = withMp3Extensions(converted[name]);

    convertLibraryByHand();
    makeDrive();
    EXPECT_EQ(run(false).back(), "Sync Complete");
    const FileTree byHand = outcome();
    EXPECT_EQ(treeDifferences(converted, byHand), Lines{});
    EXPECT_TRUE(converted == byHand);
    // Six songs, each in the playlist's menu where the playlist names it.
    EXPECT_EQ(std::count_if(byHand.begin(), byHand.end(),
                            [](const auto& file) { return file.first.rfind("drive/usr/content/", 0) == 0; }),
              6);
}

// Off, a library with other audio files gives the bytes it gives without
// them, and one line says what was left: the files the option would convert,
// not a FIFO nor a name the library files cannot hold.
TEST_F(ConversionRun, OffLeavesOtherAudioAndSaysSo) {
    makeLibrary();
    if (onPosix()) {
        ASSERT_EQ(std::system(("mkfifo '" + at("Jazz\\pipe.flac") + "'").c_str()), 0);
        writeFile(at("Jazz\\x<y.flac"), "fLaC");
    }
    const Lines withOthers = run(false);
    const FileTree leftOut = outcome();
    for (const char* source : {"Rock\\a.flac", "Jazz\\b.ogg", "Live\\c.opus", "Mono\\f.wav"}) fs::remove(at(source));
    makeDrive();
    const Lines without = run(false);
    EXPECT_TRUE(outcome() == leftOut);
    Lines expected = without;
    const auto total = std::find(expected.begin(), expected.end(), "   Found Total of 2 music files");
    ASSERT_NE(total, expected.end());
    expected.insert(total + 1, "   Not copied: 4 audio files that are not MP3 (check 'Convert other audio files to "
                               "MP3' to copy them)");
    EXPECT_EQ(withOthers.size(), expected.size());
    for (std::size_t k = 0; k < std::min(withOthers.size(), expected.size()); ++k)
        if (expected[k].rfind("   Scanning ", 0) != 0) {
            EXPECT_EQ(withOthers[k], expected[k]);
        }
}

TEST_F(ConversionRun, WithoutFfmpegTheMp3FilesGoOnAndTheOthersAreCounted) {
    if (!onPosix()) GTEST_SKIP() << "the Windows program finds the ffmpeg beside it before PATH";
    makeLibrary();
    fs::create_directories(workspace.path("empty"));
    audio::setPath(workspace.path("empty"));
    const Lines log = run(true);
    EXPECT_TRUE(contains(log, "   ERROR: Converting needs ffmpeg, which was not found; 5 audio files were not converted"));
    EXPECT_EQ(log.back(), "Sync Complete, but 5 songs and 0 menu pages could not be written (see the log)");
    EXPECT_EQ(filesBelow(fs::path(drive) / "usr" / "content").size(), 1u);   // e.mp3
}

// The dry run converts nothing: it counts what a run would convert and the
// room the MP3s will take, and the run that follows copies what it said.
TEST_F(ConversionRun, TheDryRunConvertsNothing) {
    if (!onPosix()) GTEST_SKIP() << "the counting wrapper is a shell script";
    makeLibrary();
    wrapFfmpeg("exec '" + audio::ffmpeg() + "' \"$@\"");
    const auto [status, lines] = dryRun(true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ffmpegCalls(), 0);
    EXPECT_FALSE(fs::exists(settingsFile("converted")));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Convert: 5 audio files, 0 of them already converted");
    EXPECT_EQ(lines[1].rfind("Songs: keep 0, rename 0, copy 6 (", 0), 0u) << lines[1];
    EXPECT_EQ(lines.back(), "The run would complete");

    const Lines log = run(true);
    EXPECT_EQ(log.back(), "Sync Complete");
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("   Copying ", 0) == 0; }),
              6);
    const auto [again, converted] = dryRun(true);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(ffmpegCalls(), 5);   // the run's own
    EXPECT_EQ(converted[0], "Convert: 5 audio files, 5 of them already converted");
    EXPECT_EQ(converted[1].rfind("Songs: keep 0, rename 0, copy 6 (", 0), 0u) << converted[1];
}

// Songs the run will not write make its end line, and the dry run says it.
TEST_F(ConversionRun, TheDryRunTellsTheEndOfARunWithoutFfmpeg) {
    if (!onPosix()) GTEST_SKIP() << "the Windows program finds the ffmpeg beside it before PATH";
    makeLibrary();
    fs::create_directories(workspace.path("empty"));
    audio::setPath(workspace.path("empty"));
    const auto [status, lines] = dryRun(true);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines.back(), "The run would end: Sync Complete, but 5 songs and 0 menu pages could not be written");
    EXPECT_EQ(run(true).back(), "Sync Complete, but 5 songs and 0 menu pages could not be written (see the log)");
}

TEST_F(ConversionRun, FailedConversionIsCountedWithTheSongsNotWritten) {
    makeLibrary();
    writeFile(at("Rock\\broken.flac"), "fLaC and nothing else");
    // A FIFO is no file to convert: skipped as for an MP3, not counted.
    const std::string fifo = at("Jazz\\pipe.flac");
    if (onPosix()) {
        ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
    }
    const Lines log = run(true);
    const std::string failure = "      ERROR: Could not convert: " + at("Rock\\broken.flac") + " (ffmpeg ended with status ";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.compare(0, failure.size(), failure) == 0;
    }));
    if (onPosix()) {
        EXPECT_TRUE(contains(log, "      ERROR: Not a regular file, skipped: " + fifo));
    }
    EXPECT_EQ(log.back(), "Sync Complete, but 1 songs and 0 menu pages could not be written (see the log)");
}

// A second run converts nothing; an edited source is converted again; each
// incremental run leaves the drive a full run leaves.
TEST_F(ConversionRun, IncrementalRunsConvertOnlyWhatChanged) {
    if (!onPosix()) GTEST_SKIP() << "the counting wrapper is a shell script";
    makeLibrary();
    wrapFfmpeg("exec '" + audio::ffmpeg() + "' \"$@\"");
    EXPECT_EQ(run(true, true).back(), "Sync Complete");
    EXPECT_EQ(ffmpegCalls(), 5);
    const FileTree first = outcome();
    const Lines again = run(true, true);
    EXPECT_EQ(again.back(), "Sync Complete");
    EXPECT_EQ(ffmpegCalls(), 5);
    EXPECT_TRUE(contains(again, "   Kept 6 songs, renamed 0, copied 0, deleted 0"));
    EXPECT_TRUE(outcome() == first);

    audio::setPath(realPath);
    ASSERT_TRUE(audio::makeTone(at("Jazz\\b.ogg"), {"Blue Two", "Miles", "Kind", "Jazz", "1"}, 2.0));
    wrapFfmpeg("exec '" + audio::ffmpeg() + "' \"$@\"");
    const Lines edited = run(true, true);
    EXPECT_EQ(ffmpegCalls(), 6);
    EXPECT_TRUE(contains(edited, "   Converting 1 of 1: " + at("Jazz\\b.ogg")));
    EXPECT_TRUE(contains(edited, "   Kept 5 songs, renamed 0, copied 1, deleted 1"));
    const FileTree incremental = outcome();

    // A full run into a fresh drive, with the conversions taken from the cache.
    makeDrive();
    EXPECT_EQ(run(true, false).back(), "Sync Complete");
    EXPECT_EQ(ffmpegCalls(), 6);
    EXPECT_EQ(treeDifferences(incremental, outcome()), Lines{});
}

// The bitrate chosen in the list is the one the player gets; a change of it
// converts the converted songs again, and an incremental run then leaves
// what a full run at that bitrate leaves.
TEST_F(ConversionRun, TheChosenBitrateReachesThePlayer) {
    if (!onPosix()) GTEST_SKIP() << "the counting wrapper is a shell script";
    makeLibrary();
    wrapFfmpeg("exec '" + audio::ffmpeg() + "' \"$@\"");
    const auto bitrates = [this] {
        std::vector<int> found;
        for (const auto& [name, bytes] : filesBelow(fs::path(drive) / "usr" / "content")) {
            std::size_t start = 0;
            if (bytes.compare(0, 3, "ID3") == 0) start = 10 + syncsafeSize(bytes.substr(6, 4));
            FrameHeader frame;
            if (parseFrameHeader(std::string_view(bytes).substr(start), frame)) found.push_back(frame.bitrateKbps);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    platform::chooseListItem(IDC_CONVERT_KBPS, 0);
    EXPECT_EQ(run(true, true).back(), "Sync Complete");
    EXPECT_EQ(ffmpegCalls(), 5);
    EXPECT_EQ(bitrates(), (std::vector<int>{128, 128, 128, 128, 128, 128}));   // the plain MP3 is at 128 too
    EXPECT_EQ(run(true, true).back(), "Sync Complete");
    EXPECT_EQ(ffmpegCalls(), 5);

    platform::chooseListItem(IDC_CONVERT_KBPS, 3);
    EXPECT_EQ(run(true, true).back(), "Sync Complete");
    EXPECT_EQ(ffmpegCalls(), 10);
    EXPECT_EQ(bitrates(), (std::vector<int>{128, 320, 320, 320, 320, 320}));
    const FileTree incremental = outcome();
    makeDrive();
    EXPECT_EQ(run(true, false).back(), "Sync Complete");
    EXPECT_EQ(ffmpegCalls(), 10);
    EXPECT_EQ(treeDifferences(incremental, outcome()), Lines{});
}

// An index that cannot be written is a settings error of the run; the
// journal keeps the conversions for the next run, which converts nothing.
TEST_F(ConversionRun, AnIndexThatCannotBeWrittenIsCountedAndTheJournalKeepsItsSongs) {
    if (!onPosix()) GTEST_SKIP() << "the counting wrapper is a shell script";
    makeLibrary();
    wrapFfmpeg("exec '" + audio::ffmpeg() + "' \"$@\"");
    // Where the new index is written before its rename, a folder stands.
    fs::create_directories(fs::path(settingsFile("converted")) / "sorvconv.tmp");
    const Lines log = run(true);
    EXPECT_TRUE(contains(log, "   ERROR: Cannot write the conversion cache's index: " +
                                  joinName(settingsFile("converted"), "sorvconv.txt")));
    EXPECT_EQ(log.back(), "Sync Complete, with errors (see the log)");
    EXPECT_EQ(ffmpegCalls(), 5);
    const FileTree first = outcome();

    fs::remove(fs::path(settingsFile("converted")) / "sorvconv.tmp");
    EXPECT_EQ(run(true).back(), "Sync Complete");
    EXPECT_EQ(ffmpegCalls(), 5);
    EXPECT_TRUE(outcome() == first);
    EXPECT_FALSE(fs::exists(fs::path(settingsFile("converted")) / "sorvconv.jnl"));
}

TEST_F(ConversionRun, AbortDuringConversionLeavesTheDriveAsItWas) {
    if (!onPosix()) GTEST_SKIP() << "the waiting wrapper is a shell script";
    makeLibrary();
    EXPECT_EQ(run(true).back(), "Sync Complete");
    const FileTree before = filesBelow(drive);
    ASSERT_TRUE(audio::makeTone(at("Jazz\\b.ogg"), {"Changed", "", "", "", ""}, 2.0));
    wrapFfmpeg("for last; do :; done\nprintf partial > \"${last#file:}\"\nexec sleep 300");
    // Pressed as the conversions start: their lines are logged as they end.
    struct PressAbort final : ProgressDisplay {
        void showLine(std::string_view) override {}
        void showCopyProgress(const CopyProgress&) override {}
        void showConversionProgress(const ConversionProgress& progress) override {
            if (progress.filesDone == 0) platform::postMessage(platform::MessageKind::Command, IDC_SYNCHRONIZE);
        }
    } pressAbort;
    setProgressDisplay(&pressAbort);
    const Lines log = run(true);
    setProgressDisplay(nullptr);
    EXPECT_EQ(log.back(), "Sync Aborted");
    EXPECT_TRUE(filesBelow(drive) == before);
    for (const auto& [name, bytes] : filesBelow(settingsFile("converted")))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// SIGTERM and SIGHUP (a logout, a service stop, timeout) end a run as Ctrl+C
// and Abort do: "Sync Aborted", the drive as it was, no partial file, and
// nothing the conversions started left running.
TEST_F(ConversionRun, TerminatingSignalsEndARunAsAbortDoes) {
    if (!onPosix()) GTEST_SKIP() << "signals are POSIX's";
    makeLibrary();
    EXPECT_EQ(run(true).back(), "Sync Complete");
    const FileTree before = filesBelow(drive);
    for (const char* signal : {"TERM", "HUP", "INT"}) {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(audio::makeTone(at("Jazz\\b.ogg"), {signal, "", "", "", ""}, 2.0));
        fs::remove(workspace.path("calls"));
        // The signal comes to the program while its ffmpeg, and a child of it, runs.
        wrapFfmpeg(std::string("for last; do :; done\nprintf partial > \"${last#file:}\"\nsleep 300 &\n") +
                   "kill -" + signal + " $PPID\nwait");
        const Lines log = run(true);
        audio::setPath(realPath);
        EXPECT_EQ(log.back(), "Sync Aborted");
        EXPECT_TRUE(filesBelow(drive) == before);
        for (const auto& [name, bytes] : filesBelow(settingsFile("converted")))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        const std::vector<int> groups = audio::ffmpegCallIds(workspace.path("calls"));
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_FALSE(audio::processGroupLives(groups[0]));
    }
}

// A converted song whose source lies on the player's drive is copied all the
// same: the player cannot play the source.
TEST_F(ConversionRun, ConvertedSongOnThePlayersDriveIsCopied) {
    const std::string onDrive = joinDestPath(drive, "Music");
    fs::create_directories(onDrive);
    ASSERT_TRUE(audio::makeTone(joinName(onDrive, "g.flac"), {"On Drive", "", "", "", ""}));
    writeFile(joinName(onDrive, "h.mp3"), synth::frames(synth::mpeg1Layer3(128, 44100), 40));
    setBoxText(IDC_SOURCE_FOLDERS, onDrive);
    setBoxText(IDC_DESTINATION, drive);
    platform::setChecked(IDC_CONVERT, true);
    answers = {true, true};
    runSync();
    EXPECT_EQ(logLines().back(), "Sync Complete");
    std::vector<std::string> content;
    for (const auto& [name, bytes] : filesBelow(fs::path(drive) / "usr" / "content")) content.push_back(name);
    EXPECT_EQ(content.size(), 1u);   // the FLAC's MP3 only: the MP3 on the drive is played where it lies
    std::string pages;
    for (const auto& [name, bytes] : filesBelow(fs::path(drive) / "usr" / "db")) pages += bytes;
    EXPECT_NE(pages.find("h.mp3"), std::string::npos);
    EXPECT_EQ(pages.find("g.flac"), std::string::npos);
}

// The preview converts what the next run needs, as the run would, and its
// songs play the converted MP3s, not their sources.
TEST_F(ConversionRun, PreviewPlaysTheConvertedFiles) {
    makeLibrary();
    setBoxText(IDC_SOURCE_FOLDERS, music);
    setBoxText(IDC_DESTINATION, drive);
    platform::setChecked(IDC_RECURSE, true);
    platform::setChecked(IDC_CONVERT, true);
    const std::string index = writeMenuPreview(false).index;
    ASSERT_FALSE(index.empty());
    const std::string html = readFile(joinName(settingsFile("preview"), "menu0001.000.html"));
    int sources = 0;
    int converted = 0;
    const std::string attribute = " data-src=\"";
    for (std::size_t at = 0; (at = html.find(attribute, at)) != std::string::npos; ++at) {
        const std::size_t from = at + attribute.size();
        const std::string url = html.substr(from, html.find('"', from) - from);
        ++sources;
        if (url.find("/sorvanel_files/converted/") != std::string::npos) ++converted;
        for (const char* extension : kConvertedExtensions) EXPECT_EQ(url.find(extension), std::string::npos) << url;
    }
    EXPECT_EQ(sources, 6);
    EXPECT_EQ(converted, 5);  // the 48000 Hz MP3 too; the plain MP3 plays itself
    EXPECT_FALSE(fs::exists(joinDestPath(drive, "usr\\db")));
}

}  // namespace
