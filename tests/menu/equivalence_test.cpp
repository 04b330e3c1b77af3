// The tree builder against the plain builder it replaced (support/menu_oracle):
// over a generated library with shared and case-variant names, playlists and
// several source folders, the tree file, every level file, the playlist track
// file and the progress lines must come out byte for byte the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/box_text.h"
#include "base/paths.h"
#include "base/run_flags.h"
#include "app/settings_store.h"
#include "menu/tree_builder.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "formats/library_format.h"
#include "support/menu_oracle.h"
#include "support/menu_records.h"

namespace {

// A small linear congruential generator: the same library on every system.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : state_(seed) {}
    // Returns a number from 0 to bound - 1; bound must not be zero. The 32-bit state wraps around
    // by the rules of unsigned arithmetic, which makes the sequence the same everywhere. The low 8
    // bits are dropped because in a generator of this kind they repeat after short periods. That
    // leaves 24 bits, so bounds should stay below 16777216; the largest used here is 9000000.
    std::uint32_t below(std::uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }
    // Uses one draw, and the list must not be empty, as its size becomes the bound.
    template <typename T>
    const T& pick(const std::vector<T>& from) { return from[below(static_cast<std::uint32_t>(from.size()))]; }

private:
    std::uint32_t state_;
};

// The songs stay as values because playlist entries are derived from them; the folder list and
// playlist index are already the text of their files, which SetUp writes out unchanged.
struct Library {
    std::vector<MenuSong> songs;
    std::string folderList;
    std::string playlistIndex;
};

// Besides spellings that differ only in case, "Ab", "Ab C" and "Abc" begin alike, so grouping and
// ordering must compare whole names. The empty name stands for a song without an artist.
const std::vector<std::string> kArtists = {"ABBA", "Abba", "abba", "Zidoz Vovorov", "The Beatles", "Ab",
                                           "Ab C", "Abc", "Mizanul Vebo", "Ul", "Fa Famizan", ""};
const std::vector<std::string> kAlbums = {"Gold", "gold", "GOLD", "Greatest Hits", "Live", "7", "Blue", ""};
const std::vector<std::string> kGenres = {"Pop", "pop", "Rock", "Jazz", "Folk Rock", ""};
// Codes inside a title are found again by the later codes ("$p" under a
// playlist tag takes the playlist's name).
const std::vector<std::string> kTitles = {"Intro", "intro", "", "Hound Dog", "Song", "song", "Outro 2",
                                          "A", "Blue Moon", "Zebra", "Mix $p", "$a Live"};
// Folder names the songs lie in, below a source: some shared between artists.
const std::vector<std::string> kFolders = {"", "Pop", "Pop\\Gold", "Pop\\Live", "Rock", "Rock\\Gold",
                                           "Jazz\\Blue\\Deep", "Jazz"};

// Source 0 lies in SrcA, source 1 in SrcB and so on, which gives letters for up to 26 sources.
std::string sourceRoot(int source) { return musicPath(std::string("Src") + static_cast<char>('A' + source)); }

std::string withSeparators(const std::string& backslashPath) { return platform::nativePath(backslashPath); }

// Whole seconds, with the rest cut off: 270056 ms gives 04:30. Minutes do not roll over into
// hours, so the longest generated song, 3999999 ms, gives 66:39.
std::string playingTimeOf(long lengthMs) {
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", lengthMs / 1000 / 60, lengthMs / 1000 % 60);
    return text;
}

