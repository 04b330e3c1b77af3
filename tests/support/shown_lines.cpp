/*
 * Feeds the live object's vectors from the progress and result observers; the captureless lambdas
 * reach it through one file-wide pointer, which the destructor clears only after detaching both.
 */
#include "support/shown_lines.h"

#include <string_view>

#include "base/progress_log.h"

namespace {
ShownLines* current = nullptr;
}  // namespace

ShownLines::ShownLines() {
    current = this;
    setProgressObserver([](const char* line) { current->all.emplace_back(line); });
    setResultObserver([](bool failure, std::string_view line) {
        current->all.emplace_back(line);
        (failure ? current->failures : current->results).emplace_back(line);
    });
}

ShownLines::~ShownLines() {
    setProgressObserver(nullptr);
    setResultObserver(nullptr);
    current = nullptr;
}
