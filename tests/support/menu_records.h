// Record files, folder lists and playlist indexes for the menu builder's
// tests, written line by line so that the bytes that matter stay visible.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/fixed_inputs.h"
#include "support/progress_capture.h"
#include "support/workspace.h"

// A song as the library file holds it.
struct MenuSong {
    std::string title;
    int recordNumber = 0;
    long fileSize = 0;
    std::string playingTime;   // as the title line shows it: "03:05"
    long bitrate = 128000;
    std::string path;
    std::string artist;
    std::string album;
    std::string genre;
    int track = 0;
    long lengthMs = 0;
    std::string playlist;       // field 1, empty in the library file
};

// " <n> <size> <mm:ss> <bitrate> <path> <artist>": the title line after the title.
std::string songPayload(const MenuSong& song);
std::string songTitleLine(const MenuSong& song);

// The nine lines of a record.
std::string songRecord(const MenuSong& song);
std::string songRecords(const std::vector<MenuSong>& songs);

// A path below a music root that is absolute in this system's form:
// "/Music/Rock/a.mp3" or "C:\\Music\\Rock\\a.mp3" for musicPath("Rock\\a.mp3").
std::string musicPath(std::string_view backslashRelative);

// A test folder with the settings folder, the window open and the verbose box
// clear; the library files lie in the settings folder.
struct MenuWorkspace {
    MenuWorkspace();
    Workspace workspace;
    const std::string library;
    const std::string playlistIndex;
    const std::string folderList;
    const std::string tree;
    FixedInputs inputs;
    ProgressCapture progress;

    // Writes the library and the folder list, takes the template, builds.
    std::string buildTree(const std::vector<MenuSong>& songs, std::string_view folderListText,
                          std::string_view menuTemplate);
};