// songCount songs over `sources` source folders (1: single-source mode).
Library generateLibrary(std::uint32_t seed, int songCount, int sources) {
    // All choices come from this one sequence, in the order of the statements below. An added,
    // removed or moved draw changes everything generated after it, though both builders still get
    // the same library.
    Dice dice(seed);
    Library library;
    for (int number = 0; number < songCount; ++number) {
        MenuSong song;
        song.recordNumber = number;
        song.title = dice.pick(kTitles);
        // About one title in four gets a number, including empty titles, which then consist of a
        // blank and the number.
        if (dice.below(4) == 0) song.title += " " + std::to_string(dice.below(30));
        song.artist = dice.pick(kArtists);
        song.album = dice.pick(kAlbums);
        song.genre = dice.pick(kGenres);
        // Tracks run from 0 to 120, so numbers of one, two and three digits all occur.
        song.track = static_cast<int>(dice.below(121));
        song.lengthMs = static_cast<long>(dice.below(4000000));
        song.playingTime = playingTimeOf(song.lengthMs);
        song.fileSize = static_cast<long>(dice.below(9000000));
        song.bitrate = dice.below(2) ? 128000 : 192000;
        // File names repeat across folders so that playlists meet the same name twice.
        std::string fileName = song.title.empty() ? "Untitled" : song.title;
        // The number repeats every 97 songs: songs 3, 100, 197 and 294 all get 3. With equal
        // titles their file names are equal too, even in different folders.
        if (dice.below(4) != 0) fileName += " " + std::to_string(number % 97);
        fileName += ".mp3";
        const int source = static_cast<int>(dice.below(static_cast<std::uint32_t>(sources)));
        const std::string folder = dice.pick(kFolders);
        std::string path = sourceRoot(source) + platform::kPathSeparator;
        if (!folder.empty()) path += withSeparators(folder) + platform::kPathSeparator;
        song.path = path + fileName;
        library.songs.push_back(song);
    }

    // Every folder of kFolders and its parents, for each source.
    for (int source = 0; source < sources; ++source) {
        // A lone source is written under the special index kSingleSource; several sources are
        // numbered from 0.
        const std::int16_t index = sources == 1 ? kSingleSource : static_cast<std::int16_t>(source);
        library.folderList += sourceFolderLine(index, sourceRoot(source));
        // Parents stand before their subfolders. "Empty" and "Jazz\Blue" are listed although no
        // song lies directly in them. A folder added to kFolders has to be added here as well,
        // with its parents.
        for (const std::string& folder : {std::string("Pop"), std::string("Pop\\Gold"), std::string("Pop\\Live"),
                                          std::string("Rock"), std::string("Rock\\Gold"), std::string("Jazz"),
                                          std::string("Jazz\\Blue"), std::string("Jazz\\Blue\\Deep"),
                                          std::string("Empty")})
            library.folderList += subFolderLine(index, folder,
                                                sourceRoot(source) + platform::kPathSeparator + withSeparators(folder));
    }

    // Two of the names differ only in case and one has its extension in upper case, so playlists
    // must be told apart exactly as the plain builder does it.
    const std::vector<std::string> playlists = {"Mix 1.m3u", "mix 1.m3u", "Road.m3u", "Best Of.M3U", "x.m3u",
                                                "Long Name For A Playlist.m3u"};
    for (const std::string& playlist : playlists) {
        // Between 10 and 49 entries for each playlist.
        const int entries = 10 + static_cast<int>(dice.below(40));
        for (int k = 0; k < entries; ++k) {
            const MenuSong& song = library.songs[dice.below(static_cast<std::uint32_t>(songCount))];
            // Every generated path has a separator after its source folder, so the search always
            // finds one.
            const std::string fileName = song.path.substr(song.path.rfind(platform::kPathSeparator) + 1);
            std::string entry;
            // Six equally likely ways to refer to the chosen song, so that matching an entry to a
            // song is tried with bare names, relative and absolute paths, and names that are only
            // similar.
            switch (dice.below(6)) {
            case 0: entry = fileName; break;                                // the name alone
            case 1: entry = "../" + song.artist + "/" + fileName; break;    // relative, with slashes
            case 2: entry = song.path; break;                               // absolute
            case 3: entry = "my" + fileName; break;                         // the name as a tail
            case 4: {                                                       // another spelling: no match
                entry = fileName;
                // Turns ASCII lower case into upper case, where the two are 32 apart: "Song 5.mp3"
                // becomes "SONG 5.MP3".
                for (char& c : entry) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
                break;
            }
            default: entry = "C:\\Other\\" + fileName; break;
            }
            library.playlistIndex += playlistIndexLine(entry, playlist);
            if (dice.below(5) == 0) library.playlistIndex += playlistIndexLine(entry, playlist);   // repeated
        }
    }
    return library;
}

// Everything one build leaves behind, copied into memory, because the second build writes to the
// same paths.
struct Outputs {
    StepStatus status = kStepSuccess;
    std::string tree;
    std::vector<std::string> levelFiles;   // "(none)" where a level file was never written
    std::string playlistTracks;
    std::vector<std::string> progress;
};

