/*
 * Turns MenuSong values into library file text and runs the menu builder on it. Each record embeds
 * a title line made of the title and its payload. buildTree writes the joined records and the
 * folder list to the settings folder, passes the template through inputs, and returns the text of
 * the tree file that the build leaves.
 */
#include "support/menu_records.h"

#include <cstdio>

#include "app/box_text.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "menu/tree_builder.h"
#include "platform/platform.h"
#include "resources/control_ids.h"

std::string songPayload(const MenuSong& song) {
    char numbers[96];
    // Record 7 of 2048 bytes, "03:05" and 128000 gives " <7> <2048> <03:05> <128000> <", left open
    // for the path. The buffer takes 95 characters; a very long playing time would lose the tail.
    std::snprintf(numbers, sizeof numbers, " <%d> <%ld> <%s> <%ld> <", song.recordNumber, song.fileSize,
                  song.playingTime.c_str(), song.bitrate);
    return numbers + song.path + "> <" + song.artist + ">";
}

std::string songTitleLine(const MenuSong& song) { return song.title + songPayload(song); }

std::string songRecord(const MenuSong& song) {
    return "----------\n" + songTitleLine(song) + "\n" + song.playlist + "\n" + song.artist + "\n" +
           song.album + "\n" + song.genre + "\n" + std::to_string(song.track) + "\n" +
           std::to_string(song.lengthMs) + "\n" + song.path + "\n";
}

std::string songRecords(const std::vector<MenuSong>& songs) {
    std::string text;
    for (const MenuSong& song : songs) text += songRecord(song);
    return text;
}

std::string musicPath(std::string_view backslashRelative) {
    const std::string root = platform::kPathSeparator == '/' ? "/Music" : "C:\\Music";
    if (backslashRelative.empty()) return root;
    return root + platform::kPathSeparator + platform::nativePath(backslashRelative);
}

// workspace is declared first, so it is set up before the paths are asked for.
MenuWorkspace::MenuWorkspace()
    : library(settingsFile("sorvfile.txt")),
      playlistIndex(settingsFile("sorvplay.txt")),
      folderList(settingsFile("sorvfold.txt")),
      tree(settingsFile("sorvtree.txt")) {
    platform::createFolder(settingsFolder());
}

std::string MenuWorkspace::buildTree(const std::vector<MenuSong>& songs, std::string_view folderListText,
                                     std::string_view menuTemplate) {
    writeFile(library, songRecords(songs));
    writeFile(folderList, folderListText);
    inputs.templateLines = FixedInputs::lines(menuTemplate);
    RunCounts counts;
    // A failed step returns this text in place of a tree, so the failure shows in the result.
    if (stepFailed(buildMenuTree(inputs, library, playlistIndex, folderList, tree, counts))) return "(build failed)";
    return readFile(tree);
}

