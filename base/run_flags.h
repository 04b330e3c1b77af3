#pragma once

// Process-wide run flags. One thread touches them, so plain booleans suffice.
extern bool syncInProgress;
extern bool abortRequested;   // set by the button or the timer during a run; polled by the steps
extern bool silentMode;       // " /s" on the command line

// What a run could not put on the player's drive, counted by the steps that
// write there; the run's last line reports them.
extern int songsNotWritten;
extern int pagesNotWritten;
// ERROR lines about the run's own files on the player's drive or in the
// settings folder (the manifest, the scan cache, the record of the last tree,
// a flush), counted where they are logged: the songs and pages may all be
// there while the next run cannot trust what this one kept.
extern int driveOrSettingsErrors;
