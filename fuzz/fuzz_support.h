// What the fuzz targets share: a private working folder with the settings
// folder and the window model, and whole-file reads and writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Creates a fresh folder under the system's temp folder with the settings
// folder in it and opens the window model. Called once per process, from
// LLVMFuzzerInitialize.
void createFuzzWorkspace();

// The program finds its files in the working directory, and libFuzzer finds
// the inputs and writes its findings relative to the one it was started in:
// the workspace is the working directory only while an input is run.
class InWorkspace {
public:
    InWorkspace();
    ~InWorkspace();
    InWorkspace(const InWorkspace&) = delete;
    InWorkspace& operator=(const InWorkspace&) = delete;
};

void writeWholeFile(const std::string& path, std::string_view bytes);

// Starts collecting the progress lines; takeProgress hands them over.
void collectProgress();
std::vector<std::string> takeProgress();

// Prints what differs and aborts, so that libFuzzer keeps the input.
[[noreturn]] void reportMismatch(const char* what, std::string_view expected, std::string_view actual);
// Prints the fault and aborts.
[[noreturn]] void reportFault(const char* what, std::string_view context);
