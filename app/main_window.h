#pragma once

#include "platform/platform.h"

// The main window's message handling: settings loaded at creation, the
// commands, the silent-mode timer and the close request.
platform::WindowHandlers mainWindowHandlers();

// The About box text: the program, its version and date, the maker's notice.
extern const char* const kAboutText;

// Start-up, the message loop and the exit code (always 0).
int runProgram();
