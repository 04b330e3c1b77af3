#pragma once

#include <string>

// The commands that look at the menus and the player's drive without a run:
// chosen from the command line, each run once with the saved settings.
enum class ProgramCommand { Window, Sync, Check, Preview, PreviewDrive, DryRun };

// "/s" synchronises; "--check" or "/check" checks the drive; "--preview" and
// "--preview-drive" make the preview; "--dry-run", or "/s" with "/n", plans a
// run without making it. The other words of the command line are
// the platform's to refuse.
ProgramCommand programCommand(const std::string& commandLine);

// Reads the destination drive as the player would and prints each problem
// and the summary on standard output (a failure on standard error); the log
// is left as the last run wrote it. Exit status 0 with no problem, 1 with
// any, 2 when the destination cannot be read or a run holds the drive. The
// drive is not changed.
int runDriveCheck();

// The preview of the menus in sorvanel_files/preview: with ofDrive, of the
// pages on the destination drive (what the player shows now); otherwise of the
// pages a run would write, made by a scan and a tree build with the window's
// settings into sorvanel_files/preview/usr/db. The drive is not changed.
// Shows its steps as progress lines, in no log. The preview of the drive
// reads nothing while a run holds the drive.
struct MenuPreviewEnd {
    std::string index;       // index.html's absolute path when written, empty otherwise
    bool driveBusy = false;  // a run holds the player's drive: nothing was read
};
MenuPreviewEnd writeMenuPreview(bool ofDrive);

// The command: writes the preview, prints the absolute path of its
// index.html and its file: address; exit status 0, 1 when the scan, the tree
// build or the writing failed, 2 when a run holds the drive.
int runPreviewCommand(bool ofDrive);
