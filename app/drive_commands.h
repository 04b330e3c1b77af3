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

// Reads the destination drive as the player would, writes each problem and
// the summary to a new log and the console; exit status 0 with no problem, 1
// with any, 2 when the destination cannot be read. The drive is not changed.
int runDriveCheck();

// The preview of the menus in sorvanel_files/preview: with ofDrive, of the
// pages on the destination drive (what the player shows now); otherwise of the
// pages a run would write, made by a scan and a tree build with the window's
// settings into sorvanel_files/preview/usr/db. The drive is not changed.
// Logs its steps; the path of index.html when written, empty otherwise.
std::string writeMenuPreview(bool ofDrive);

// The POSIX command: writes the preview, prints the path of its index.html;
// exit status 0, or 1 when the scan, the tree build or the writing failed.
int runPreviewCommand(bool ofDrive);
