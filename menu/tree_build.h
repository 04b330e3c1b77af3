// What the parts of one tree build share while the template is walked: the
// interpreter (tree_builder), the records in scope (record_scopes) and the
// folder menus (folder_menus).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct TreeBuild {
    std::vector<std::string> templateLines;
    std::FILE* tree = nullptr;
    std::string playlistIndexPath;
    std::string folderListPath;
    unsigned menuCounter = 1;       // the number the next MENU line takes
    bool verbose = false;
    // Set once the menu numbers are used up: nothing more is written.
    bool menuLimitReached = false;
    // Each trouble is logged once per build, not once per entry.
    bool deepTemplateReported = false;
    bool deepFoldersReported = false;
    bool levelFileReported = false;
};

// Writes a MENU line with the next menu number; once the numbers are used up,
// nothing more is written so that the file stays a well-formed tree (false).
bool writeMenu(TreeBuild& build, int depth, std::string_view title);

// Interprets the template lines from firstLine on that lie at `level`, over the
// records of recordFilePath, until a line of a lower level ends the level.
// albumChild is set for the children of an album entry.
void interpretLevel(TreeBuild& build, std::size_t firstLine, int level, const std::string& recordFilePath,
                    bool albumChild);
