#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/progress_log.h"

// The copy's progress as one line: a bar, the songs copied of the total, the
// bytes, the rate and the time left. seconds is the time since the copy began.
std::string copyProgressText(const CopyProgress& progress, double seconds);

// The conversions' progress as one line: a bar, the files ended of the total,
// the rate and the time left. seconds is the time since the first began.
std::string conversionProgressText(const ConversionProgress& progress, double seconds);

// A line as one row of a terminal `columns` wide: bytes that would steer the
// terminal (control codes, broken UTF-8) become '?', and the text is cut so that
// the last column stays free and the row never wraps. columns 0 leaves the
// length alone. width receives the columns the row takes.
std::string terminalRow(std::string_view line, int columns, int* width = nullptr);

// The run on a terminal: the current progress line on one row that rewrites
// itself, the conversions and the copy as bars; error lines, the copy's last bar and the run's end
// stay on screen. Installed for its lifetime, and only when standard error is a
// terminal: run from cron, the program writes nothing of its progress.
class TerminalProgress : public ProgressDisplay {
public:
    TerminalProgress();
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void showLine(std::string_view line) override;
    void showCopyProgress(const CopyProgress& progress) override;
    void showConversionProgress(const ConversionProgress& progress) override;
    void closeRow() override;

private:
    using Clock = std::chrono::steady_clock;

    void draw(std::string text, bool force);
    void drawCopy(bool force);
    void drawConversion(bool force);
    void writeRow(const std::string& text);
    void endRow();

    bool installed_ = false;
    std::string wanted_;         // what the row should show
    bool wantedShown_ = true;
    bool rowOpen_ = false;       // the cursor stands on a row that holds text
    int rowWidth_ = 0;
    std::string rowText_;        // what the open row shows
    bool copying_ = false;
    CopyProgress copy_;
    Clock::time_point copyStart_;
    bool converting_ = false;
    ConversionProgress conversion_;
    Clock::time_point conversionStart_;
    Clock::time_point lastDraw_;
};

// The run from cron or a pipe: every ERROR line and a last line other than
// "Sync Complete" go to standard error as they are logged, each as the log has
// it. Installed for its lifetime, and only where standard error is a console's
// and not a terminal.
class ErrorLineReport : public ProgressDisplay {
public:
    ErrorLineReport();
    ~ErrorLineReport() override;
    ErrorLineReport(const ErrorLineReport&) = delete;
    ErrorLineReport& operator=(const ErrorLineReport&) = delete;

    void showLine(std::string_view line) override;
    void showLastLine(std::string_view line) override;
    void showCopyProgress(const CopyProgress&) override {}

private:
    bool installed_ = false;
};
