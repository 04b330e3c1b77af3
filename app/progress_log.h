#pragma once

// Shows a progress line in the status box, dispatches pending messages once,
// and appends the line and "\r\n" to the log file. resetLog starts a new log.
// A line holds at most 1999 characters; longer ones are cut.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void logProgress(bool resetLog, const char* format, ...);

// Dispatches every pending message; with milliseconds > 0 it keeps dispatching
// until that time has passed. A quit message taken here is remembered (see
// quitRequestedDuringPump).
void pumpMessages(unsigned long milliseconds);

// Whether a pump took the quit message since the flag was last cleared; the run
// end uses it so that a close request during a run still ends the program.
bool quitRequestedDuringPump();
void clearQuitRequestedDuringPump();

// Test hook: called with every formatted progress line, before it is shown.
void setProgressObserver(void (*observer)(const char* line));
