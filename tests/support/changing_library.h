// A synthesised music library that changes from run to run as a user's does:
// songs added, removed, renamed, moved between folders and onto the player's
// drive, retagged, touched; playlists edited; options, template and source
// folders changed. For the tests that hold a run that copies only what changed
// to the drive a full run makes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

// The settings a run reads besides the songs.
struct LibrarySettings {
    std::vector<std::string> sources;
    std::string menuTemplate;
    bool stripTrack = false;
    bool stripArtist = false;
    bool recurse = true;
};

// Writes the settings files of a settings folder as the window saves them,
// for a silent run onto the drive.
void writeLibrarySettings(const std::filesystem::path& settingsFolder, const LibrarySettings& settings,
                          const std::filesystem::path& drive, bool incremental);

class ChangingLibrary {
public:
    enum class Change {
        Add, Remove, Rename, Move, Retag, Touch, StripOption, Template, Playlist, SourceFolder, OntoDrive,
    };
    static constexpr int kChangeKinds = 11;

    // root: an absolute folder that will hold the music folders; drive: the
    // player's drive (a song moved onto it goes to its "Music" folder, which
    // is always a source). With uniformSizes every song file has the same
    // size, so that only the recorded times and paths tell songs apart.
    ChangingLibrary(std::filesystem::path root, std::filesystem::path drive, unsigned seed, int songs,
                    bool uniformSizes = false);

    const LibrarySettings& settings() const { return settings_; }
    // From now on the template, whichever it is, gives more menus than the
    // player numbers: a top-level menu of two plain menus under every artist,
    // each over 4200 more.
    void multiplyMenus();
    // Makes one change; its description for a failure message.
    std::string change(Change kind);
    std::string changeAtRandom();

private:
    std::filesystem::path songFolder();
    std::vector<std::filesystem::path> songs(bool onDriveToo) const;
    std::filesystem::path pick(bool onDriveToo);
    void writeSong(const std::filesystem::path& path);
    void stampNewTime(const std::filesystem::path& path);
    void writePlaylist();

    std::filesystem::path root_;
    std::filesystem::path drive_;
    std::mt19937 random_;
    LibrarySettings settings_;
    int nextSong_ = 0;
    int nextTime_ = 0;
    bool moreAttached_ = true;
    bool uniformSizes_ = false;
    std::string menuMultiplier_;
};

// Every file below a folder with its bytes, by path relative to it with "/"
// between names.
using FileTree = std::map<std::string, std::string>;
FileTree filesBelow(const std::filesystem::path& folder);

// The library files a run writes into the settings folder.
inline constexpr const char* kLibraryFiles[] = {"sorvfile.txt", "sorvplay.txt", "sorvfold.txt", "sorvtree.txt"};

// What a run leaves, for comparing one run with another: the drive's files
// ("drive/..."; without the manifest, which only an incremental run keeps)
// and the library files.
FileTree runOutcome(const std::filesystem::path& drive);

// The names of the files in which a run's tree differs from a full run's,
// for a failure message: none when they are the same.
std::vector<std::string> treeDifferences(const FileTree& tried, const FileTree& full);
