/*
 * Builds a music library of synthesised mp3 files on disk and alters it one random step at a time,
 * each step giving back a text that names it. The constructor lays out folders, songs and one
 * playlist; later steps change either the files or settings_, which writeLibrarySettings can put
 * into a settings folder. All random choices come from the one generator random_, so an added,
 * dropped or reordered draw shifts everything after it for the same seed. filesBelow and
 * runOutcome read back what a run left as maps from name to bytes, and treeDifferences compares
 * two of these.
 */
#include "support/changing_library.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "base/paths.h"
#include "formats/drive_manifest.h"
#include "support/scan_mp3_synth.h"
#include "support/workspace.h"

namespace fs = std::filesystem;

namespace {

// These lists are measured with std::size where they are drawn from, so entries can be added, but
// that changes the library a seed gives. With uniform sizes each text must fit 40 bytes; the
// longest now is "ohne Namen - Tune 999" with 21.
const char* const kArtists[] = {"Ada Moss", "The Quiet", "Berit", "Zed & Co", "ohne Namen"};
const char* const kAlbums[] = {"First", "Second Light", "B-Sides", "Live at Home"};
const char* const kGenres[] = {"Rock", "Jazz", "Folk"};
// Relative to root_. The "more" folders still get songs and give picks while "more" is not among
// the sources.
const char* const kFolders[] = {"music", "music/Rock", "music/Rock/Live", "music/Jazz", "more", "more/Old"};

// Entry 0 is the starting template and the one Change::Template falls back to. Each ends with a
// line feed, so that the menu multiplier can be appended as a new top-level line.
const char* const kTemplates[] = {
    // The shipped one, in short.
    "All Songs\n\t<FILES FMT=\"$a9 - $t ($d)\">\nArtist / Albums\n\t<ARTISTS>\n\t\t<ALBUMS>\n"
    "\t\t\t<FILES FMT=\"$n $t ($d)\">\nGenres / Songs\n\t<GENRES>\n\t\t<FILES  FMT=\"$a9 - $t ($d)\">\n"
    "Playlists\n\t<PLAYLISTS>\n\t\t<FILES FMT=\"$a9 - $t ($d)\">\nFolders\n\t<FOLDERS>\n"
    "\t\t<FILES FMT=\"$a9 - $t ($d)\">\nInformation\n\tSorvanel for KX40\n",
    "Songs\n\t<FILES FMT=\"$t\">\nFolders\n\t<FOLDERS>\n\t\t<FILES>\n",
    "Artists\n\t<ARTISTS>\n\t\t<FILES FMT=\"$n $t\">\nPlaylists\n\t<PLAYLISTS>\n\t\t<FILES>\n",
};

std::string nativeText(const fs::path& path) { return path.string(); }

}  // namespace

// The parameters are moved from here, so the body must use root_ and drive_. The folders have to
// exist before songs go into them, and the playlist comes last because it lists the songs found on
// disk.
ChangingLibrary::ChangingLibrary(fs::path root, fs::path drive, unsigned seed, int songs, bool uniformSizes)
    : root_(std::move(root)), drive_(std::move(drive)), random_(seed), uniformSizes_(uniformSizes) {
    for (const char* folder : kFolders) fs::create_directories(root_ / folder);
    fs::create_directories(drive_ / "Music");
    // "more" stands last, in step with moreAttached_ starting true: Change::SourceFolder rebuilds
    // the same order when it adds the folder again.
    settings_.sources = {nativeText(root_ / "music"), nativeText(drive_ / "Music"), nativeText(root_ / "more")};
    settings_.menuTemplate = kTemplates[0];
    for (int i = 0; i < songs; ++i) writeSong(songFolder() / ("song" + std::to_string(nextSong_++) + ".mp3"));
    writeSong(drive_ / "Music" / "on the drive.mp3");
    writePlaylist();
}

