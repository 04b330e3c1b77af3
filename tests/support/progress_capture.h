// Every progress line a test's code shows, kept while the capture lives, and
// the presses of Abort a test wants at given lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

class ProgressCapture {
public:
    // Starts with no lines and no abort requested; so does the next test.
    ProgressCapture();
    ~ProgressCapture();
    ProgressCapture(const ProgressCapture&) = delete;
    ProgressCapture& operator=(const ProgressCapture&) = delete;

    std::vector<std::string>& lines() { return lines_; }
    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

    // Requests an abort when a line that starts with prefix is shown, as a
    // press of Abort at that moment would; with count n, at the n-th such line.
    void abortAtLineStarting(std::string prefix, int count = 1);
    // Runs an action for every line shown, after it is kept.
    void onLine(std::function<void(const std::string& line)> action) { action_ = std::move(action); }

private:
    static void observe(const char* line);
    std::vector<std::string> lines_;
    std::string abortPrefix_;
    int abortCount_ = 0;
    std::function<void(const std::string&)> action_;
};

// An ERROR line about one of the run's own files without the system's message
// it ends with (" (No space left on device)"), which differs between systems.
std::string withoutReason(const std::string& line);
