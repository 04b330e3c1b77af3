/*
 * Defines the run's shared flags, all false at program start.
 */
#include "base/run_flags.h"

bool syncInProgress = false;
bool abortRequested = false;
bool silentMode = false;
