#pragma once

// Dispatches every pending message; with milliseconds > 0 it keeps dispatching
// until that time has passed. A run calls it often so that the window stays
// alive and its Abort button is heard. A quit message taken here is remembered
// (see quitRequestedDuringPump).
void pumpMessages(unsigned long milliseconds);

// Whether a pump took the quit message since the flag was last cleared; the run
// end uses it so that a close request during a run still ends the program.
bool quitRequestedDuringPump();
void clearQuitRequestedDuringPump();
