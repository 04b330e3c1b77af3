// The template interpreter and tree build over a small fixed library, the
// template fuzzed. The build holds the records in memory and groups them; the
// plain build it replaced filters files for every entry. Both must leave the
// same tree file, level files, playlist track file and progress lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/box_text.h"
#include "app/window_inputs.h"
#include "base/paths.h"
#include "base/step_status.h"
#include "base/text_file.h"
#include "fuzz_support.h"
#include "menu/tree_builder.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "formats/library_format.h"
#include "support/menu_oracle.h"

namespace {

// These strings are built during static initialization, before LLVMFuzzerInitialize creates the
// workspace; the files themselves are only touched later.
const std::string kLibrary = settingsFile("sorvfile.txt");
const std::string kPlaylistIndex = settingsFile("sorvplay.txt");
const std::string kFolderList = settingsFile("sorvfold.txt");
const std::string kTree = settingsFile("sorvtree.txt");
constexpr int kLevelFiles = 11;

// Levels run from 0 to kLevelFiles - 1, which gives sorvfile.000 to sorvfile.010.
std::string levelFile(int level) {
    char name[32];
    std::snprintf(name, sizeof name, "sorvfile.%03d", level);
    return settingsFile(name);
}

std::string root() { return platform::kPathSeparator == '/' ? "/Music" : "C:\\Music"; }

std::string below(const std::string& folder, const std::string& name) {
    return folder + platform::kPathSeparator + name;
}

struct Song {
    const char* title;
    const char* artist;
    const char* album;
    const char* genre;
    const char* folder;   // below the root, "" for the root itself
    const char* fileName;
    int track;
    int lengthMs;
};

// Names shared, differing only in case, empty, holding "&", "<" or digits:
// the places where grouping, sorting and the key form can go astray.
const Song kSongs[] = {
    {"Intro", "ABBA", "Gold", "Pop", "", "intro.mp3", 1, 185000},
    {"Hound Dog", "Zidoz Vovorov", "Gold", "Rock", "Rock", "Hound Dog.mp3", 2, 136000},
    {"intro", "Abba", "gold", "pop", "Pop", "intro.mp3", 3, 61000},
    {"Rock & Roll", "The Beatles", "Live & Loud", "Rock & Roll", "Rock", "r&r.mp3", 0, 0},
    {"", "", "", "", "Rock/Live", "empty.mp3", 12, 999},
    {"Blue <Moon>", "Mizanul Vebo", "7", "Jazz", "Jazz/Blue", "blue.mp3", 7, 3599000},
    {"01-Track One", "Ab C", "Greatest Hits", "Folk Rock", "Jazz/Blue", "01.mp3", 1, 60000},
    {"Outro $t", "abba", "GOLD", "Pop", "Pop", "outro.mp3", 99, 4000000},
};

// One pass over kSongs builds all three texts, so the paths in the records, the folder list and
// the playlist index agree with each other.
void writeFixedLibrary() {
    std::string records;
    std::string folderList = sourceFolderLine(kSingleSource, root());
    std::string playlistIndex;
    std::vector<std::string> folders;
    for (std::size_t number = 0; number < sizeof kSongs / sizeof kSongs[0]; ++number) {
        const Song& song = kSongs[number];
        std::string folderPath = root();
        std::string display;
        // Walks the folder one level at a time, extending the real path and the shown path
        // together. "Rock/Live" gives "Rock" first and then "Rock\Live", with the platform's
        // separator in folderPath and a backslash in display on every platform.
        for (std::string_view rest = song.folder; !rest.empty();) {
            const std::size_t slash = rest.find('/');
            const std::string level(rest.substr(0, slash));
            folderPath = below(folderPath, level);
            display += (display.empty() ? "" : "\\") + level;
            bool known = false;
            // A folder is listed once, at the first song that passes through it. "Hound Dog" adds
            // Rock, so the later song in Rock/Live adds only the level Live; parents therefore
            // come before their subfolders.
            for (const std::string& seen : folders) known = known || seen == folderPath;
            if (!known) {
                folders.push_back(folderPath);
                folderList += subFolderLine(kSingleSource, display, folderPath);
            }
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
        TrackRecord record;
        record.title = song.title;
        record.artist = song.artist;
        record.album = song.album;
        record.genre = song.genre;
        record.path = below(folderPath, song.fileName);
        record.recordNumber = static_cast<std::int16_t>(number);
        record.trackNumber = static_cast<std::int16_t>(song.track);
        // Sizes run from 1000 to 1007, a different one for each song, so that records mixed up by
        // a build show in the compared files.
        record.fileSize = 1000 + static_cast<std::int32_t>(number);
        record.lengthMs = song.lengthMs;
        record.bitrate = 128000;
        records += recordText(record);
        // Odd numbers go to Mix.m3u and even ones to the other list, by bare file name. Songs 0
        // and 2 are both intro.mp3 in different folders, so that list holds an ambiguous name
        // twice.
        playlistIndex += playlistIndexLine(song.fileName, number % 2 ? "Mix.m3u" : "mix & more.m3u");
        // Songs 0, 3 and 6 are entered a second time by full path, which gives the builds both
        // forms of playlist entry.
        if (number % 3 == 0) playlistIndex += playlistIndexLine(record.path, "Road.M3U");
    }
    writeWholeFile(kLibrary, records);
    writeWholeFile(kFolderList, folderList);
    writeWholeFile(kPlaylistIndex, playlistIndex);
}

// Tells a file that was never written from an empty one, a difference between the builds that
// reading alone would hide.
std::string contentOrNone(const std::string& path) {
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
        return readWholeFile(path).value_or("");
    }
    return "(none)";
}

struct Outputs {
    StepStatus status = kStepSuccess;
    std::string files;       // tree, level files and playlist track file, each headed by its name
    std::string progress;
};

// Runs one build and gathers what it leaves. Level files and the playlist track file are deleted
// first, since otherwise a file that only the earlier build wrote would be credited to this one
// too. Collecting must start before the build and be taken after it.
template <typename Build>
Outputs run(Build build) {
    for (int level = 0; level < kLevelFiles; ++level) std::remove(levelFile(level).c_str());
    std::remove(settingsFile("sorvtemp.txt").c_str());
    collectProgress();
    Outputs outputs;
    outputs.status = build(WindowInputs(), kLibrary, kPlaylistIndex, kFolderList, kTree);
    for (const std::string& line : takeProgress()) outputs.progress += line + "\n";
    outputs.files = "== tree\n" + contentOrNone(kTree);
    // The headings keep the contents apart: without them a line moved from the end of one level
    // file to the start of the next would compare equal.
    for (int level = 0; level < kLevelFiles; ++level)
        outputs.files += "== level " + std::to_string(level) + "\n" + contentOrNone(levelFile(level));
    outputs.files += "== playlist tracks\n" + contentOrNone(settingsFile("sorvtemp.txt"));
    return outputs;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    createFuzzWorkspace();
    // createFuzzWorkspace has to come first, as there is no folder to enter before it. The library
    // is written here once and serves every input, so a build must leave these three files as they
    // are.
    const InWorkspace inWorkspace;
    writeFixedLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InWorkspace inWorkspace;
    // The template comes from an edit control: its text ends at a zero byte.
    std::string_view menuTemplate(reinterpret_cast<const char*>(data), size);
    // Without a zero byte find gives npos, and substr then keeps the whole input.
    menuTemplate = menuTemplate.substr(0, menuTemplate.find('\0'));
    setBoxText(IDC_MENU_STRUCTURE, menuTemplate);
    // The parity of the whole input's size picks the setting, bytes after the zero included: 5
    // bytes switch the verbose log on, 4 switch it off. The template needs no byte set aside for
    // it.
    platform::setChecked(IDC_VERBOSE_LOG, size % 2 == 1);

    // Both builds run under the same template and log setting, each with a WindowInputs made anew
    // in run.
    const Outputs expected = run(oracle::buildMenuTree);
    const Outputs actual = run([](const RunInputs& inputs, const std::string& library, const std::string& playlistIndex,
                                  const std::string& folderList, const std::string& tree) {
        // run passes five arguments and the build under test takes a sixth; the counts are dropped
        // because the oracle has none to compare them with.
        RunCounts counts;
        return ::buildMenuTree(inputs, library, playlistIndex, folderList, tree, counts);
    });
    if (actual.status != expected.status)
        reportMismatch("build status differs", std::to_string(expected.status), std::to_string(actual.status));
    if (actual.files != expected.files) reportMismatch("tree build outputs differ", expected.files, actual.files);
    if (actual.progress != expected.progress) reportMismatch("progress lines differ", expected.progress, actual.progress);
    return 0;
}