// Pads the level to three digits: level 3 is sorvfile.003 in the settings folder.
std::string levelFile(int level) {
    char name[32];
    std::snprintf(name, sizeof name, "sorvfile.%03d", level);
    return settingsFile(name);
}

// Keeps a file that was never written apart from one that was written empty, so a builder that
// creates a needless file is noticed.
std::string contentOrNone(const std::string& path) { return fileExists(path) ? readFile(path) : "(none)"; }

// One disturbance for each case. SetUp applies the missing index and the overlong line to the
// input files; run applies the abort and the unwritable file before each build.
enum class Trouble { None, Abort, NoPlaylistIndex, LevelFileUnwritable, OverlongRecordLine };

struct EquivalenceCase {
    const char* name;
    const char* menuTemplate;   // nullptr: the default template
    int sources;
    Trouble trouble;
    // The verbose lines are the same code's; a few cases check them (under
    // Wine every progress line costs a window update).
    bool verbose = false;
};

class Equivalence : public ::testing::TestWithParam<EquivalenceCase> {
protected:
    // The seed depends only on the number of sources, so all cases with three sources share one
    // library and differ in template, trouble and verbosity.
    void SetUp() override {
        const EquivalenceCase& param = GetParam();
        library_ = generateLibrary(20240611u + static_cast<std::uint32_t>(param.sources), 320, param.sources);
        // A title of 1200 characters makes the record line of song 7 far longer than any other. It
        // is set after generation, so the playlists and paths keep the old title.
        if (param.trouble == Trouble::OverlongRecordLine) library_.songs[7].title = std::string(1200, 'x');
        writeFile(menu_.library, songRecords(library_.songs));
        writeFile(menu_.folderList, library_.folderList);
        // Without the write the path still goes to the builders, but no file is there.
        if (param.trouble != Trouble::NoPlaylistIndex) writeFile(menu_.playlistIndex, library_.playlistIndex);
        menu_.inputs.templateLines = FixedInputs::lines(param.menuTemplate ? param.menuTemplate : kDefaultMenuTemplate);
        menu_.inputs.verbose = param.verbose;
    }

    template <typename Build>
    Outputs run(Build build) {
        // Clears the level files and the track file of the run before; otherwise a file left by
        // the first builder could pass for one written by the second. Removing a file that does
        // not exist fails without harm.
        for (int level = 0; level <= 10; ++level) std::remove(levelFile(level).c_str());
        std::remove(settingsFile("sorvtemp.txt").c_str());
        // A folder with the name of the level 1 file makes opening that file for writing fail. It
        // is created for each build, after the removal above, so both builders meet the same
        // obstacle.
        if (GetParam().trouble == Trouble::LevelFileUnwritable) platform::createFolder(levelFile(1));
        menu_.progress.clear();
        // The abort flag is shared by the whole program. It is already up when the build starts,
        // and it is lowered right afterwards so that it cannot reach the next build or test.
        abortRequested = GetParam().trouble == Trouble::Abort;
        Outputs outputs;
        outputs.status = build(menu_.inputs, menu_.library, menu_.playlistIndex, menu_.folderList, menu_.tree);
        abortRequested = false;
        outputs.progress = menu_.progress.lines();
        outputs.tree = readFile(menu_.tree);
        for (int level = 0; level <= 10; ++level) outputs.levelFiles.push_back(contentOrNone(levelFile(level)));
        outputs.playlistTracks = contentOrNone(settingsFile("sorvtemp.txt"));
        return outputs;
    }

    // Holds the paths, inputs and recorded progress that both builds use in turn; googletest makes
    // a new fixture for every case.
    MenuWorkspace menu_;
    Library library_;
};

TEST_P(Equivalence, OutputsEqualThePlainBuilders) {
    const Outputs expected = run(oracle::buildMenuTree);
    // The wrapper gives the builder the same five parameters as the oracle, supplying the counts
    // it also wants. Those counts are not compared.
    const Outputs actual = run([](const RunInputs& inputs, const std::string& library, const std::string& playlistIndex,
                                  const std::string& folderList, const std::string& tree) {
        RunCounts counts;
        return ::buildMenuTree(inputs, library, playlistIndex, folderList, tree, counts);
    });
    // Two empty trees would be equal and prove nothing, so the plain builder must have written
    // something, even in the abort and trouble cases.
    ASSERT_GT(expected.tree.size(), 0u);
    EXPECT_EQ(actual.status, expected.status);
    // The comparison is made inside EXPECT_TRUE so that a failure prints one short message instead
    // of both files in full.
    EXPECT_TRUE(actual.tree == expected.tree) << "tree files differ";
    for (int level = 0; level <= 10; ++level)
        EXPECT_TRUE(actual.levelFiles[level] == expected.levelFiles[level]) << "level file " << level << " differs";
    EXPECT_TRUE(actual.playlistTracks == expected.playlistTracks) << "playlist track files differ";
    EXPECT_TRUE(actual.progress == expected.progress) << "progress lines differ";
}