// A second call does nothing, so the lines are never added twice. Each artist then costs 1 + 2 + 2
// * 4200 = 8403 menu numbers.
void ChangingLibrary::multiplyMenus() {
    if (!menuMultiplier_.empty()) return;
    menuMultiplier_ = "Many\n\t<ARTISTS>\n";
    for (const char* copy : {"\t\tOne\n", "\t\tTwo\n"}) {
        menuMultiplier_ += copy;
        for (int more = 0; more < 4200; ++more) menuMultiplier_ += "\t\t\tMore\n";
    }
    // The added text is also kept by itself, since Change::Template cuts it off by its length to
    // recognise the template before it.
    settings_.menuTemplate += menuMultiplier_;
}

// The distribution's bounds are both inclusive, hence the - 1. The standard fixes the engine's
// numbers but not the distribution's, so a seed repeats a library only with the same standard
// library.
fs::path ChangingLibrary::songFolder() {
    return root_ / kFolders[std::uniform_int_distribution<std::size_t>(0, std::size(kFolders) - 1)(random_)];
}

// Reads the disk anew on each call, so no list has to be kept in step with the changes. The
// extension test leaves out the playlist.
std::vector<fs::path> ChangingLibrary::songs(bool onDriveToo) const {
    std::vector<fs::path> found;
    std::vector<fs::path> roots{root_};
    if (onDriveToo) roots.push_back(drive_ / "Music");
    for (const fs::path& under : roots)
        for (const auto& entry : fs::recursive_directory_iterator(under))
            if (entry.is_regular_file() && entry.path().extension() == ".mp3") found.push_back(entry.path());
    // The listing's own order differs between systems: pick by name.
    std::sort(found.begin(), found.end());
    return found;
}

// Needs at least one song in the folders searched: with none, all.size() - 1 would wrap around.
fs::path ChangingLibrary::pick(bool onDriveToo) {
    const std::vector<fs::path> all = songs(onDriveToo);
    return all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(random_)];
}

// A song with random tags: some titles carry their track number or artist
// name, which the strip options take off.
void ChangingLibrary::writeSong(const fs::path& path) {
    auto any = [this](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); };
    const std::string artist = kArtists[any(std::size(kArtists))];
    const int track = static_cast<int>(any(12)) + 1;
    std::string title = "Tune " + std::to_string(any(1000));
    // With track 7, "Tune 412" and artist "Berit", the three cases give "07 Tune 412", "Berit -
    // Tune 412" and plain "Tune 412".
    switch (any(3)) {
        case 0: title = (track < 10 ? "0" : "") + std::to_string(track) + " " + title; break;
        case 1: title = artist + " - " + title; break;
        default: break;
    }
    // Blanks after a text, which the cleaner takes off, give every field one length.
    auto text = [this](std::string field) {
        if (uniformSizes_) field.resize(40, ' ');
        return field;
    };
    // Elements in braces are evaluated left to right, so the album is drawn before the genre. The
    // title frame comes first, which lets Retag find "Tune " there.
    std::vector<synth::Id3Frame> frames{synth::textFrame("TIT2", text(title)), synth::textFrame("TPE1", text(artist)),
                                        synth::textFrame("TALB", text(kAlbums[any(std::size(kAlbums))])),
                                        synth::textFrame("TCON", text(kGenres[any(std::size(kGenres))])),
                                        synth::textFrame("TRCK", text(std::to_string(track)))};
    // Otherwise 3 to 8 frames. With uniform sizes this draw is not made, so the same seed gives
    // different songs in the two modes.
    const int frameCount = uniformSizes_ ? 4 : 3 + static_cast<int>(any(6));
    const std::string bytes = synth::id3v2(frames) + synth::frames(synth::mpeg1Layer3(128, 44100), frameCount);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A time no earlier stamp had, so that the quick check sees the change.
