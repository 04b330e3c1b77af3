#pragma once

#include <string>
#include <vector>

// What the player finds on its drive, read as it reads it: from the root page
// through every container to its sub-menu's pages, and from every item to the
// file it plays. Nothing on the drive is changed.
struct DriveCheck {
    bool readable = false;  // false: the destination (or its page folder) cannot be read
    long pages = 0;         // the menu pages read
    long songs = 0;         // the distinct files the items name
    std::vector<std::string> problems;  // one line each, "ERROR: " and the file named
};

DriveCheck checkDrive(const std::string& destination);

// The check's last line: "Checked N menu pages and M songs: K problems".
std::string driveCheckSummary(const DriveCheck& check);
