#pragma once

// What a run could not do, counted by the steps where they log it and handed
// back to the run, whose last line reports it.
struct RunCounts {
    int songsNotWritten = 0;
    int pagesNotWritten = 0;
    // ERROR lines about the run's own files on the player's drive or in the
    // settings folder (the manifest, the scan cache, the record of the last
    // tree, a level file, a flush): the songs and pages may all be there while
    // the next run cannot trust what this one kept.
    int driveOrSettingsErrors = 0;
    // The songs a run that fills the drive left off for room (not failures:
    // the user chose it), and their sizes.
    int songsLeftOff = 0;
    unsigned long long bytesLeftOff = 0;
};
