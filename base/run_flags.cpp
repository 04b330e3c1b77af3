#include "base/run_flags.h"

bool syncInProgress = false;
bool abortRequested = false;
bool silentMode = false;
int songsNotWritten = 0;
int pagesNotWritten = 0;
int driveOrSettingsErrors = 0;
