/*
 * Draws a run's progress on standard error, either as one row that rewrites itself on a terminal
 * or as plain error lines elsewhere. The text functions turn progress counts and elapsed seconds
 * into a line. In TerminalProgress the lines and bars pass through draw, which limits how often
 * they appear, and writeRow, which fits them to the terminal and overwrites the old row. The
 * copying and converting flags decide which ordinary lines a bar replaces. ErrorLineReport
 * installs only where standard error is not a terminal, so the two displays never both install
 * themselves.
 */
#include "app/terminal_progress.h"

#include <cstdio>
#include <iterator>

#include "base/utf8_text.h"
#include "platform/platform.h"

namespace {

constexpr int kBarWidth = 10;  // the whole line fits 80 columns
// The first second's rate says little about the rest of the copy.
constexpr double kRateSettleSeconds = 1.0;
// A redraw at most this often: the scan logs a line per file, far faster than anyone reads.
constexpr auto kRedrawInterval = std::chrono::milliseconds(50);

// Below 1024 the count is exact; above it is divided by 1024 per unit, so 1536 gives "1.5 KB".
std::string formatBytes(std::uint64_t bytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    char text[32];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
        return text;
    }
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The second test stops at the last unit, so larger values stay in TB with a number above
    // 1024.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

// Hours appear only from 3600 seconds on: 59.2 becomes 60 and prints "1:00", 3661 prints
// "1:01:01".
std::string formatDuration(double seconds) {
    const auto whole = static_cast<unsigned long long>(seconds + 0.999);  // rounded up: never "0:00" too early
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

// The marker counts only as the first text after the indentation. The npos test must come first,
// since substr would throw on a blank line.
bool isErrorLine(std::string_view line) {
    const std::size_t text = line.find_first_not_of(' ');
    return text != std::string_view::npos && line.substr(text, 6) == "ERROR:";
}

// Lines without indentation are the run's own (a step begins, the run ends);
// the indented ones are details of the step under way.
bool isRunLine(std::string_view line) { return !line.empty() && line[0] != ' '; }

}  // namespace

std::string copyProgressText(const CopyProgress& progress, double seconds) {
    // Bytes drive the bar because songs differ in size; the song count stands in when the total is
    // 0 bytes.
    const bool byBytes = progress.bytesTotal > 0;
    const double done = byBytes ? static_cast<double>(progress.bytesDone) : static_cast<double>(progress.songsDone);
    const double total = byBytes ? static_cast<double>(progress.bytesTotal) : static_cast<double>(progress.songsTotal);
    // The cast cuts off the fraction, so 5 MB of 20 MB fills 2 of 10 cells, and the last cell
    // fills only when everything is done.
    int filled = total > 0 ? static_cast<int>(done / total * kBarWidth) : 0;
    if (filled > kBarWidth) filled = kBarWidth;

    std::string text = "Copying [";
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    text += "] ";
    text += std::to_string(progress.songsDone) + "/" + std::to_string(progress.songsTotal) + " songs, ";
    text += formatBytes(progress.bytesDone) + " of " + formatBytes(progress.bytesTotal) + ", ";

    const bool finished = progress.songsDone >= progress.songsTotal;
    // The last bar stays on screen: it gives the whole copy's rate, however short it was.
    const bool rateKnown = progress.bytesDone > 0 && (seconds >= kRateSettleSeconds || (finished && seconds > 0));
    const double rate = rateKnown ? static_cast<double>(progress.bytesDone) / seconds : 0;
    text += rateKnown ? formatBytes(static_cast<std::uint64_t>(rate)) + "/s, " : std::string("--.- MB/s, ");
    if (finished) {
        text += "0:00 left";
    } else if (rateKnown) {
        // The difference is unsigned, so it is taken only when positive. With 30 of 120 MB copied
        // in 10 seconds, the rate is 3 MB/s and the 90 MB left give "0:30".
        const std::uint64_t remaining =
            progress.bytesTotal > progress.bytesDone ? progress.bytesTotal - progress.bytesDone : 0;
        text += formatDuration(static_cast<double>(remaining) / rate) + " left";
    } else {
        text += "--:-- left";
    }
    return text;
}

std::string conversionProgressText(const ConversionProgress& progress, double seconds) {
    int filled = progress.filesTotal > 0
                     ? static_cast<int>(static_cast<double>(progress.filesDone) / progress.filesTotal * kBarWidth)
                     : 0;
    if (filled > kBarWidth) filled = kBarWidth;
    std::string text = "Converting [";
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    text += "] ";
    text += std::to_string(progress.filesDone) + "/" + std::to_string(progress.filesTotal) + " files, ";
    const bool finished = progress.filesDone >= progress.filesTotal;
    const bool rateKnown = progress.filesDone > 0 && (seconds >= kRateSettleSeconds || (finished && seconds > 0));
    const double rate = rateKnown ? static_cast<double>(progress.filesDone) / seconds : 0;
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.1f files/s, ", rate);
    text += rateKnown ? std::string(rateText) : std::string("--.- files/s, ");
    if (finished) {
        text += "0:00 left";
    } else if (rateKnown) {
        // The estimate counts files, not their sizes: 30 of 120 files in 15 seconds is 2 per
        // second, so 90 more show as "0:45". The finished case above keeps the difference
        // positive.
        text += formatDuration(static_cast<double>(progress.filesTotal - progress.filesDone) / rate) + " left";
    } else {
        text += "--:-- left";
    }
    return text;
}

std::string terminalRow(std::string_view line, int columns, int* width) {
    // At 80 columns the limit is 79. A column count of 0 gives -1, which switches the cut off.
    const int limit = columns > 0 ? columns - 1 : -1;
    std::string row;
    int taken = 0;
    for (std::size_t at = 0; at < line.size();) {
        char32_t codePoint = 0;
        const std::size_t length = decodeUtf8Char(line, at, codePoint);
        const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
        // East Asian wide characters take two columns; counting all from U+1100 up as two cuts early, never late.
        const int cells = length > 0 && codePoint >= 0x1100 ? 2 : 1;
        // Tested before the character is added, so a wide one that would need columns 79 and 80 is
        // left out whole.
        if (limit >= 0 && taken + cells > limit) break;
        if (length == 0 || control) row += '?';
        else row.append(line.substr(at, length));
        // A broken sequence has length 0; stepping one byte keeps the loop moving and lets
        // decoding resume at the next byte.
        at += length > 0 ? length : 1;
        taken += cells;
    }
    if (width) *width = taken;
    return row;
}

TerminalProgress::TerminalProgress() {
    // Without installation the destructor must leave the display setting alone, hence the flag.
    if (!platform::errorStreamIsTerminal()) return;
    installed_ = true;
    setProgressDisplay(this);
}

TerminalProgress::~TerminalProgress() {
    if (!installed_) return;
    setProgressDisplay(nullptr);
    // Draws the final state, which the redraw interval may have held back, before endRow moves the
    // cursor to a fresh line.
    if (copying_) drawCopy(true);
    else if (converting_) drawConversion(true);
    else if (!wantedShown_) draw(wanted_, true);
    endRow();
}

void TerminalProgress::showLine(std::string_view line) {
    if (isErrorLine(line)) {
        // An error stays on screen above the row; the row then goes on as it was.
        int width = 0;
        // Passing 0 columns keeps the whole error text, even if it wraps; control bytes are still
        // replaced.
        const std::string text = terminalRow(line, 0, &width);
        std::string out = "\r" + text;
        if (width < rowWidth_) out.append(static_cast<std::size_t>(rowWidth_ - width), ' ');
        out += '\n';
        std::fputs(out.c_str(), stderr);
        // Marking the row closed makes writeRow draw again below the error, although the text may
        // equal the one it last wrote.
        rowOpen_ = false;
        rowWidth_ = 0;
        if (copying_) drawCopy(true);
        else if (converting_) drawConversion(true);
        else if (!wanted_.empty()) draw(wanted_, true);
        return;
    }
    // Stays in force until a conversion report marked over arrives; a run line does not end this
    // bar, unlike the copy's.
    if (converting_) return;  // the bar stands for the conversions' own lines
    if (copying_) {
        if (!isRunLine(line)) return;  // the bar stands for the copy's own lines
        // The copy is over: its last bar stays on screen.
        drawCopy(true);
        endRow();
        copying_ = false;
    }
    // A run line is forced so that a step's heading shows even right after another redraw; details
    // may be skipped.
    draw(std::string(line), isRunLine(line));
}

void TerminalProgress::showCopyProgress(const CopyProgress& progress) {
    // With no songs no bar starts, so ordinary lines keep showing.
    if (progress.songsTotal == 0) return;
    if (!copying_) {
        copying_ = true;
        // The clock starts at the first report, and later reports leave it alone, so the rate
        // covers the whole copy.
        copyStart_ = Clock::now();
    }
    copy_ = progress;
    drawCopy(progress.songsDone == 0 || progress.songsDone >= progress.songsTotal);
}

void TerminalProgress::showConversionProgress(const ConversionProgress& progress) {
    if (progress.over) {
        // An end without a beginning has no bar to close. Clearing the flag below lets a later
        // batch start its own clock.
        if (!converting_) return;
        // The conversions are over: their last bar stays on screen.
        conversion_ = progress;
        drawConversion(true);
        endRow();
        converting_ = false;
        return;
    }
    if (progress.filesTotal == 0) return;
    if (!converting_) {
        converting_ = true;
        conversionStart_ = Clock::now();
    }
    conversion_ = progress;
    drawConversion(progress.filesDone == 0 || progress.filesDone >= progress.filesTotal);
}

void TerminalProgress::drawConversion(bool force) {
    const double seconds = std::chrono::duration<double>(Clock::now() - conversionStart_).count();
    draw(conversionProgressText(conversion_, seconds), force);
}

void TerminalProgress::drawCopy(bool force) {
    const double seconds = std::chrono::duration<double>(Clock::now() - copyStart_).count();
    draw(copyProgressText(copy_, seconds), force);
}

void TerminalProgress::draw(std::string text, bool force) {
    // Kept even when the drawing is skipped, so that the destructor or the next error line can
    // still show it. A newer text simply replaces it.
    wanted_ = std::move(text);
    const Clock::time_point now = Clock::now();
    if (!force && now - lastDraw_ < kRedrawInterval) {
        wantedShown_ = false;
        return;
    }
    lastDraw_ = now;
    wantedShown_ = true;
    writeRow(wanted_);
}

void TerminalProgress::writeRow(const std::string& text) {
    int width = 0;
    // The width is asked for at each write, so a resized window counts from the next redraw.
    std::string row = terminalRow(text, platform::terminalColumns(), &width);
    if (rowOpen_ && row == rowText_) return;
    std::string out = "\r" + row;
    // Blanks over what the longer row before left behind.
    if (width < rowWidth_) out.append(static_cast<std::size_t>(rowWidth_ - width), ' ');
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
    rowOpen_ = true;
    rowWidth_ = width;
    rowText_ = std::move(row);
}

// Unlike endRow, this removes the text and stays on the same line. The wanted text is kept for a
// later redraw.
void TerminalProgress::closeRow() {
    if (!rowOpen_) return;
    // Blanked, so that the line printed next stands alone on it.
    std::fputs(("\r" + std::string(static_cast<std::size_t>(rowWidth_), ' ') + "\r").c_str(), stderr);
    std::fflush(stderr);
    rowOpen_ = false;
    rowWidth_ = 0;
    rowText_.clear();
}

// The newline is written only for an open row, so a second call adds no empty line.
void TerminalProgress::endRow() {
    if (rowOpen_) std::fputs("\n", stderr);
    std::fflush(stderr);
    rowOpen_ = false;
    rowWidth_ = 0;
}

ErrorLineReport::ErrorLineReport() {
    if (!platform::kConsoleProgram || platform::errorStreamIsTerminal()) return;
    installed_ = true;
    setProgressDisplay(this);
}

ErrorLineReport::~ErrorLineReport() {
    if (installed_) setProgressDisplay(nullptr);
}

void ErrorLineReport::showLine(std::string_view line) {
    if (isErrorLine(line)) platform::printError(line);
}

void ErrorLineReport::showLastLine(std::string_view line) {
    // A fill that left songs off did what the user chose ("Sync Complete; ...").
    if (line != "Sync Complete" && line.rfind("Sync Complete; ", 0) != 0) platform::printError(line);
}
