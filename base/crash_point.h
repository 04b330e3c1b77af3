// A way to stop the program dead in the middle of a run, so that tests can
// check what a killed run (kill -9, a power cut) leaves behind. Unless the
// environment variable SORVANEL_FAIL_AT holds a number N, it does nothing; with
// it, the N-th call ends the process at once, without flushing or cleaning up.
#pragma once

// Called before each operation that changes a file on the player's drive or
// in the settings folder for the next run: a page created or renamed, a
// content file deleted, renamed or copied, the manifest, the rename journal or
// the scan cache written.
void crashPoint();

// The exit status of a process stopped there.
constexpr int kCrashExitStatus = 86;
