#include "support/progress_capture.h"

#include "base/progress_log.h"
#include "base/run_flags.h"

namespace {

ProgressCapture* current = nullptr;

}  // namespace

ProgressCapture::ProgressCapture() {
    abortRequested = false;
    current = this;
    setProgressObserver(observe);
}

ProgressCapture::~ProgressCapture() {
    setProgressObserver(nullptr);
    current = nullptr;
    abortRequested = false;
}

void ProgressCapture::abortAtLineStarting(std::string prefix, int count) {
    abortPrefix_ = std::move(prefix);
    abortCount_ = count;
}

void ProgressCapture::observe(const char* shown) {
    if (!current) return;
    const std::string line(shown);
    current->lines_.push_back(line);
    // With count 2, the first match leaves 1 and the second reaches 0 and requests the abort;
    // later matches find 0 and do nothing.
    if (current->abortCount_ > 0 && line.rfind(current->abortPrefix_, 0) == 0 && --current->abortCount_ == 0)
        abortRequested = true;
    if (current->action_) current->action_(line);
}

std::string withoutReason(const std::string& line) {
    const std::size_t open = line.rfind(" (");
    if (open == std::string::npos || line.empty() || line.back() != ')') return line;
    return line.substr(0, open);
}
