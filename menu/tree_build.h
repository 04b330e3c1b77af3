// What the parts of one tree build share while the template is walked: the
// interpreter (tree_builder), the records in scope (record_scopes) and the
// folder menus (folder_menus).
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menu/menu_limit.h"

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
    int fileErrors = 0;   // ERROR lines about a level file or the tree file
    std::string failure;  // why the tree file could not be written, as its ERROR line says it

    // The first pass writes the tree as the template makes it and, past the
    // menu numbers, goes on counting: every line lands in the shape.
    TreeShape shape;
    // The second pass, made when the first ran past the numbers, writes the
    // tree that the collapse plans, quietly but for the menus that give way.
    std::optional<MenuCollapse> collapse;
    bool quiet = false;
    // Where the second pass stands: the top-level menus begun, whether a
    // line is inside the latest, and its menus met at the collapsed depth.
    std::size_t topMenusBegun = 0;
    bool inTopMenu = false;
    std::size_t collapsedDepthMenus = 0;
};

enum class MenuWrite {
    Written,     // its children follow
    Collapsed,   // it lists its songs in place of its children
    Skipped,     // it gave way to the menu numbers' limit: neither it nor its children
    Stopped,     // the numbers are used up: nothing more is written
};

// Writes a MENU line with the next menu number, as the collapse has it.
MenuWrite writeMenu(TreeBuild& build, int depth, std::string_view title);

// Writes a FILE line (the first pass past the numbers counts it only).
void writeSong(TreeBuild& build, int depth, std::string_view entry);

// The depth a folder's songs stand at: below a collapsed folder menu, at the
// depth of its own songs.
int songDepth(const TreeBuild& build, int depth);

// Interprets the template lines from firstLine on that lie at `level`, over the
// records of recordFilePath, until a line of a lower level ends the level.
// albumChild is set for the children of an album entry.
void interpretLevel(TreeBuild& build, std::size_t firstLine, int level, const std::string& recordFilePath,
                    bool albumChild);
