#pragma once

// Process-wide run flags. One thread touches them, so plain booleans suffice.
extern bool syncInProgress;
extern bool abortRequested;   // set by the button or the timer during a run; polled by the steps
extern bool silentMode;       // " /s" on the command line