void ChangingLibrary::stampNewTime(const fs::path& path) {
    // Taken once per process and shared by all libraries. The first stamp is base + 5 s, the next
    // base + 10 s; such steps stay distinct even on FAT, which keeps write times to 2 seconds.
    static const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(path, base + std::chrono::seconds(++nextTime_ * 5));
}

// The playlist in the first source folder: a random part of its songs, some
// by relative path, some by full path, and a line naming no song.
void ChangingLibrary::writePlaylist() {
    std::ostringstream text;
    text << "#EXTM3U\r\n";
    for (const fs::path& song : songs(false)) {
        // One draw for each song, taken one time in four, so the number of songs also decides
        // where the generator stands afterwards.
        if (std::uniform_int_distribution<int>(0, 3)(random_) != 0) continue;
        const fs::path relative = fs::relative(song, root_ / "music");
        // A song under "more" would be "../more/song4.mp3" from the music folder and is written by
        // full path; one in "music/Rock" becomes "Rock/song3.mp3".
        if (relative.empty() || *relative.begin() == "..") text << song.string() << "\r\n";
        else text << relative.string() << "\r\n";
    }
    text << "gone away.mp3\r\n";
    // Renames, moves and removals do not touch the playlist, so its entries may name files that
    // are gone until this is called again.
    std::ofstream(root_ / "music" / "Mix.m3u", std::ios::binary | std::ios::trunc) << text.str();
}

// File changes take effect on disk at once. Changes to options, template and sources alter only
// settings_ and reach a run when the settings files are written again.
std::string ChangingLibrary::change(Change kind) {
    switch (kind) {
        case Change::Add: {
            const fs::path path = songFolder() / ("song" + std::to_string(nextSong_++) + ".mp3");
            writeSong(path);
            return "add " + path.string();
        }
        case Change::Remove: {
            const fs::path path = pick(true);
            fs::remove(path);
            return "remove " + path.string();
        }
        case Change::Rename: {
            const fs::path from = pick(true);
            // The counter is shared by added, renamed and moved songs, so no number is used twice.
            // Renaming leaves bytes and write time as they were.
            const fs::path to = from.parent_path() / ("renamed" + std::to_string(nextSong_++) + ".mp3");
            fs::rename(from, to);
            return "rename " + from.string() + " to " + to.string();
        }
        case Change::Move: {
            const fs::path from = pick(false);
            const fs::path to = songFolder() / from.filename();
            // This happens when the folder drawn is the one the song already lies in; the file is
            // then left alone.
            if (fs::exists(to)) return "move (none: " + to.string() + " exists)";
            fs::rename(from, to);
            return "move " + from.string() + " to " + to.string();
        }
        case Change::Retag: {
            // A new title of the same length: only the time tells the change.
            const fs::path path = pick(true);
            std::string bytes;
            {
                // The inner block closes the reading stream before the same file is opened for
                // writing.
                std::ifstream in(path, std::ios::binary);
                std::ostringstream read;
                read << in.rdbuf();
                bytes = read.str();
            }
            const std::size_t tune = bytes.find("Tune ");
            const std::size_t tone = bytes.find("Tone ");
            // Turns "Tune 412" into "Tone 412", and the next retag turns it back, with the file
            // size unchanged.
            if (tune != std::string::npos) bytes[tune + 1] = 'o';
            else if (tone != std::string::npos) bytes[tone + 1] = 'u';
            std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Must follow the write, which itself sets the file's time to now.
            stampNewTime(path);
            return "retag " + path.string();
        }
        case Change::Touch: {
            const fs::path path = pick(true);
            stampNewTime(path);
            return "touch " + path.string();
        }
        case Change::StripOption:
            if (std::uniform_int_distribution<int>(0, 1)(random_) == 0) settings_.stripTrack = !settings_.stripTrack;
            else settings_.stripArtist = !settings_.stripArtist;
            return "strip options";
        case Change::Template: {
            // Draws from 1 upwards; entry 0 is reached only through the line that picks next.
            const std::size_t choice = std::uniform_int_distribution<std::size_t>(1, std::size(kTemplates) - 1)(random_);
            const std::string current =
                settings_.menuTemplate.substr(0, settings_.menuTemplate.size() - menuMultiplier_.size());
            // The template differs after each call: drawing the one in use goes back to entry 0.
            const std::string next = current == kTemplates[choice] ? kTemplates[0] : kTemplates[choice];
            settings_.menuTemplate = next + menuMultiplier_;
            return "template";
        }
        case Change::Playlist:
            writePlaylist();
            return "playlist";
        case Change::SourceFolder:
            moreAttached_ = !moreAttached_;
            settings_.sources = {nativeText(root_ / "music"), nativeText(drive_ / "Music")};
            if (moreAttached_) settings_.sources.push_back(nativeText(root_ / "more"));
            return moreAttached_ ? "source folder added" : "source folder removed";
        case Change::OntoDrive: {
            const fs::path from = pick(false);
            const fs::path to = drive_ / "Music" / ("moved" + std::to_string(nextSong_++) + ".mp3");
            // On POSIX a rename cannot cross file systems, so root_ and drive_ must lie on the
            // same one.
            fs::rename(from, to);
            return "onto the drive: " + from.string();
        }
    }
    return "nothing";
}

