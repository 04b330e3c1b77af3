// The POSIX program killed while it converts: the conversions it finished
// are kept, the next run converts only the rest and leaves the drive a full
// run leaves; a SIGTERM ends the run as Abort does, with nothing left running.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "device/device_prep.h"
#include "formats/conversion_index.h"
#include "support/audio_sources.h"
#include "support/changing_library.h"
#include "support/workspace.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr int kSongs = 12;

pid_t startProgram() {
    const pid_t child = fork();
    if (child == 0) {
        // execv takes pointers to non-const char, so the arguments are writable arrays and not
        // literals.
        char program[] = SORVANEL_PROGRAM;
        char silent[] = "/s";
        char* argv[] = {program, silent, nullptr};
        execv(argv[0], argv);
        // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied
        // from the test process, which would otherwise run or be written twice.
        _exit(127);
    }
    return child;
}

// A normal exit gives its own status, a death by signal 128 plus the signal's number. A run that
// handles SIGTERM and exits with 1 is thus told apart from one the signal killed, which gives 128
// + 15 = 143.
int waitForExit(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Gives each test its own workspace with kSongs tagged FLAC files, settings that turn conversion
// on, and a drive that holds nothing but its description. The tests then run the real program and
// judge it by its exit status, the drive, the cache and the count of ffmpeg calls.
class ConversionKill : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(audio::ffmpeg().empty()) << "the conversion tests need ffmpeg (scripts/setup installs it)";
        fs::create_directories(workspace.path("music"));
        for (int song = 0; song < kSongs; ++song)
            ASSERT_TRUE(audio::makeTone(workspace.path("music/" + std::to_string(song) + ".flac"),
                                        {"Song " + std::to_string(song), "Artist", "Album", "Rock", "1"}));
        fs::create_directories(settingsFolder());
        writeFile(settingsFile("sorvsrce.txt"), workspace.path("music"));
        writeFile(settingsFile("sorvdest.txt"), workspace.path("drive"));
        writeFile(settingsFile("sorvoptn.txt"), "RECURSE=yes\nCONVERT=yes\n");
        makeDrive();
    }
    void makeDrive() {
        fs::remove_all(workspace.path("drive"));
        fs::create_directories(workspace.path("drive/usr"));
        writeFile(workspace.path("drive/usr/root.xml"), deviceDescription());
    }
    // ffmpeg through a wrapper that counts its calls; while the file "slow"
    // is there, each call waits longer than the one before.
    void wrapFfmpeg(const std::string& before) {
        // The exec replaces the wrapper's shell with the real ffmpeg, so the caller gets ffmpeg's
        // own exit status; the quoted "$@" keeps arguments with spaces whole.
        audio::wrapFfmpeg(workspace.path("bin"), calls, before + "\nexec '" + audio::ffmpeg() + "' \"$@\"",
                          savedPath.path());
    }
    std::string cache() const { return settingsFile("converted"); }
    // Counts the sources in the journal, 0 while there is no journal yet. It can be polled while
    // the program runs.
    std::size_t journaled() const {
        const std::string journal = joinName(cache(), kConversionJournalName);
        return fileExists(journal) ? parseConversionJournal(readFile(journal)).bySource.size() : 0;
    }

    // The initialiser of calls uses workspace, and members are initialised in the order they are
    // declared, so workspace has to come first.
    Workspace workspace;
    audio::SavedPath savedPath;
    const std::string calls = workspace.path("calls");
};