// Each template is a small indented tree in which tabs set the nesting. Between them they place
// playlists under artists, folders under genres, lists below plain text, widths after format
// codes, and the same list twice. The trouble cases follow at the end.
INSTANTIATE_TEST_SUITE_P(
    Templates, Equivalence,
    ::testing::Values(
        EquivalenceCase{"default", nullptr, 3, Trouble::None},
        EquivalenceCase{"default, one source", nullptr, 1, Trouble::None},
        EquivalenceCase{"playlists under artists",
                        "<ARTISTS>\n\t<PLAYLISTS>\n\t\t<FILES FMT=\"$n $t\">\n"
                        "<PLAYLISTS FMT=\"$p ($a)\">\n\t<PLAYLISTS>\n\t\t<FILES>\n"
                        "Lists\n\t<ARTISTS FMT=\"$a9\">\n\t\tSome\n\t\t\t<PLAYLISTS FMT=\"$p $g\">\n"
                        "\t\t\t\t<ALBUMS>\n\t\t\t\t\t<FILES>\n",
                        3, Trouble::None, true},
        EquivalenceCase{"folders under genres",
                        "<GENRES>\n\t<FOLDERS>\n<GENRES FMT=\"$g\">\n\tBy folder\n\t\t<FOLDERS>\n"
                        "<ARTISTS>\n\t<ALBUMS FMT=\"$l $g\">\n\t\t<GENRES>\n\t\t\t<FOLDERS>\n",
                        3, Trouble::None},
        EquivalenceCase{"folders under genres, one source", "<GENRES>\n\t<FOLDERS>\n\t<FILES FMT=\"$t\">\n", 1,
                        Trouble::None},
        EquivalenceCase{"widths",
                        "<ALBUMS FMT=\"$a9 - $l04 ($d)\">\n\t<FILES FMT=\"$n $t\">\n"
                        "<ARTISTS FMT=\"$l\">\n\t<ALBUMS>\n\t\t<FILES FMT=\"$t ($d)\">\n"
                        "Songs\n\t<FILES FMT=\"$n $t\">\n\t<FILES FMT=\"$a9 - $t ($d)\">\n\t<FILES FMT=\"$a\">\n"
                        "<GENRES FMT=\"$g3 $a0 $n\">\n\t<ARTISTS FMT=\"$a4 $l\">\n\t\t<FILES FMT=\"$d $t\">\n",
                        3, Trouble::None},
        EquivalenceCase{"same list twice", "<GENRES>\n<GENRES>\n\t<FILES FMT=\"$t\">\n<ARTISTS>\nA\n\t<ARTISTS>\n", 3,
                        Trouble::None, true},
        EquivalenceCase{"abort", nullptr, 3, Trouble::Abort},
        EquivalenceCase{"no playlist index", nullptr, 3, Trouble::NoPlaylistIndex},
        EquivalenceCase{"level file unwritable",
                        "<GENRES>\n\t<ARTISTS>\n\t\t<FILES>\n\t<FOLDERS>\nAll\n\t<PLAYLISTS>\n\t\t<FILES>\n", 3,
                        Trouble::LevelFileUnwritable, true},
        EquivalenceCase{"overlong record line", "<ARTISTS>\n\t<ALBUMS>\n\t\t<FILES>\n<PLAYLISTS>\n\t<FILES>\n", 3,
                        Trouble::OverlongRecordLine, true}),
    [](const ::testing::TestParamInfo<EquivalenceCase>& info) {
        // Googletest allows only letters, digits and underscores in a test name, so other
        // characters become underscores: "default, one source" turns into "default__one_source".
        // Names must still differ after this change.
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ? *c : '_';
        return name;
    });

}  // namespace
