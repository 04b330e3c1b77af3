#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>
#include <optional>

#include "base/run_inputs.h"
#include "base/sha256.h"
#include "base/step_status.h"

// The tree step: interprets the menu template over the library files and
// writes the menu tree file. The interpreter lives here; the records it
// works on are kept by record_scopes, the folder menus by folder_menus.
StepStatus buildMenuTree(const RunInputs& inputs, const std::string& libraryPath, const std::string& playlistIndexPath,
                         const std::string& folderListPath, const std::string& treePath);

// Everything a build reads, as one digest: the template, the option it reads
// and the bytes of the three library files; madeFrom adds what the caller's
// own use of the tree depends on. Equal digests mean an equal tree file,
// level files, playlist track file and progress lines. No result when a
// library file cannot be read.
std::optional<Sha256Digest> treeInputsDigest(const RunInputs& inputs, const std::string& libraryPath,
                                             const std::string& playlistIndexPath,
                                             const std::string& folderListPath, std::string_view madeFrom);

// The files a build writes: the tree file, the level files and the playlist
// track file, those of them that are there.
std::vector<std::string> treeBuildFiles(const std::string& treePath);

// What the whole build shares while the template is walked.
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
