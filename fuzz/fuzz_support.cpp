/*
 * Gives fuzz targets a folder of their own, a record of progress lines and a way to stop with a
 * report. createFuzzWorkspace must run first, as InWorkspace then switches into that folder for
 * its lifetime. The paths and the collected lines are shared by the whole process.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "base/paths.h"
#include "base/progress_log.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& progressLines() {
    static std::vector<std::string> lines;
    return lines;
}

fs::path workspaceRoot;
fs::path startFolder;

void removeWorkspace() {
    std::error_code ignored;
    if (!workspaceRoot.empty()) fs::remove_all(workspaceRoot, ignored);
}

// Runs in a destructor and just before an abort, so errors go into a code instead of being thrown.
void leaveWorkspace() {
    std::error_code ignored;
    if (!startFolder.empty()) fs::current_path(startFolder, ignored);
}

}  // namespace

void createFuzzWorkspace() {
    // One folder per process: parallel runs of the same target must not share files.
    workspaceRoot = fs::temp_directory_path() / ("sorvanel-fuzz-" + std::to_string(getpid()));
    // A process that aborted leaves its folder behind, and its number may be given out again.
    fs::remove_all(workspaceRoot);
    fs::create_directories(workspaceRoot / settingsFolder());
    std::atexit(removeWorkspace);
    platform::WindowHandlers handlers;
    handlers.onInit = [] {};
    handlers.onMessage = [](platform::MessageKind, int) {};
    platform::createMainWindow(handlers);
}

InWorkspace::InWorkspace() {
    // Instances must not nest: an inner one would record the workspace as the start folder.
    startFolder = fs::current_path();
    fs::current_path(workspaceRoot);
}

InWorkspace::~InWorkspace() { leaveWorkspace(); }

void writeWholeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void collectProgress() {
    progressLines().clear();
    setProgressObserver([](const char* line) { progressLines().emplace_back(line); });
}

std::vector<std::string> takeProgress() {
    setProgressObserver(nullptr);
    // The moved-from list is cleared by the next collectProgress before it is filled again.
    return std::move(progressLines());
}

void reportMismatch(const char* what, std::string_view expected, std::string_view actual) {
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    // Starts up to 200 bytes before the difference: at 500, printing begins at 300. As at never
    // passes either size, the subtractions below cannot wrap.
    const std::size_t from = at > 200 ? at - 200 : 0;
    std::fprintf(stderr, "MISMATCH: %s (first difference at byte %zu)\n--- expected:\n%.*s\n--- actual:\n%.*s\n",
                 what, at, static_cast<int>(std::min<std::size_t>(expected.size() - from, 600)),
                 expected.data() + from, static_cast<int>(std::min<std::size_t>(actual.size() - from, 600)),
                 actual.data() + from);
    // abort runs no destructors, so the folder is changed back by hand.
    leaveWorkspace();
    std::abort();
}

void reportFault(const char* what, std::string_view context) {
    std::fprintf(stderr, "FAULT: %s:\n%.*s\n", what, static_cast<int>(std::min<std::size_t>(context.size(), 600)),
                 context.data());
    leaveWorkspace();
    std::abort();
}
