/*
 * Checks the text form of a scan cache: writing it, reading it back, deciding whether a kept read
 * still stands for a file, and refusing damaged or foreign text. A shared table of songs with
 * ordinary, extreme and awkward values is turned into a cache keyed by path, which then passes
 * through formatScanCache and parseScanCache. The refusal tests begin with text that is well
 * formed and alter it. Several tests pick songs by position, so the order of the table is part of
 * what they rely on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/sha256.h"
#include "formats/scan_cache.h"
#include "formats/sealed_text.h"
#include "formats/library_format.h"
#include "support/damaged_text.h"

namespace {

using namespace std::string_literals;

// Leaves path, recordNumber and playlistName at their defaults; the tests that need them set them
// afterwards.
TrackRecord record(std::string title, std::string artist, std::string album, std::string genre,
                   std::int16_t track, std::int32_t fileSize, std::int32_t lengthMs, std::int32_t bitrate) {
    TrackRecord made;
    made.title = std::move(title);
    made.artist = std::move(artist);
    made.album = std::move(album);
    made.genre = std::move(genre);
    made.trackNumber = track;
    made.fileSize = fileSize;
    made.lengthMs = lengthMs;
    made.bitrate = bitrate;
    return made;
}

// Makes an accepted read with both strip options and the progress lines at their defaults. The
// size given here is separate from the fileSize inside the record, so the two may differ: the huge
// song has 9000000000 here but 2147483647 in its record.
CachedRead cachedRead(TrackRecord made, std::int64_t size, std::int64_t modified) {
    CachedRead read;
    read.size = size;
    read.modified = modified;
    read.accepted = true;
    read.record = std::move(made);
    return read;
}

struct Song {
    std::string path;
    CachedRead read;
};

// Builds a fresh table on each call, so a test can shrink or change its copy. Positions matter: 0
// is the Night-Drive song, 7 is the refused 48k file, and DamagedFileIsRefusedWhole keeps the
// first three. New songs belong at the end.
std::vector<Song> songs() {
    std::vector<Song> table = {
        {"C:\\Music\\Rock\\03_Night_Drive.mp3",
         cachedRead(record("Night-Drive", "Unknown", "Unknown", "Other", 3, 4321000, 270056, 128000), 4321000,
                    133000000000000000)},
        {"C:\\Music\\empty.mp3", cachedRead(record("", "", "", "", 0, 0, 0, 0), 0, 0)},
        {"/m/huge.mp3", cachedRead(record("Huge", "A", "B", "Blues", 32767, 2147483647, 2147483647, 2147483647),
                                   9000000000, -1)},
        {"/m/negative.mp3", cachedRead(record("Neg", "A", "B", "C", -32768, 1, -1, -2147483647 - 1), 1, 1)},
        {"/m/odd <1> <2>.mp3",
         cachedRead(record("Odd <1> title%\t", " lead", "tab\there", "100%", 1, 10, 61000, 320000), 10, 2)},
        {"/m/bytes\x7f\x80\xff.mp3",
         cachedRead(record("\xe9t\xe9", "\x01\x1f", "\r\n", std::string(50, 'g'), 9, 5, 5, 5), 5, 5)},
        {"/m/long.mp3", cachedRead(record(std::string(100, 't'), std::string(100, 'a'), std::string(100, 'b'),
                                          std::string(50, 'c'), 12, 123, 4567, 96000),
                                   123, 77)},
    };
    // These settings go in by position, after the table is built, so that both strip options occur
    // alone and together and one record has a playlist name. Inserting a song above would move
    // them to other songs.
    table[1].read.stripTrackNumbers = true;
    table[2].read.stripArtistNames = true;
    table[3].read.stripTrackNumbers = table[3].read.stripArtistNames = true;
    table[6].read.record.playlistName = "kept.m3u";
    // A file the scan turned down: accepted stays unset and the record stays empty, but the size
    // and the progress line must still survive the round trip.
    Song refused{"/m/48k.mp3", CachedRead()};
    refused.read.size = 418;
    refused.read.progressLines = {"      ERROR: KX40 cannot play 48000 sample rate"};
    table.push_back(refused);
    Song lines{"/m/lines.mp3", cachedRead(record("L", "A", "B", "C", 1, 2, 3, 4), 2, 3)};
    // Empty lines at the start and end show that the number of progress lines is kept, and the tab
    // inside the middle one must not split it into two fields.
    lines.read.progressLines = {"", "second\tline", ""};
    table.push_back(lines);
    return table;
}

ScanCache cacheOf(const std::vector<Song>& table) {
    ScanCache cache;
    for (const Song& song : table) cache.reads[song.path] = song.read;
    return cache;
}

TEST(ScanCache, WorkedExample) {
    ScanCache cache;
    cache.reads["C:\\Music\\Rock\\03_Night_Drive.mp3"] = songs()[0].read;
    cache.reads["/m/48k.mp3"] = songs()[7].read;
    // The entry for /m/48k.mp3 comes first although it was added second: entries follow the byte
    // order of their paths, and '/' (0x2F) is below 'C' (0x43). The refused read writes its empty
    // texts as empty fields and its progress line as an extra last field.
    const std::string head =
        "sorvanel-scan-cache 1\n"
        "t\t/m/48k.mp3\t418\t0\t0\t0\t0\t\t\t\t\t\t0\t0\t0\t0\t      ERROR: KX40 cannot play 48000 sample rate\n"
        "t\tC:\\Music\\Rock\\03_Night_Drive.mp3\t4321000\t133000000000000000\t0\t0\t1\tNight-Drive\t\tUnknown"
        "\tUnknown\tOther\t3\t4321000\t270056\t128000\n";
    // The digest is taken over everything before it, including the header line and the last line
    // feed.
    EXPECT_EQ(formatScanCache(cache), head + "sha256\t" + sha256Hex(head) + "\n");
}

// What the scan writes from a kept read is byte for byte what it wrote from
// the file, under whatever record number the song has now.
TEST(ScanCache, KeptReadGivesTheSameRecordUnderAnyNumber) {
    const std::vector<Song> table = songs();
    const std::optional<ScanCache> parsed = parseScanCache(formatScanCache(cacheOf(table)));
    ASSERT_TRUE(parsed);
    for (const Song& song : table) {
        const auto found = parsed->reads.find(song.path);
        ASSERT_NE(found, parsed->reads.end()) << song.path;
        EXPECT_EQ(found->second, song.read) << song.path;
        for (const std::int16_t recordNumber : {0, 1, 4660, 32767}) {
            // The kept read has neither path nor record number of its own, so the expected record
            // gets both here, just as cachedRecord is given them as arguments.
            TrackRecord expected = song.read.record;
            expected.path = song.path;
            expected.recordNumber = recordNumber;
            EXPECT_EQ(recordText(cachedRecord(found->second, song.path, recordNumber)), recordText(expected));
        }
    }
    // A cache without entries is still a valid file and parses to zero reads; it is not treated as
    // a failure.
    EXPECT_EQ(parseScanCache(formatScanCache(ScanCache()))->reads.size(), 0u);
}

TEST(ScanCache, ReadStandsOnlyForTheSameFileAndOptions) {
    const ScanCache cache = cacheOf(songs());
    const CachedRead& read = cache.reads.at("C:\\Music\\Rock\\03_Night_Drive.mp3");
    // The exact match comes first; each line after it changes one of size, time and the two strip
    // options, so a failure names the comparison that was lost.
    EXPECT_TRUE(readStandsFor(read, 4321000, 133000000000000000, false, false));
    EXPECT_FALSE(readStandsFor(read, 4321001, 133000000000000000, false, false));
    EXPECT_FALSE(readStandsFor(read, 4321000, 133000000000000000 - 1, false, false));
    EXPECT_FALSE(readStandsFor(read, 4321000, 133000000000000000, true, false));
    EXPECT_FALSE(readStandsFor(read, 4321000, 133000000000000000, false, true));
}

TEST(ScanCache, DamagedFileIsRefusedWhole) {
    std::vector<Song> table = songs();
    table.resize(3);
    const std::string file = formatScanCache(cacheOf(table));
    // A shortened file must give no cache at all, not the entries that came through whole.
    for (const std::string& copy : cutShort(file)) EXPECT_FALSE(parseScanCache(copy)) << copy.size() << " bytes";
    for (const std::string& copy : withOneByteChanged(file, 11, 2000)) EXPECT_FALSE(parseScanCache(copy)) << copy;
}

TEST(ScanCache, OtherVersionsAndFormsAreRefused) {
    const std::string entry = "t\t/m/a.mp3\t1\t2\t0\t1\t1\tT\t\tA\tB\tC\t3\t1\t1000\t128000\n";
    // Proves that the unaltered entry is accepted. Without this, the refusals below could all pass
    // because of some unrelated mistake in the entry.
    ASSERT_TRUE(parseScanCache(sealedText("sorvanel-scan-cache 1", entry)));
    // Apart from the fourth text, which has no digest, these are sealed with a matching digest, so
    // the refusal has to come from the content: a wrong header, the same path twice, a missing
    // bitrate, a flag of 2, a track of 32768 (one above 16 bits), a size of 2147483648 (one above
    // 32 bits), a negative size, a bare percent sign or an unknown first field.
    const std::string files[] = {
        sealedText("sorvanel-scan-cache 0", entry),
        sealedText("sorvanel-scan-cache 2", entry),
        sealedText("sorvanel-manifest 1", entry),
        "sorvanel-scan-cache 1\n" + entry,
        sealedText("sorvanel-scan-cache 1", entry + entry),
        sealedText("sorvanel-scan-cache 1", "t\t/m/a.mp3\t1\t2\t0\t1\t1\tT\t\tA\tB\tC\t3\t1\t1000\n"),
        sealedText("sorvanel-scan-cache 1", "t\t/m/a.mp3\t1\t2\t0\t2\t1\tT\t\tA\tB\tC\t3\t1\t1000\t128000\n"),
        sealedText("sorvanel-scan-cache 1", "t\t/m/a.mp3\t1\t2\t0\t1\t1\tT\t\tA\tB\tC\t32768\t1\t1000\t128000\n"),
        sealedText("sorvanel-scan-cache 1", "t\t/m/a.mp3\t1\t2\t0\t1\t1\tT\t\tA\tB\tC\t3\t2147483648\t1000\t1\n"),
        sealedText("sorvanel-scan-cache 1", "t\t/m/a.mp3\t-1\t2\t0\t1\t1\tT\t\tA\tB\tC\t3\t1\t1000\t128000\n"),
        sealedText("sorvanel-scan-cache 1", "t\t/m/a.mp3\t1\t2\t0\t1\t1\tT\t\tA\tB\tC\t3\t1\t1000\t128000\t%\n"),
        sealedText("sorvanel-scan-cache 1", "T\t/m/a.mp3\t1\t2\t0\t1\t1\tT\t\tA\tB\tC\t3\t1\t1000\t128000\n"),
    };
    for (const std::string& file : files) EXPECT_FALSE(parseScanCache(file)) << file;
    EXPECT_FALSE(parseScanCache(""));
}

}  // namespace