void writeLibrarySettings(const fs::path& settingsFolder, const LibrarySettings& settings, const fs::path& drive,
                          bool incremental) {
    std::string sources;
    for (const std::string& source : settings.sources) sources += (sources.empty() ? "" : "\r\n") + source;
    std::string menu;
    // Expects bare line feeds in the template; each becomes a carriage return and line feed.
    for (const char c : settings.menuTemplate) menu += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string options;
    // An option that is off has no line at all. The file is written even when empty, so that
    // options of an earlier run do not stay behind.
    if (settings.stripTrack) options += "STRIPTRACK=yes\n";
    if (settings.stripArtist) options += "STRIPARTIST=yes\n";
    if (settings.recurse) options += "RECURSE=yes\n";
    if (incremental) options += "INCREMENTAL=yes\n";
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(settingsFolder / name, std::ios::binary | std::ios::trunc)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    write("sorvsrce.txt", sources);
    write("sorvmenu.txt", menu);
    write("sorvdest.txt", drive.string());
    write("sorvoptn.txt", options);
}

std::string ChangingLibrary::changeAtRandom() {
    // The cast needs kChangeKinds to equal the number of enumerators, and these to count up from
    // 0.
    return change(static_cast<Change>(std::uniform_int_distribution<int>(0, kChangeKinds - 1)(random_)));
}

// Holds every file whole in memory. Empty folders leave no trace in the result.
FileTree filesBelow(const fs::path& folder) {
    FileTree files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[fs::relative(entry.path(), folder).generic_string()] = bytes.str();
    }
    return files;
}

std::vector<std::string> treeDifferences(const FileTree& tried, const FileTree& full) {
    std::vector<std::string> names;
    // This pass finds files missing from full or different in it; the second finds those that only
    // full has, so each name is reported at most once.
    for (const auto& [name, bytes] : tried) {
        const auto other = full.find(name);
        if (other == full.end()) names.push_back("not in the full run's: " + name);
        else if (other->second != bytes) names.push_back("differs: " + name);
    }
    for (const auto& [name, bytes] : full)
        if (tried.count(name) == 0) names.push_back("only in the full run's: " + name);
    return names;
}

// Reads the settings folder's files as they are now, so it has to be called before another run
// overwrites them. The "drive/" prefix keeps the two groups of names apart in one map.
FileTree runOutcome(const fs::path& drive) {
    FileTree files;
    for (const auto& [name, bytes] : filesBelow(drive))
        if (name != "usr/content/" + std::string(kManifestFileName)) files["drive/" + name] = bytes;
    for (const char* name : kLibraryFiles) files[name] = readFile(settingsFile(name));
    return files;
}
