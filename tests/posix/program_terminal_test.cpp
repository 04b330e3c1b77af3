// The shipped POSIX program seen from outside: what it writes on a terminal
// (a pseudo-terminal here), what it writes on a pipe, and its arguments.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "device/device_prep.h"
#include "app/main_window.h"
#include "base/paths.h"
#include "app/terminal_progress.h"
#include "app/version.h"
#include "support/scan_mp3_synth.h"
#include "support/small_drive.h"
#include "support/workspace.h"

namespace {

namespace fs = std::filesystem;

struct Finished {
    std::string output;  // standard output and standard error as they arrived
    int exitStatus = -1;
};

std::vector<char*> argumentVector(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

std::string readUntilClosed(int descriptor) {
    std::string output;
    char block[4096];
    for (;;) {
        const ssize_t got = read(descriptor, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // a pseudo-terminal ends with EIO once the program has gone
        output.append(block, static_cast<std::size_t>(got));
    }
    close(descriptor);
    return output;
}

int waitForExit(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program in the working directory with standard output and error on
// a terminal of the given width. The terminal passes the bytes through as
// written (no "\n" made into "\r\n").
Finished runOnTerminal(std::vector<std::string> arguments, unsigned short columns) {
    arguments.insert(arguments.begin(), SORVANEL_PROGRAM);
    std::vector<char*> argv = argumentVector(arguments);
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0) return {};
    if (child == 0) {
        termios modes{};
        if (tcgetattr(STDOUT_FILENO, &modes) == 0) {
            modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    Finished finished;
    finished.output = readUntilClosed(terminal);
    finished.exitStatus = waitForExit(child);
    return finished;
}

// Runs the program with standard output and error on one pipe, as cron does.
Finished runOnPipe(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), SORVANEL_PROGRAM);
    std::vector<char*> argv = argumentVector(arguments);
    int ends[2];
    if (pipe(ends) != 0) return {};
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        close(ends[0]);
        close(ends[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ends[1]);
    Finished finished;
    finished.output = readUntilClosed(ends[0]);
    finished.exitStatus = waitForExit(child);
    return finished;
}

// What stays on a terminal's screen after the bytes: a carriage return goes
// back to the start of the row, a line feed opens the next one. widest gets
// the most columns any row was written to.
std::vector<std::string> screenRows(const std::string& output, std::size_t& widest) {
    std::vector<std::string> rows(1);
    std::size_t column = 0;
    widest = 0;
    for (const char c : output) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.emplace_back();
            column = 0;
        } else {
            std::string& row = rows.back();
            if (column < row.size()) row[column] = c;
            else row += c;
            widest = std::max(widest, ++column);
        }
    }
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

std::string song(int sampleRate) {
    return synth::id3v2({synth::textFrame("TIT2", "Title"), synth::textFrame("TPE1", "Artist")}) +
           synth::frames(synth::mpeg1Layer3(128, sampleRate), 30);
}

// A library of two songs and one the player cannot play, a player's drive,
// and the settings for an unattended run.
class ProgramOutput : public ::testing::Test {
protected:
    ProgramOutput() {
        fs::create_directories(workspace.path("music"));
        fs::create_directories(workspace.path("drive/usr"));
        fs::create_directories(workspace.path("sorvanel_files"));
        writeFile(workspace.path("drive/usr/root.xml"), deviceDescription());
        for (const char* name : {"a.mp3", "b.mp3"}) {
            writeFile(workspace.path("music/") + name, song(44100));
            songBytes += song(44100).size();
        }
        writeFile(workspace.path("music/c.mp3"), song(48000));
        writeFile(settingsFile("sorvsrce.txt"), workspace.path("music"));
        // An editor ends the file with a line end.
        writeFile(settingsFile("sorvdest.txt"), workspace.path("drive") + "\n");
        writeFile(settingsFile("sorvoptn.txt"), "RECURSE=yes\n");
    }
    std::string log() const { return readFile(settingsFile("sorv_log.txt")); }

    Workspace workspace;
    std::uint64_t songBytes = 0;
};

const char* const kRunLines[] = {
    "Sync Started...",
    "Scanning for music files...",
    "Building Menu Tree...",
    "Deleting Existing Menu Files...",
    "Writing New Menu Files...",
    "Deleting Existing Music Files...",
    "Copying External Music Files...",
};

TEST_F(ProgramOutput, OnAPipeARunThatEndsWellWritesNothing) {
    fs::remove(workspace.path("music/c.mp3"));
    const Finished run = runOnPipe({"/s"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(log().find("\r\nSync Complete\r\n"), std::string::npos);
    const auto contentFiles = fs::directory_iterator(workspace.path("drive/usr/content"));
    EXPECT_EQ(std::distance(fs::begin(contentFiles), fs::end(contentFiles)), 2);
}

// A fill that leaves songs off did what the user chose: from cron it prints
// nothing and exits 0; its end line is in the log.
TEST_F(ProgramOutput, OnAPipeAFillThatLeftSongsOffWritesNothing) {
    fs::remove(workspace.path("music/c.mp3"));
    SmallDrive small(workspace.path("drive"), 256);
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    fs::create_directories(workspace.path("drive/usr"));
    writeFile(workspace.path("drive/usr/root.xml"), deviceDescription());
    writeFile(workspace.path("music/big.mp3"), synth::stream(synth::mpeg1Layer3(128, 44100), 600 * 1024));
    writeFile(settingsFile("sorvoptn.txt"), "RECURSE=yes\nFILL=yes\n");
    const Finished run = runOnPipe({"/s"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(log().find("\r\nSync Complete; 1 songs did not fit and were left off (see the log)\r\n"),
              std::string::npos) << log();
    const auto contentFiles = fs::directory_iterator(workspace.path("drive/usr/content"));
    EXPECT_EQ(std::distance(fs::begin(contentFiles), fs::end(contentFiles)), 2);   // a.mp3 and b.mp3
}

// The lines of the log that cron must hear of: its ERROR lines and its last
// line, each with a line feed, in the log's order.
std::string errorAndLastLines(const std::string& log) {
    std::string told;
    std::string lastLine;
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = log.find("\r\n", at);
        lastLine = log.substr(at, end - at);
        if (lastLine.find("ERROR:") != std::string::npos) told += lastLine + "\n";
        at = end == std::string::npos ? log.size() : end + 2;
    }
    return told + lastLine + "\n";
}

TEST_F(ProgramOutput, OnAPipeEveryErrorLineAndALastLineOtherThanCompleteAreTold) {
    // A folder where each record's content file belongs: no song can be copied.
    for (const char* name : {"00000000.trm", "00000001.trm", "00000002.trm"}) {
        fs::create_directories(workspace.path("drive/usr/content/") + name);
        writeFile(workspace.path("drive/usr/content/") + name + "/in the way", "");
    }
    const Finished failedCopy = runOnPipe({"/s"});
    EXPECT_EQ(failedCopy.exitStatus, 1);
    EXPECT_EQ(failedCopy.output, errorAndLastLines(log()));
    EXPECT_EQ(failedCopy.output.rfind("      ERROR: KX40 cannot play 48000 sample rate\n      ERROR: Could not copy: ", 0),
              0u) << failedCopy.output;
    EXPECT_NE(failedCopy.output.find(
                  "\nSync Complete, but 2 songs and 0 menu pages could not be written (see the log)\n"),
              std::string::npos) << failedCopy.output;

    SmallDrive small(workspace.path("drive"), 256);
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    fs::create_directories(workspace.path("drive/usr"));
    writeFile(workspace.path("drive/usr/root.xml"), deviceDescription());
    writeFile(workspace.path("music/big.mp3"), synth::stream(synth::mpeg1Layer3(128, 44100), 600 * 1024));
    const Finished withoutRoom = runOnPipe({"/s"});
    EXPECT_EQ(withoutRoom.exitStatus, 1);
    EXPECT_EQ(withoutRoom.output, errorAndLastLines(log()));
    EXPECT_EQ(withoutRoom.output,
              "      ERROR: KX40 cannot play 48000 sample rate\n"
              "   ERROR: Not enough room on the player's drive: 1 MB needed, 0 MB free\n"
              "Sync Failed\n");
}

TEST_F(ProgramOutput, OnATerminalOneRowRewritesItselfAndTheCopyIsABar) {
    const Finished quiet = runOnPipe({"/s"});
    ASSERT_EQ(quiet.exitStatus, 0);
    const std::string quietLog = log();

    const Finished run = runOnTerminal({"/s"}, 80);
    EXPECT_EQ(run.exitStatus, 0);
    // The terminal only watches: the log is byte for byte that of the quiet run.
    EXPECT_EQ(log(), quietLog);

    // Every step shows on the one row, in order, each written over the last.
    std::size_t at = 0;
    for (const char* line : kRunLines) {
        at = run.output.find(std::string("\r") + line, at);
        EXPECT_NE(at, std::string::npos) << line;
        if (at == std::string::npos) break;
    }

    std::size_t widest = 0;
    const std::vector<std::string> rows = screenRows(run.output, widest);
    ASSERT_EQ(rows.size(), 3u) << run.output;
    // The error stays on screen, and so do the copy's last bar and the run's end.
    EXPECT_EQ(rows[0], "      ERROR: KX40 cannot play 48000 sample rate");
    const std::string bar = copyProgressText({2, 2, songBytes, songBytes}, 0);
    const std::string barStart = bar.substr(0, bar.find("--.- MB/s"));
    EXPECT_EQ(rows[1].substr(0, barStart.size()), barStart);
    const std::string barEnd = "/s, 0:00 left";
    EXPECT_TRUE(rows[1].size() > barEnd.size() && rows[1].compare(rows[1].size() - barEnd.size(), barEnd.size(), barEnd) == 0)
        << rows[1];
    EXPECT_EQ(rows[2], "Sync Complete");
    EXPECT_LE(widest, 79u);  // no row wrapped
    EXPECT_EQ(run.output.back(), '\n');
}

// With conversion on, the song the player cannot play is resampled by ffmpeg:
// its conversion shows as a bar of its own, whose last form stays on screen.
TEST_F(ProgramOutput, OnATerminalTheConversionsAreABar) {
    writeFile(settingsFile("sorvoptn.txt"), "RECURSE=yes\nCONVERT=yes\n");
    const Finished run = runOnTerminal({"/s"}, 80);
    EXPECT_EQ(run.exitStatus, 0);
    std::size_t widest = 0;
    const std::vector<std::string> rows = screenRows(run.output, widest);
    ASSERT_EQ(rows.size(), 3u) << run.output;
    EXPECT_EQ(rows[0].rfind("Converting [##########] 1/1 files, ", 0), 0u) << rows[0];
    EXPECT_EQ(rows[0].substr(rows[0].size() - 9), "0:00 left") << rows[0];
    EXPECT_EQ(rows[1].rfind("Copying [##########] 3/3 songs", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2], "Sync Complete");
}

TEST_F(ProgramOutput, ANarrowTerminalGetsRowsCutToItsWidth) {
    const Finished run = runOnTerminal({"/s"}, 40);
    EXPECT_EQ(run.exitStatus, 0);
    std::size_t widest = 0;
    const std::vector<std::string> rows = screenRows(run.output, widest);
    ASSERT_EQ(rows.size(), 3u) << run.output;
    // A kept error line is written whole and wraps; the rows that rewrite themselves are cut.
    EXPECT_EQ(rows[0], "      ERROR: KX40 cannot play 48000 sample rate");
    EXPECT_EQ(rows[1], copyProgressText({2, 2, songBytes, songBytes}, 0).substr(0, 39));
    EXPECT_EQ(rows[2], "Sync Complete");
}

// The player numbers 32768 songs, and the walk meets the sources in the order
// of their lines: the songs of the last source come after the others' 32768
// and stay off the player. A run from cron must hear of them.
TEST_F(ProgramOutput, SongsPastTheLibraryLimitAreCountedInTheLastLineAndTheExitStatus) {
    // Frames the player cannot play: read and numbered, but no song to copy.
    // One folder of them named by 24 source lines is walked 24 times, its
    // files numbered anew each time: the limit at a 24th of the files.
    const std::string filler = synth::frames(synth::mpeg1Layer3(128, 48000), 2);
    constexpr int kFillerLines = 24;
    constexpr int kFillers = 1365;
    constexpr int kMusicFillers = 32768 - 3 - kFillerLines * kFillers;   // a.mp3, b.mp3, c.mp3 are music's too
    fs::create_directories(workspace.path("fillers"));
    for (int k = 0; k < kFillers; ++k) writeFile(workspace.path("fillers/" + std::to_string(k) + ".mp3"), filler);
    for (int k = 0; k < kMusicFillers; ++k) writeFile(workspace.path("music/filler " + std::to_string(k) + ".mp3"), filler);
    fs::create_directories(workspace.path("later/Live"));
    for (const char* name : {"later/d.mp3", "later/e.mp3", "later/Live/f.mp3"})
        writeFile(workspace.path(name), song(44100));
    std::string sources = workspace.path("music");
    for (int k = 0; k < kFillerLines; ++k) sources += "\n" + workspace.path("fillers");
    writeFile(settingsFile("sorvsrce.txt"), sources + "\n" + workspace.path("later"));

    const Finished run = runOnPipe({"/s"});
    EXPECT_EQ(run.exitStatus, 1);
    const std::string text = log();
    const std::string ending = "Sync Complete, but 3 songs and 0 menu pages could not be written (see the log)\r\n";
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    const std::string full = "      ERROR: Library is full (32768 music files); later music files are not read\r\n";
    const std::size_t fullAt = text.find(full);
    EXPECT_NE(fullAt, std::string::npos);
    EXPECT_EQ(text.find(full, fullAt + 1), std::string::npos);
    EXPECT_NE(text.find("\r\n   Found Total of 32771 music files\r\n"), std::string::npos);
    // The songs past the limit were counted, never read.
    EXPECT_NE(text.find("\r\n      Scanning 32768: "), std::string::npos);
    EXPECT_EQ(text.find("\r\n      Scanning 32769: "), std::string::npos);
    const auto contentFiles = fs::directory_iterator(workspace.path("drive/usr/content"));
    EXPECT_EQ(std::distance(fs::begin(contentFiles), fs::end(contentFiles)), 2);   // a.mp3 and b.mp3
}

// The commands that change nothing on the drive, as cron runs them: what
// they print on standard output and their exit statuses.
TEST_F(ProgramOutput, DryRunAndCheckPrintTheirLinesAndExitAsTheySay) {
    const Finished dryRun = runOnPipe({"--dry-run"});
    EXPECT_EQ(dryRun.exitStatus, 0);
    EXPECT_NE(dryRun.output.find("Songs: keep 0, rename 0, copy 2 (1 MB), delete 0\n"
                                 "Menu pages: keep 0, write "), std::string::npos) << dryRun.output;
    EXPECT_NE(dryRun.output.find("\nThe run would complete\n"), std::string::npos) << dryRun.output;
    EXPECT_FALSE(fs::exists(workspace.path("drive/usr/db")));

    const Finished unchecked = runOnPipe({"--check"});
    EXPECT_EQ(unchecked.exitStatus, 1);
    EXPECT_NE(unchecked.output.find("ERROR: " + workspace.path("drive/usr/db/0.000") +
                                    ": missing, the player has no root menu\n"
                                    "Checked 0 menu pages and 0 songs: 1 problems\n"),
              std::string::npos) << unchecked.output;

    // Each problem once, under 2>&1 as in cron's mail.
    const std::string problem = "ERROR: " + workspace.path("drive/usr/db/0.000");
    EXPECT_EQ(unchecked.output.find(problem, unchecked.output.find(problem) + 1), std::string::npos) << unchecked.output;

    ASSERT_EQ(runOnPipe({"/s"}).exitStatus, 0);
    const std::string lastRunLog = log();
    const Finished checked = runOnPipe({"--check"});
    EXPECT_EQ(checked.exitStatus, 0);
    EXPECT_NE(checked.output.find(" menu pages and 2 songs: 0 problems\n"), std::string::npos) << checked.output;
    // The commands beside the runs leave the last run's log as it was.
    for (const char* command : {"--dry-run", "--preview", "--preview-drive"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(runOnPipe({command}).exitStatus, 0);
        EXPECT_EQ(log(), lastRunLog);
    }

    writeFile(settingsFile("sorvdest.txt"), workspace.path("unplugged"));
    EXPECT_EQ(runOnPipe({"--check"}).exitStatus, 2);
    const Finished stopped = runOnPipe({"--dry-run"});
    EXPECT_EQ(stopped.exitStatus, 1);
    EXPECT_NE(stopped.output.find("The run would stop: Destination folder not found: " + workspace.path("unplugged")),
              std::string::npos) << stopped.output;
}

TEST_F(ProgramOutput, HelpAndVersionAnswerWithoutARun) {
    fs::remove_all(workspace.path("sorvanel_files"));
    struct Case {
        const char* argument;
        std::string output;
    };
    const Case cases[] = {
        {"--version", std::string(kAboutText) + "\n" SORVANEL_VERSION "\n"},
        {"--help", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.argument);
        for (const Finished& run : {runOnPipe({test.argument}), runOnPipe({"/s", test.argument})}) {
            EXPECT_EQ(run.exitStatus, 0);
            if (!test.output.empty()) EXPECT_EQ(run.output, test.output);
            else EXPECT_EQ(run.output.rfind("Usage: sorvanel [/s | --dry-run | --check | --preview | --preview-drive]\n", 0), 0u) << run.output;
        }
        // Nothing was read or written: not even the settings folder was made.
        EXPECT_FALSE(fileExists(workspace.path("sorvanel_files")));
    }
}

// The first start's message and --help list the same options: every line
// sorvoptn.txt takes.
TEST_F(ProgramOutput, FirstStartAndHelpListEveryOption) {
    fs::remove_all(workspace.path("sorvanel_files"));
    const Finished firstStart = runOnPipe({});
    const Finished help = runOnPipe({"--help"});
    EXPECT_EQ(firstStart.exitStatus, 0);
    EXPECT_EQ(firstStart.output.rfind("Sorvanel for KX40 has no window on this system.\n", 0), 0u) << firstStart.output;
    for (const char* option :
         {"RECURSE=yes", "STRIPTRACK=yes", "STRIPARTIST=yes", "DEBUGLOG=yes", "INCREMENTAL=yes", "CONVERT=yes"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(firstStart.output.find(option), std::string::npos) << firstStart.output;
        EXPECT_NE(help.output.find(option), std::string::npos) << help.output;
    }
    const std::string_view optionsHeading = "  sorvoptn.txt  options, one per line:\n";
    const std::size_t inStart = firstStart.output.find(optionsHeading);
    const std::size_t inHelp = help.output.find(optionsHeading);
    ASSERT_NE(inStart, std::string::npos);
    ASSERT_NE(inHelp, std::string::npos);
    // The same rows, from the one table.
    const auto rows = [](const std::string& text, std::size_t from) {
        std::size_t end = from;
        while ((end = text.find('\n', end) + 1) < text.size() && text.compare(end, 16, std::string(16, ' ')) == 0) {}
        return text.substr(from, end - from);
    };
    EXPECT_EQ(rows(firstStart.output, inStart), rows(help.output, inHelp));
}

}  // namespace
