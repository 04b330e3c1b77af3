/*
 * Runs whole scans over synthetic music folders and compares incremental scans, which may take
 * song reads from a cache file, with full scans of the same files. The recurring device is to put
 * other bytes under an unchanged size and time: output with the old content shows that the cache
 * was used, output with the new content that the song was read. A typical test fills the cache
 * with scan(true), changes something and scans again. A scan(false) removes the cache, so the
 * cache is looked at before the full reference scan is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/run_flags.h"
#include "base/step_status.h"
#include "formats/scan_cache.h"
#include "formats/sealed_text.h"
#include "platform/platform.h"
#include "scan/source_scan.h"
#include "support/fixed_inputs.h"
#include "support/progress_capture.h"
#include "support/scan_mp3_synth.h"
#include "support/wide_names.h"
#include "support/workspace.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The scan accepts songs made of the first frame and refuses those made of the second, which gives
// the libraries their refused songs.
const synth::Frame k44100 = synth::mpeg1Layer3(128, 44100);
const synth::Frame k48000 = synth::mpeg1Layer3(128, 48000);

// A tag and 40 frames of accepted audio. In one encoding, texts of equal length give files of
// equal size, which rewriteKeepingStamp needs.
std::string tagged(std::vector<synth::Id3Frame> frames, int major = 3) {
    return synth::id3v2(std::move(frames), major) + synth::frames(k44100, 40);
}

// What one scan leaves: the three library files and its progress lines.
struct Scan {
    StepStatus status = kStepSuccess;
    RunCounts counts;
    std::string library;
    std::string playlists;
    std::string folders;
    Lines progress;
};

// These are EXPECT checks, so one difference does not hide the others, and the label tells which
// comparison of a test failed.
void expectSame(const Scan& scan, const Scan& reference, const std::string& label) {
    EXPECT_EQ(scan.status, reference.status) << label;
    EXPECT_EQ(scan.library, reference.library) << label;
    EXPECT_EQ(scan.playlists, reference.playlists) << label;
    EXPECT_EQ(scan.folders, reference.folders) << label;
    EXPECT_EQ(scan.progress, reference.progress) << label;
}

// One library: files below the workspace by relative path, and the strip
// options it is scanned with.
struct Library {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    // Set by position in libraries(): a trailing "true" means this field, "false, true" the next
    // one. A field inserted before them would shift those values.
    bool stripTrack = false;
    bool stripArtist = false;
};

// Tests pick some of these by index (0 tagged, 1 untagged, 3 refused), so a new library belongs at
// the end.
std::vector<Library> libraries() {
    // The frame claims 0x7FFFFFF0 bytes, far more than the file holds. Full and incremental scans
    // must agree on what becomes of such a song.
    synth::Id3Frame oversized = synth::textFrame("TALB", "Cut");
    oversized.sizeField = 0x7FFFFFF0u;
    // Among the edge cases are a folder with nothing but a refused song, a genre number of 200, a
    // playlist naming a song that is not beside it, and tag texts of 80 to 150 characters.
    return {
        {"tagged",
         {{"Music\\Rock\\a.mp3", tagged({synth::textFrame("TIT2", "Night Drive"), synth::textFrame("TPE1", "The Band"),
                                         synth::textFrame("TALB", "Roads"), synth::textFrame("TCON", "(17)"),
                                         synth::textFrame("TRCK", "3/12")})},
          {"Music\\Rock\\road.m3u", "#EXTM3U\r\na.mp3\r\n..\\Jazz\\b.mp3\r\n"},
          {"Music\\Jazz\\b.mp3", tagged({synth::textFrame("TIT2", "Blue", synth::Encoding::Utf8),
                                         synth::textFrame("TPE1", "Trio")},
                                        4)},
          {"Music\\Jazz\\bad size.mp3", tagged({synth::textFrame("TIT2", "Bad Size"), oversized})}}},
        {"untagged",
         {{"Music\\03_Night_Drive.mp3", synth::frames(k44100, 30)},
          {"Music\\Sub\\plain.mp3", synth::stream(k44100, 54321)},
          {"Music\\Lists\\only.m3u", "plain.mp3\n"}}},
        {"id3v1",
         {{"Music\\v1.mp3", synth::frames(k44100, 30) + synth::id3v1("Title One", "Artist", "Album", 17)},
          {"Music\\bad genre.mp3", synth::frames(k44100, 30) + synth::id3v1("Odd Genre", "A", "B", 200)}}},
        {"refused 48000 Hz",
         {{"Music\\good.mp3", synth::frames(k44100, 30)},
          {"Music\\refused.mp3", synth::frames(k48000, 30)},
          {"Music\\Only Refused\\x.mp3", synth::id3v2({synth::textFrame("TIT2", "Never")}) + synth::frames(k48000, 30)},
          {"Music\\later.mp3", synth::frames(k44100, 31)}}},
        {"long titles",
         {{"Music\\long.mp3", tagged({synth::textFrame("TIT2", std::string(150, 't')),
                                      synth::textFrame("TPE1", std::string(120, 'a')),
                                      synth::textFrame("TALB", std::string(130, 'b')),
                                      synth::textFrame("TCON", std::string(80, 'g'))})},
          {"Music\\" + std::string(120, 'n') + ".mp3", synth::frames(k44100, 30)}}},
        {"strip track numbers",
         {{"Music\\a.mp3", tagged({synth::textFrame("TIT2", "03 - Night Drive"), synth::textFrame("TRCK", "3")})},
          {"Music\\04_Fourth.mp3", synth::frames(k44100, 30)}},
         true},
        {"strip artist names",
         {{"Music\\a.mp3", tagged({synth::textFrame("TIT2", "The Band - Song"), synth::textFrame("TPE1", "The Band")})},
          {"Music\\b.mp3", tagged({synth::textFrame("TIT2", "Other - Song"), synth::textFrame("TPE1", "Band")})}},
         false, true},
    };
}

class IncrementalScanTest : public ::testing::Test {
protected:
    IncrementalScanTest() {
        // The library files and the cache are written into this folder, so it has to exist before
        // the first scan.
        platform::createFolder(workspace.path("sorvanel_files"));
        inputs.recurse = true;
        inputs.sources = {workspace.path("Music")};
    }

    // A file below the workspace, with its folders. Its time is set back to a
    // whole second, which every system can set again exactly.
    std::string file(const std::string& relative, const std::string& bytes) {
        const std::string path = workspace.path(relative);
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, bytes);
        // The minute back also sets this time apart from that of a plain writeFile. Old Title and
        // New Title have the same length, so there the time alone gives the change away.
        fs::last_write_time(path, std::chrono::floor<std::chrono::seconds>(fs::last_write_time(path)) -
                                      std::chrono::seconds(60));
        return path;
    }
    // Takes over the library's strip options, which then stay set, and returns the .mp3 paths
    // only, so that the result can go to spoil and its size be compared with the number of cached
    // reads.
    std::vector<std::string> make(const Library& library) {
        inputs.stripTrack = library.stripTrack;
        inputs.stripArtist = library.stripArtist;
        std::vector<std::string> songs;
        for (const auto& [relative, bytes] : library.files) {
            const std::string path = file(relative, bytes);
            // The size check keeps substr in range. The match is case-sensitive, so sample songs
            // need a lower-case extension.
            if (relative.size() > 4 && relative.substr(relative.size() - 4) == ".mp3") songs.push_back(path);
        }
        return songs;
    }

    // New bytes under the old size and time: the quick check cannot tell.
    static void rewriteKeepingStamp(const std::string& path, const std::string& bytes) {
        platform::FileStamp before;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(platform::fileStamp(path, before));
        // With another size the quick check would notice the change, so replacements must match to
        // the byte, as Kopt Title does for Kept Title.
        ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), before.size);
        const fs::file_time_type time = fs::last_write_time(path);
        writeFile(path, bytes);
        fs::last_write_time(path, time);
        // A file system may round the time it is given, so the stamp is read back and compared.
        platform::FileStamp after;
        ASSERT_TRUE(platform::fileStamp(path, after));
        ASSERT_EQ(after.modified, before.modified) << path;
    }
    // Bytes without a frame: a read gives a record unlike any song's (no
    // bitrate), and accepts a file that was refused.
    static void spoil(const std::vector<std::string>& songs) {
        for (const std::string& path : songs) rewriteKeepingStamp(path, synth::junk(fs::file_size(path)));
    }

    // Scans with the inputs as the test left them, apart from the incremental flag, and collects
    // the results at once, since the next scan writes the same three files.
    Scan scan(bool incremental) {
        // Lines of earlier scans would otherwise count as progress of this one.
        capture.clear();
        inputs.incrementalRun = incremental;
        Scan result;
        result.status = scanSources(inputs, libraryPath, playlistPath, folderPath, result.counts);
        result.library = readFile(libraryPath);
        result.playlists = readFile(playlistPath);
        result.folders = readFile(folderPath);
        result.progress = capture.lines();
        return result;
    }

    // A missing file and one that does not parse both give nullopt, so a result means a usable
    // cache.
    std::optional<ScanCache> cache() const {
        if (!fileExists(cachePath)) return std::nullopt;
        return parseScanCache(readFile(cachePath));
    }
    bool cacheHolds(const std::string& path) const {
        const std::optional<ScanCache> kept = cache();
        // Reads are keyed by the song's full path, as file() returns it.
        return kept && kept->reads.count(path) == 1;
    }

    // Must stay ahead of the path constants: members are initialised in the order of their
    // declaration, and those call workspace.path.
    Workspace workspace;
    FixedInputs inputs;
    ProgressCapture capture;
    const std::string libraryPath = workspace.path("sorvanel_files\\sorvfile.txt");
    const std::string playlistPath = workspace.path("sorvanel_files\\sorvplay.txt");
    const std::string folderPath = workspace.path("sorvanel_files\\sorvfold.txt");
    const std::string cachePath = workspace.path("sorvanel_files\\sorvcach.txt");
};

// The first progress line of an incremental scan that finds a cache it cannot use. A cache that is
// merely absent brings no such line.
const std::string kUnusableLine = "   Scan cache not usable; every song is read";

// The second incremental scan runs after the songs are spoiled, so it can match the full scan only
// by taking them from the cache. The last scan of a round removes the cache, so the next library
// starts without one.
TEST_F(IncrementalScanTest, UnchangedSongsComeFromTheCacheWithTheFullScansBytesAndLines) {
    for (const Library& library : libraries()) {
        SCOPED_TRACE(library.name);
        fs::remove_all(workspace.path("Music"));
        const std::vector<std::string> songs = make(library);

        const Scan full = scan(false);
        ASSERT_FALSE(fileExists(cachePath));
        // With an empty library file the comparisons would hold without proving anything.
        ASSERT_NE(full.library, "");
        // No cache yet: every song is read, without a word about it.
        expectSame(scan(true), full, "first incremental scan");
        const std::optional<ScanCache> kept = cache();
        ASSERT_TRUE(kept);
        // Refused songs are kept too: the 48000 Hz library has four songs and leaves four reads.
        EXPECT_EQ(kept->reads.size(), songs.size());

        spoil(songs);
        expectSame(scan(true), full, "second incremental scan");

        // A scan without the option reads the spoiled bytes, and leaves no cache behind.
        const Scan reread = scan(false);
        EXPECT_NE(reread.library, full.library);
        EXPECT_FALSE(fileExists(cachePath));
    }
}

TEST_F(IncrementalScanTest, ChangedAddedAndRemovedSongs) {
    const std::string retagged = file("Music\\retagged.mp3", tagged({synth::textFrame("TIT2", "Old Title")}));
    const std::string kept = file("Music\\kept.mp3", tagged({synth::textFrame("TIT2", "Kept Title")}));
    file("Music\\Gone\\removed.mp3", synth::frames(k44100, 30));
    ASSERT_EQ(scan(true).status, kStepSuccess);

    // A new time: read again, though the size is the same.
    writeFile(retagged, tagged({synth::textFrame("TIT2", "New Title")}));
    // Same length and same stamp: the scan must still give Kept Title, which shows that it did not
    // read this song again.
    rewriteKeepingStamp(kept, tagged({synth::textFrame("TIT2", "Kopt Title")}));
    fs::remove_all(workspace.path("Music\\Gone"));
    const std::string added = file("Music\\added.mp3", tagged({synth::textFrame("TIT2", "Added")}));
    const Scan incremental = scan(true);
    // Taken now, because the full scan below removes the cache file.
    const std::optional<ScanCache> after = cache();

    // The first bytes go back, so that the full scan reads what the cache remembered and the two
    // can be compared.
    rewriteKeepingStamp(kept, tagged({synth::textFrame("TIT2", "Kept Title")}));
    const Scan full = scan(false);
    expectSame(incremental, full, "kept song as the cache has it");
    EXPECT_NE(full.library.find("New Title <"), std::string::npos);
    EXPECT_NE(full.library.find("Added <"), std::string::npos);

    ASSERT_TRUE(after);
    Lines names;
    for (const auto& entry : after->reads) names.push_back(entry.first);
    // The removed song must be gone from the cache. Its reads come out in path order, so the
    // expected names are sorted.
    Lines expected{added, kept, retagged};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(after->reads.at(retagged).record.title, "New Title");
}

TEST_F(IncrementalScanTest, ChangedStripOptionReadsAgain) {
    file("Music\\a.mp3", tagged({synth::textFrame("TIT2", "03 - The Band - Song"), synth::textFrame("TRCK", "3"),
                                 synth::textFrame("TPE1", "The Band")}));
    // Starting with both off, each step flips one option: track on, artist on, track off, artist
    // off. A cached title stripped under the former options would differ from the full scan's.
    for (const auto& [stripTrack, stripArtist] : {std::pair{true, false}, {true, true}, {false, true}, {false, false}}) {
        SCOPED_TRACE(std::to_string(stripTrack) + std::to_string(stripArtist));
        // Fills the cache under the options of the round before, whose full scan removed the last
        // one.
        scan(true);
        inputs.stripTrack = stripTrack;
        inputs.stripArtist = stripArtist;
        const Scan incremental = scan(true);
        expectSame(incremental, scan(false), "");
    }
}

TEST_F(IncrementalScanTest, VerboseReadsEverySongAndKeepsNoneOfTheirReads) {
    const std::vector<std::string> songs = make(libraries()[0]);
    const Scan quiet = scan(true);
    spoil(songs);
    inputs.verbose = true;
    const Scan verbose = scan(true);
    const std::optional<ScanCache> after = cache();
    ASSERT_TRUE(after);
    // The cache file is still written and parses; it just holds no reads.
    EXPECT_TRUE(after->reads.empty());
    expectSame(verbose, scan(false), "verbose");

    // The next quiet scan does not bring back what the verbose one saw changed.
    inputs.verbose = false;
    // This scan reads the spoiled songs and fills the cache; the one after it takes them from
    // there and must still show the spoiled content.
    scan(true);
    const Scan next = scan(true);
    EXPECT_NE(next.library, quiet.library);
    expectSame(next, scan(false), "after verbose");
}

// Damage of any kind listed here drops the whole cache: the songs are read, one line says so, and
// a complete cache replaces it. Spoiled songs that were refused before are now accepted, so even a
// refusal taken from the damaged cache would show.
TEST_F(IncrementalScanTest, DamagedCacheIsNotTrustedInPart) {
    const Library refused = libraries()[3];
    const std::vector<std::string> songs = make(refused);
    // Puts 0 in place of the last word of the header line and seals the body again under that
    // header, so that the header is what differs and not the seal. A text that cannot be unsealed
    // gives an empty one.
    const auto otherVersion = [](const std::string& text) {
        const std::string header = text.substr(0, text.find('\n'));
        const std::optional<std::string_view> body = unsealedBody(text, header);
        return body ? sealedText(header.substr(0, header.rfind(' ')) + " 0", *body) : std::string();
    };
    const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> damages = {
        {"empty", [](const std::string&) { return std::string(); }},
        {"cut short", [](const std::string& text) { return text.substr(0, text.size() / 2); }},
        {"last byte gone", [](const std::string& text) { return text.substr(0, text.size() - 1); }},
        {"one byte changed", [](const std::string& text) {
             std::string damaged = text;
             // Turns the g into G, which keeps the text readable and its length the same. The name
             // has to occur in the cache, as it does with this library.
             damaged[damaged.find("good.mp3")] ^= 0x20;
             return damaged;
         }},
        {"a zero byte", [](const std::string& text) {
             std::string damaged = text;
             damaged[text.size() / 3] = '\0';
             return damaged;
         }},
        {"random bytes", [](const std::string& text) {
             // The fixed seed gives the same bytes in every run.
             std::mt19937 random(7);
             std::string damaged(text.size(), '\0');
             for (char& c : damaged) c = static_cast<char>(random());
             return damaged;
         }},
        {"another version", otherVersion},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        // Puts back the bytes that the round before spoiled.
        for (const auto& [relative, bytes] : refused.files) file(relative, bytes);
        scan(true);
        const std::string good = readFile(cachePath);
        ASSERT_TRUE(parseScanCache(good));
        spoil(songs);
        const std::string damaged = damage(good);
        // Damage that changed nothing would leave the round testing an intact cache.
        ASSERT_NE(damaged, good);
        writeFile(cachePath, damaged);

        const Scan incremental = scan(true);
        const std::optional<ScanCache> rewritten = cache();
        Scan full = scan(false);
        // A full scan does not use the cache and so has no such line; it is the one difference
        // allowed.
        full.progress.insert(full.progress.begin(), kUnusableLine);
        expectSame(incremental, full, name);
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(rewritten->reads.size(), songs.size());
    }
}

TEST_F(IncrementalScanTest, WithoutTheOptionNoCacheIsWrittenAndAnOldOneIsRemoved) {
    make(libraries()[1]);
    scan(false);
    EXPECT_FALSE(fileExists(cachePath));
    EXPECT_FALSE(fileExists(workspace.path("sorvanel_files\\sorvcach.tmp")));
    scan(true);
    EXPECT_TRUE(cache());
    scan(false);
    EXPECT_FALSE(fileExists(cachePath));
}

// A source that cannot be found fails the scan, but its songs may only be out of reach for now, so
// their reads are kept.
TEST_F(IncrementalScanTest, SourceThatIsNotThereKeepsItsSongsReads) {
    const std::string one = file("One\\a.mp3", tagged({synth::textFrame("TIT2", "From One")}));
    const std::string two = file("Two\\b.mp3", tagged({synth::textFrame("TIT2", "From Two")}));
    inputs.sources = {workspace.path("One"), workspace.path("Two")};
    const Scan first = scan(true);
    // Moving the folder leaves the size and time of the files in it alone, so the cached read fits
    // again once it is back.
    fs::rename(workspace.path("Two"), workspace.path("Away"));
    EXPECT_EQ(scan(true).status, kStepFailure);
    EXPECT_TRUE(cacheHolds(one));
    EXPECT_TRUE(cacheHolds(two));

    fs::rename(workspace.path("Away"), workspace.path("Two"));
    // Were the returned song read again, the spoiled bytes would show in the comparison.
    spoil({two});
    expectSame(scan(true), first, "source back");
}

TEST_F(IncrementalScanTest, AbortedScanKeepsTheReadsOfTheSongsItDidNotComeTo) {
    const std::string a = file("Music\\a.mp3", tagged({synth::textFrame("TIT2", "A")}));
    const std::string b = file("Music\\b.mp3", tagged({synth::textFrame("TIT2", "B")}));
    const Scan first = scan(true);
    // The abort comes with the first numbered line, before the walk has got through both songs, so
    // a read it did not renew must be carried over from the old cache.
    capture.abortAtLineStarting("      Scanning 1:");
    scan(true);
    EXPECT_TRUE(cacheHolds(a));
    EXPECT_TRUE(cacheHolds(b));
    // The flag outlives the scan and is cleared before the next one.
    abortRequested = false;
    spoil({a, b});
    expectSame(scan(true), first, "after the abort");
}

// A failed cache write costs one progress line and nothing else: the status and the three library
// files still equal a full scan's.
TEST_F(IncrementalScanTest, CacheThatCannotBeWrittenIsReportedAndTheOldOneStays) {
    file("Music\\a.mp3", tagged({synth::textFrame("TIT2", "A")}));
    scan(true);
    const std::string old = readFile(cachePath);
    file("Music\\b.mp3", tagged({synth::textFrame("TIT2", "B")}));
    // A folder where the new cache is written first.
    platform::createFolder(workspace.path("sorvanel_files\\sorvcach.tmp"));
    const Scan incremental = scan(true);
    ASSERT_FALSE(incremental.progress.empty());
    EXPECT_EQ(withoutReason(incremental.progress.back()),
              "   ERROR: Cannot write the scan cache: " + platform::nativePath("sorvanel_files\\sorvcach.txt"));
    EXPECT_EQ(readFile(cachePath), old);
    Scan full = scan(false);
    // The whole line is borrowed, with the system's reason in it, since a full scan writes no
    // cache and cannot report this.
    full.progress.push_back(incremental.progress.back());
    expectSame(incremental, full, "");
}

// A scan whose reads all stand as the cache holds them leaves the file as it
// is; any other writes the cache a scan without one would write, or, when it
// did not come to every song, keeps the reads of those it did not come to.
TEST_F(IncrementalScanTest, CacheIsWrittenOnlyWhenWhatItHoldsChanged) {
    const std::string a = "Music\\a.mp3";
    const std::string b = "Music\\Sub\\b.mp3";
    const std::string tagA = tagged({synth::textFrame("TIT2", "A")});
    const std::string tagB = tagged({synth::textFrame("TIT2", "B")});
    // Moves the time by a second and leaves the bytes alone. The cached stamp no longer fits, so
    // the cache has to be written with the new one.
    const auto touch = [this](const std::string& relative) {
        const std::string path = workspace.path(relative);
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
    };
    struct Case {
        const char* name;
        // Applied between two incremental scans, when the cache holds both songs.
        std::function<void()> change;
        bool written;
    };
    // Removing one song while adding another, and renaming one, leave two songs, so a comparison
    // of counts alone would miss them. The aborted scan, the missing source and the doubled source
    // end with the same reads as before, so nothing is written.
    const std::vector<Case> cases = {
        {"nothing changed", [] {}, false},
        {"touched", [&] { touch(a); }, true},
        {"retagged", [&] { file(a, tagged({synth::textFrame("TIT2", "New")})); }, true},
        {"added", [&] { file("Music\\c.mp3", tagA); }, true},
        {"removed", [&] { fs::remove(workspace.path(b)); }, true},
        {"one removed, one added",
         [&] {
             fs::remove(workspace.path(b));
             file("Music\\c.mp3", tagB);
         },
         true},
        {"renamed", [&] { fs::rename(workspace.path(b), workspace.path("Music\\Sub\\c.mp3")); }, true},
        {"strip option", [&] { inputs.stripTrack = true; }, true},
        {"verbose", [&] { inputs.verbose = true; }, true},
        {"cache cut short",
         [&] { writeFile(cachePath, readFile(cachePath).substr(0, fs::file_size(cachePath) - 1)); }, true},
        {"aborted", [&] { capture.abortAtLineStarting("      Scanning 1:"); }, false},
        {"source not there", [&] { inputs.sources.push_back(workspace.path("Away")); }, false},
        {"source named twice", [&] { inputs.sources.push_back(workspace.path("Music")); }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(workspace.path("Music"));
        fs::remove(cachePath);
        // Cases change the sources, the strip option and verbose, so each round puts them back.
        inputs.sources = {workspace.path("Music")};
        inputs.stripTrack = inputs.verbose = false;
        file(a, tagA);
        file(b, tagB);
        scan(true);
        const std::string before = readFile(cachePath);
        test.change();
        // An hour back: a cache written again has the time of its writing.
        const fs::file_time_type old = fs::last_write_time(cachePath) - std::chrono::hours(1);
        fs::last_write_time(cachePath, old);
        const Scan incremental = scan(true);
        abortRequested = false;
        EXPECT_EQ(fs::last_write_time(cachePath) != old, test.written);
        const std::string after = readFile(cachePath);
        if (!test.written) {
            EXPECT_EQ(after, before);
            continue;
        }
        // The reference is the cache that a scan of the same songs and options writes with none to
        // start from. It must be equal byte for byte.
        fs::remove(cachePath);
        scan(true);
        EXPECT_EQ(after, readFile(cachePath));
    }
}

// A second thread makes the walk's system calls ahead of it: each scan, made
// once with it and once without, from the same files and the same cache, must
// leave the same files, lines and cache.
TEST_F(IncrementalScanTest, LookingAheadChangesNoFileNoLineAndNoCache) {
    // The libraries share one tree, so a later file replaces an earlier one at the same path, as
    // happens to Music\a.mp3. The last library leaves artist stripping on for the scans below.
    for (const Library& library : libraries()) make(library);
    file("Music\\Sub\\Deeper\\Deepest\\d.mp3", synth::frames(k44100, 33));
    file("Music\\Sub\\Deeper\\Empty\\notes.txt", "no music");
    // Removed once its listing is announced, after the look-ahead may have listed it.
    const std::string gone = workspace.path("Music\\Gone");
    // Built again before each scan, because the hook below deletes the folder while the scan runs.
    const auto makeGone = [&] {
        file("Music\\Gone\\lost.mp3", synth::frames(k44100, 34));
        file("Music\\Gone\\Below\\x.mp3", synth::frames(k44100, 35));
        file("Music\\Gone\\Below\\y.m3u", "x.mp3\n");
    };
    // The folder goes between its announcement and the walk's own listing. Even if the look-ahead
    // has listed it by then, the scan must report it as unreadable.
    capture.onLine([&](const std::string& line) {
        if (line == "   Scanning " + gone + platform::kPathSeparator + "*.*") fs::remove_all(gone);
    });
#if !defined(_WIN32)
    // Back leads to a folder above itself, a loop that is reported and not followed. Twin leads to
    // a neighbouring folder and is scanned under its own name.
    fs::create_directory_symlink(workspace.path("Music"), workspace.path("Music/Sub/Back"));
    fs::create_directory_symlink(workspace.path("Music/Jazz"), workspace.path("Music/Twin"));
#endif
    // The word none stands for an absent cache, so that absence can be compared and restored like
    // content.
    const auto cacheText = [&] { return fileExists(cachePath) ? readFile(cachePath) : std::string("none"); };

    // Makes one scan twice from the same files and cache, first without the look-ahead and then
    // with it, and returns the second so that callers can compare different kinds of scan.
    const auto compare = [&](bool incremental, const std::string& abortAt, const std::string& label) {
        const std::string cacheBefore = cacheText();
        Scan scans[2];
        std::string cachesAfter[2];
        for (int ahead = 0; ahead < 2; ++ahead) {
            // The first scan may have written or removed the cache, so the second gets the earlier
            // state back.
            if (cacheBefore == "none") fs::remove(cachePath);
            else writeFile(cachePath, cacheBefore);
            makeGone();
            setFoldersLookedAtAhead(ahead == 1);
            if (!abortAt.empty()) capture.abortAtLineStarting(abortAt);
            scans[ahead] = scan(incremental);
            abortRequested = false;
            cachesAfter[ahead] = cacheText();
        }
        // The setting outlives this function, so it is left on for later scans.
        setFoldersLookedAtAhead(true);
        expectSame(scans[1], scans[0], label);
        EXPECT_EQ(cachesAfter[1], cachesAfter[0]) << label;
        // An aborted scan may stop before it comes to the folder.
        if (abortAt.empty()) {
            // Shows that the folder really vanished in time; otherwise the two scans could agree
            // without having met the case.
            EXPECT_NE(std::find(scans[1].progress.begin(), scans[1].progress.end(), "   ERROR: Cannot read folder: " + gone),
                      scans[1].progress.end())
                << label;
        }
        return scans[1];
    };
    // The three calls go from a scan without a cache, through one that fills it, to one that reads
    // from it, and the library text must stay the same.
    const Scan full = compare(false, "", "full scan");
    EXPECT_EQ(compare(true, "", "no cache yet").library, full.library);
    EXPECT_EQ(compare(true, "", "from the cache").library, full.library);
#if !defined(_WIN32)
    EXPECT_NE(full.folders.find("Twin\\"), std::string::npos);
    EXPECT_NE(std::find(full.progress.begin(), full.progress.end(),
                        "   ERROR: Folder loop, not scanned: " + workspace.path("Music/Sub/Back")),
              full.progress.end());
#endif
    // Stops partway with a filled cache, when the second thread may be further along than the
    // walk.
    compare(true, "      Scanning 5:", "aborted");
}

TEST_F(IncrementalScanTest, NamesTheCodePageLacksComeFromTheCacheAsRead) {
    if (widenames::textCodePage() != 1252) GTEST_SKIP() << "the names' texts are written for code page 1252";
    platform::createFolder(workspace.path("Music"));
    widenames::makeLibrary(workspace.path("Music"));
    const Scan full = scan(false);
    // Fills the cache, from which the next scan must give these names just as the full scan read
    // them from the folder.
    scan(true);
    expectSame(scan(true), full, "");
}

}  // namespace
