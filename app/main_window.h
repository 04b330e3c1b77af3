#pragma once

#include "platform/platform.h"

// The main window's message handling: settings loaded at creation, the
// commands, the silent-mode timer and the close request.
platform::WindowHandlers mainWindowHandlers();

// The About box text: the program, its version and date, the maker's notice.
extern const char* const kAboutText;

// Exit statuses of the program.
constexpr int kExitSuccess = 0;          // the window was closed, or a silent run ended "Sync Complete"
constexpr int kExitRunNotComplete = 1;   // a silent run ended any other way
constexpr int kExitUsage = 2;            // an argument the program does not know
constexpr int kExitCheckUnreadable = 2;  // the check (or the drive's preview) could not read

// Whether the window's start read the settings files: not when another run
// held their folder (the window then never writes them).
bool startReadTheSettings();

// Start-up, the message loop and the exit status.
int runProgram();