TEST_F(ConversionKill, AKillKeepsTheFinishedConversions) {
    const std::string slow = workspace.path("slow");
    writeFile(slow, "");
    // The shell divides whole numbers: up to 2 lines in the calls file give no wait, 3 give one
    // second, 12 give four. The first conversions end soon while later ones are still under way
    // when the kill comes.
    wrapFfmpeg("if [ -e '" + slow + "' ]; then sleep $(( $(wc -l < '" + calls + "') / 3 )); fi");
    const pid_t run = startProgram();
    ASSERT_GT(run, 0);
    constexpr std::size_t kEndedAtTheKill = 3;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Passing the deadline only ends the loop; the ASSERT_GE below then reports that too few
    // conversions were finished.
    while (journaled() < kEndedAtTheKill && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(run, SIGKILL);
    waitForExit(run);
    // A power cut leaves nothing running: neither are the conversions' groups.
    for (const int group : audio::ffmpegCallIds(calls)) kill(-group, SIGKILL);
    // Counted again after the run is reaped, since more conversions may have been journaled
    // between the last poll and the kill.
    const std::size_t ended = journaled();
    ASSERT_GE(ended, kEndedAtTheKill);
    const int callsBefore = audio::ffmpegCalls(calls);
    // Calls begun but not journaled: with 7 calls and 4 journaled, 3 were cut off and have to be
    // converted again.
    const int running = callsBefore - static_cast<int>(ended);
    // The wrapper looks for this file at each call, so the next runs convert without the waits.
    fs::remove(slow);

    EXPECT_EQ(waitForExit(startProgram()), 0);
    const int callsAfter = audio::ffmpegCalls(calls) - callsBefore;
    // With 4 conversions journaled, the second run may make 8 calls: a ninth would mean that a
    // finished one was not reused.
    EXPECT_EQ(callsAfter, kSongs - static_cast<int>(ended));
    EXPECT_LE(callsAfter, kSongs - static_cast<int>(kEndedAtTheKill) + running);
    // Taken now because the drive is built anew below for the comparison.
    const FileTree afterKill = runOutcome(workspace.path("drive"));
    std::vector<std::string> leftovers;
    for (const auto& [name, bytes] : filesBelow(cache()))
        if (name.find(".tmp") != std::string::npos || name.find(".err") != std::string::npos ||
            name == kConversionJournalName)
            leftovers.push_back(name);
    EXPECT_EQ(leftovers, Lines{});
    EXPECT_EQ(parseConversionIndex(readFile(joinName(cache(), kConversionIndexName)))->bySource.size(),
              static_cast<std::size_t>(kSongs));

    // The same from nothing: no cache, a fresh drive.
    fs::remove_all(cache());
    makeDrive();
    EXPECT_EQ(waitForExit(startProgram()), 0);
    // The calls file keeps growing over all three runs, so the counts of the first two are taken
    // off.
    EXPECT_EQ(audio::ffmpegCalls(calls) - callsBefore - callsAfter, kSongs);
    EXPECT_EQ(treeDifferences(afterKill, runOutcome(workspace.path("drive"))), Lines{});
}

// SIGTERM while ffmpeg and a child of it run: "Sync Aborted", exit 1, the
// drive as it was, and no process of the conversions' groups left.
TEST_F(ConversionKill, SigtermEndsTheRunAndEveryConversion) {
    // A complete run with the plain ffmpeg fills the cache and the drive first. Only the song
    // changed below then needs converting, which is why a single call is expected at the end.
    EXPECT_EQ(waitForExit(startProgram()), 0);
    const FileTree before = filesBelow(workspace.path("drive"));
    ASSERT_TRUE(audio::makeTone(workspace.path("music/0.flac"), {"Changed", "", "", "", ""}, 2.0));
    // The wrapper blocks in wait with a sleep as its child, so the conversion cannot end by itself
    // in time. Ending the shell alone would leave the sleep behind, which the check of the process
    // group would show.
    wrapFfmpeg("sleep 300 &\nwait");
    const pid_t run = startProgram();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (audio::ffmpegCalls(calls) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The call may be counted before the wrapper has started its sleep; the pause gives it time to
    // do so.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(run, SIGTERM);
    EXPECT_EQ(waitForExit(run), 1);
    const std::string log = readFile(settingsFile("sorv_log.txt"));
    EXPECT_NE(log.find("Sync Aborted"), std::string::npos) << log;
    EXPECT_TRUE(filesBelow(workspace.path("drive")) == before);
    const std::vector<int> groups = audio::ffmpegCallIds(calls);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FALSE(audio::processGroupLives(groups[0]));
    for (const auto& [name, bytes] : filesBelow(cache())) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

}  // namespace
