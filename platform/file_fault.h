// The switch every file-changing system call of the platform code passes
// first (see failFileOperation in platform.h). Only platform sources include it.
#pragma once

namespace platform {

// Counts one operation; false, with errno set to the chosen error, when it is
// the one a test made fail. The caller then fails as the system call would.
bool passFileOperation();

// Keeps errno's message as the one lastFileError gives on this thread.
void noteFileError();

}  // namespace platform
