// The stdio writes of the program's own files, and the test switch that makes
// any one file operation fail. Both builds share this file.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/file_fault.h"
#include "platform/platform.h"

namespace platform {

namespace {

std::atomic<long> operationsPassed{0};
std::atomic<long> failingOperation{0};
std::atomic<int> failingError{ENOSPC};

thread_local int lastError = 0;

// The streams opened for writing, and of those the ones a write or a flush
// failed on: their close reports the failure too, as the file is not whole.
std::mutex streamsLock;
std::set<std::FILE*> writingStreams;
std::set<std::FILE*> failedStreams;

int errorOf(FileFault fault) {
    switch (fault) {
        case FileFault::ReadOnly: return EROFS;
        case FileFault::InputOutput: return EIO;
        case FileFault::DiskFull: break;
    }
    return ENOSPC;
}

// SORVANEL_FILE_FAULT="N" or "N:ENOSPC", "N:EROFS", "N:EIO" makes the N-th
// operation fail; "count" prints how many a run passed when the program ends.
void printOperationCount() { std::fprintf(stderr, "File operations: %ld\n", operationsPassed.load()); }

[[maybe_unused]] const bool kFromEnvironment = [] {
    const char* text = std::getenv("SORVANEL_FILE_FAULT");
    if (text == nullptr) return false;
    if (std::strcmp(text, "count") == 0) {
        std::atexit(printOperationCount);
        return true;
    }
    char* end = nullptr;
    const long at = std::strtol(text, &end, 10);
    if (end == text || at <= 0) return false;
    FileFault fault = FileFault::DiskFull;
    if (std::strcmp(end, ":EROFS") == 0) fault = FileFault::ReadOnly;
    else if (std::strcmp(end, ":EIO") == 0) fault = FileFault::InputOutput;
    else if (*end != '\0' && std::strcmp(end, ":ENOSPC") != 0) return false;
    failFileOperation(at, fault);
    return true;
}();

void markFailed(std::FILE* file) {
    const std::lock_guard<std::mutex> hold(streamsLock);
    if (writingStreams.count(file)) failedStreams.insert(file);
}

}  // namespace

bool passFileOperation() {
    const long passed = ++operationsPassed;
    if (passed != failingOperation.load()) return true;
    errno = failingError.load();
    noteFileError();
    return false;
}

void noteFileError() { lastError = errno; }

std::string lastFileError() { return std::strerror(lastError != 0 ? lastError : EIO); }

int lastFileErrorNumber() { return lastError; }

void setLastFileErrorNumber(int error) { lastError = error; }

void failFileOperation(long operation, FileFault fault) {
    failingError = errorOf(fault);
    failingOperation = operation;
}

long fileOperationsPassed() { return operationsPassed.load(); }

std::FILE* openFileForWriting(const std::string& path, const char* mode) {
    if (!passFileOperation()) return nullptr;
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) {
        noteFileError();
        return nullptr;
    }
    const std::lock_guard<std::mutex> hold(streamsLock);
    writingStreams.insert(file);
    return file;
}

bool writeToFile(std::FILE* file, std::string_view bytes) {
    if (bytes.empty()) return true;
    if (passFileOperation() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return true;
    noteFileError();
    markFailed(file);
    return false;
}

bool flushFile(std::FILE* file) {
    if (passFileOperation() && std::fflush(file) == 0) return true;
    noteFileError();
    markFailed(file);
    return false;
}

bool closeFile(std::FILE* file) {
    if (file == nullptr) return true;
    bool writing = false;
    bool failedBefore = false;
    {
        const std::lock_guard<std::mutex> hold(streamsLock);
        writing = writingStreams.erase(file) > 0;
        failedBefore = failedStreams.erase(file) > 0;
    }
    if (!writing) return std::fclose(file) == 0;
    // The stream is closed whatever the switch says, as a failed fclose closes it.
    const bool passed = passFileOperation();
    const bool failedWrite = std::ferror(file) != 0;
    const bool closed = std::fclose(file) == 0 && !failedWrite;
    if (passed && !closed) noteFileError();
    return passed && closed && !failedBefore;
}

bool removeFile(const std::string& path) {
    if (passFileOperation() && std::remove(path.c_str()) == 0) return true;
    noteFileError();
    return false;
}

}  // namespace platform
