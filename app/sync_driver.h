#pragma once

// One synchronisation run: reads the destination, prepares the drive, asks for
// confirmation and runs the six steps. Called for command 1009 and the
// silent-mode timer while no run is in progress.
void runSync();

// Whether the latest run ended with "Sync Complete": the exit status of a
// silent run.
bool lastRunComplete();
