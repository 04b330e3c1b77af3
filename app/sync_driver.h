#pragma once

// One synchronisation run: reads the destination, prepares the drive, asks for
// confirmation and runs the six steps. Called for command 1009 and the
// silent-mode timer while no run is in progress.
void runSync();

// Whether the latest run ended with "Sync Complete": the exit status of a
// silent run.
bool lastRunComplete();

// The dry run: the scan, the tree build and the plan exactly as a silent run
// with the window's settings would make them (incremental or full), without
// touching the drive. Logs and prints "Songs: ...", "Menu pages: ...",
// "Room: ..." and whether the run would complete; exit status 0 when it
// would, 1 when it would stop.
int runDryRun();
