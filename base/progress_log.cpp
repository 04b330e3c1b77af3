/*
 * Sends every progress line through one function, logProgress, in a fixed order: recordings,
 * observer, display, status line, message pump, log file. The guard classes steer it through the
 * file-level flags and pointers below, which have no lock, so all of it belongs on one thread.
 * Result and failure lines take a separate way to the console and touch neither the recordings nor
 * the log.
 */
#include "base/progress_log.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/message_pump.h"
#include "base/paths.h"
#include "base/run_flags.h"
#include "base/text_format.h"
#include "platform/platform.h"

namespace {

void (*progressObserver)(const char* line) = nullptr;
// Head of a chain linked through outer_. The recordings must end in the reverse order of their
// start, as scoped objects do, or the chain points at a dead one.
ProgressRecording* innermostRecording = nullptr;
bool sideCommand = false;  // while a SideCommandLog lives
void (*resultObserver)(bool failure, std::string_view line) = nullptr;
ProgressDisplay* progressDisplay = nullptr;
void (*statusLineHook)(const char* line) = nullptr;

bool silenced = false;
bool lastLineComing = false;  // the next line logged is the run's last

bool holdingLog = false;
std::FILE* heldLog = nullptr;  // the log started while holdingLog, kept open

void releaseHeldLog() {
    platform::closeFile(heldLog);
    heldLog = nullptr;
}

std::string formatProgressLineV(const char* format, std::va_list arguments) {
    std::string line = formattedTextV(format, arguments);
    // Cut where the C string it once was ended: at the capacity, and at a zero byte.
    if (line.size() > kProgressLineCapacity) line.resize(kProgressLineCapacity);
    // The log file is written from the whole string while observers stop at the first zero byte;
    // cutting here gives both the same text.
    const std::size_t zero = line.find('\0');
    if (zero != std::string::npos) line.resize(zero);
    return line;
}

}  // namespace

std::string formatProgressLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string line = formatProgressLineV(format, arguments);
    va_end(arguments);
    return line;
}

void logProgress(bool resetLog, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatProgressLineV(format, arguments);
    va_end(arguments);
    const char* line = text.c_str();

    // Comes before the silence test, so silenced lines are kept too; with two nested recordings,
    // both get the line.
    for (ProgressRecording* recording = innermostRecording; recording; recording = recording->outer_)
        recording->lines.emplace_back(line);
    if (silenced) {
        pumpMessages(0);
        return;
    }
    if (progressObserver) progressObserver(line);
    if (progressDisplay) {
        if (lastLineComing) progressDisplay->showLastLine(line);
        else progressDisplay->showLine(line);
    }
    lastLineComing = false;
    if (statusLineHook) statusLineHook(line);
    pumpMessages(0);

    // Left before resetLog is acted on, so even a line that asks for a new log leaves the old file
    // untouched.
    if (sideCommand) return;
    // A log still held open must go first, or the branch below would add this line to it and no
    // new log would start.
    if (resetLog) releaseHeldLog();
    // A line the log cannot take is lost; the run and its other reports go on.
    const std::string logLine = text + "\r\n";
    if (heldLog) {
        if (platform::writeToFile(heldLog, logLine)) platform::flushFile(heldLog);
        return;
    }
    const std::string logPath = settingsFile("sorv_log.txt");
    // Opened and closed per line, so the log is complete on disk at every moment.
    std::FILE* log = platform::openFileForWriting(logPath, resetLog ? "wb" : "rb+");
    if (!log) return;
    // "rb+" opens at the start of the file without emptying it, so without the seek this line
    // would overwrite the oldest ones.
    std::fseek(log, 0, SEEK_END);
    platform::writeToFile(log, logLine);
    platform::closeFile(log);
    // Opened for appending, every later line goes to the end without a seek.
    if (resetLog && holdingLog) heldLog = platform::openFileForWriting(logPath, "ab");
}

// Passing the text through "%s" keeps a percent sign in it from being read as a format.
void logLastLine(const char* line) {
    lastLineComing = true;
    logProgress(false, "%s", line);
}

// Opens nothing itself: lines still open and close the file one by one until one with resetLog
// starts a log.
ProgressLogHold::ProgressLogHold() { holdingLog = true; }

ProgressLogHold::~ProgressLogHold() {
    holdingLog = false;
    releaseHeldLog();
}

ProgressRecording::ProgressRecording() : outer_(innermostRecording) { innermostRecording = this; }

ProgressRecording::~ProgressRecording() { innermostRecording = outer_; }

// The silence, side-command and hold flags are not counted, unlike the nesting recordings: when an
// inner guard ends, the outer one's effect ends with it.
ProgressSilence::ProgressSilence() { silenced = true; }

ProgressSilence::~ProgressSilence() { silenced = false; }

SideCommandLog::SideCommandLog() { sideCommand = true; }

SideCommandLog::~SideCommandLog() { sideCommand = false; }

void reportResultLine(std::string_view line) {
    if (resultObserver) resultObserver(false, line);
    if (progressDisplay) progressDisplay->closeRow();
    platform::printResultLine(line);
}

void reportFailureLine(std::string_view line) {
    if (resultObserver) resultObserver(true, line);
    if (progressDisplay) progressDisplay->closeRow();
    platform::printError(line);
}

void setResultObserver(void (*observer)(bool failure, std::string_view line)) { resultObserver = observer; }

void setProgressObserver(void (*observer)(const char* line)) { progressObserver = observer; }

void setStatusLineHook(void (*show)(const char* line)) { statusLineHook = show; }

// Only the pointer is kept, so the display must outlive its use here; null switches it off.
void setProgressDisplay(ProgressDisplay* display) { progressDisplay = display; }

// Counts go straight to the display and are not lines: silence does not hold them back, and no
// recording or log sees them.
void reportCopyProgress(const CopyProgress& progress) {
    if (progressDisplay) progressDisplay->showCopyProgress(progress);
}

void reportConversionProgress(const ConversionProgress& progress) {
    if (progressDisplay) progressDisplay->showConversionProgress(progress);
}
