#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Shows a progress line (in the status box, through the hook the shell
// installs), dispatches pending messages once, and appends the line and
// "\r\n" to the log file. resetLog starts a new log.
// A line holds at most kProgressLineCapacity characters; longer ones are cut.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void logProgress(bool resetLog, const char* format, ...);

// The characters a progress line keeps: it was formatted into a 2000-byte
// buffer, and stored lines (the scan cache keeps a song's) hold them so.
constexpr std::size_t kProgressLineCapacity = 1999;

// A progress line's text as logProgress makes it, for a step that keeps its
// lines to log later: cut at kProgressLineCapacity and at a zero byte.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string formatProgressLine(const char* format, ...);

// While one lives, the log file that logProgress starts stays open between
// lines and is flushed after each, so it is still complete on disk at every
// moment. A run logs a line per file; opening and closing the log for each was
// a sixth of a large run's time.
class ProgressLogHold {
public:
    ProgressLogHold();
    ~ProgressLogHold();
    ProgressLogHold(const ProgressLogHold&) = delete;
    ProgressLogHold& operator=(const ProgressLogHold&) = delete;
};

// While one lives, every progress line is also kept in it: a step whose work
// a later run may take instead of doing it again keeps what it said, so that
// the later run's log says the same. They nest: each keeps every line logged
// while it lives.
class ProgressRecording {
public:
    ProgressRecording();
    ~ProgressRecording();
    ProgressRecording(const ProgressRecording&) = delete;
    ProgressRecording& operator=(const ProgressRecording&) = delete;
    std::vector<std::string> lines;

private:
    friend void logProgress(bool resetLog, const char* format, ...);
    ProgressRecording* outer_;  // the recording this one lives in, if any
};

// While one lives, progress lines reach the display, the status box and the
// observer, but no log file: the commands beside the runs (the check, the
// dry run, the previews) leave the last synchronisation's log as it stands.
class SideCommandLog {
public:
    SideCommandLog();
    ~SideCommandLog();
    SideCommandLog(const SideCommandLog&) = delete;
    SideCommandLog& operator=(const SideCommandLog&) = delete;
};

// A side command's result (a problem the check found, the dry run's plan,
// where the preview is): on standard output, once the display has closed
// its row; never in the log.
void reportResultLine(std::string_view line);
// A side command's failure: on standard error, so, once.
void reportFailureLine(std::string_view line);

// Test hook: called with every result and failure line.
void setResultObserver(void (*observer)(bool failure, std::string_view line));


// While one lives, progress lines are neither shown nor logged (a recording
// still keeps them): a build made only to measure what it makes.
class ProgressSilence {
public:
    ProgressSilence();
    ~ProgressSilence();
    ProgressSilence(const ProgressSilence&) = delete;
    ProgressSilence& operator=(const ProgressSilence&) = delete;
};

// The run's last line ("Sync Complete", "Sync Failed", ...), logged as any
// other and shown to the display as the run's end.
void logLastLine(const char* line);

// Test hook: called with every formatted progress line, before it is shown.
void setProgressObserver(void (*observer)(const char* line));

// The shell's status box: shown every progress line. The steps never see the
// window; the shell installs this when it creates it.
void setStatusLineHook(void (*show)(const char* line));

// How far the copy of songs has come: reported before the first song and after
// each one the copier has handled.
struct CopyProgress {
    std::size_t songsDone = 0;
    std::size_t songsTotal = 0;    // the songs that lie off the player's drive
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;  // their sizes as the scan found them
};

// The conversions of audio files to MP3 before the scan reads the songs.
struct ConversionProgress {
    std::size_t filesDone = 0;    // ended, well or not
    std::size_t filesTotal = 0;
    bool over = false;            // every conversion's lines are logged: what follows is the run's
};

// A view of the run beside the status box and the log (the POSIX program's
// terminal line). It only watches: the log file is the same with or without one.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void showLine(std::string_view line) = 0;
    virtual void showLastLine(std::string_view line) { showLine(line); }
    virtual void showCopyProgress(const CopyProgress& progress) = 0;
    virtual void showConversionProgress(const ConversionProgress&) {}
    // Before a line of its own goes to the console: a row the display keeps
    // open is taken away.
    virtual void closeRow() {}
};
void setProgressDisplay(ProgressDisplay* display);

void reportCopyProgress(const CopyProgress& progress);
void reportConversionProgress(const ConversionProgress& progress);
