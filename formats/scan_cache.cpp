/*
 * Turns a map of cached reads into sealed text and back, and tells whether a kept read may be used
 * again. The writer puts one line per path through the field appenders of sealed_text; the reader
 * hands parseEntry to parseSealedMap, which calls it for each line and gives up the whole file at
 * the first refusal. Writer and parseEntry share one field order by position, so a field added or
 * moved in one must be added or moved in the other. readStandsFor is the test to pass before
 * cachedRecord, which checks nothing itself.
 */
#include "formats/scan_cache.h"

#include <limits>

#include "formats/sealed_text.h"

namespace {

constexpr std::string_view kScanCacheHeader = "sorvanel-scan-cache 1";
// Fields from index 16 on are progress lines, so an entry without them has exactly 16 fields.
constexpr std::size_t kFixedFieldCount = 16;   // "t" to the bitrate

// The limits of the target type are applied before the cast, so narrowing cannot change a value:
// "32768" as a 16-bit track number is refused and does not become -32768.
template <typename Integer>
std::optional<Integer> parseWithin(std::string_view field) {
    const std::optional<std::int64_t> number =
        parseDecimal(field, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max());
    if (!number) return std::nullopt;
    return static_cast<Integer>(*number);
}

std::optional<bool> parseFlag(std::string_view field) {
    if (field == "0") return false;
    if (field == "1") return true;
    return std::nullopt;
}

// Leaves out path and recordNumber: the cache text holds neither in the record, so a read parsed
// back would otherwise differ from the one written.
bool sameRecordFields(const TrackRecord& a, const TrackRecord& b) {
    return a.title == b.title && a.playlistName == b.playlistName && a.artist == b.artist &&
           a.album == b.album && a.genre == b.genre && a.trackNumber == b.trackNumber &&
           a.fileSize == b.fileSize && a.lengthMs == b.lengthMs && a.bitrate == b.bitrate;
}

// One entry from the fields of its line; false when any field is out of form.
bool parseEntry(const std::vector<std::string_view>& fields, std::string& path, CachedRead& read) {
    // The count is checked first because the fixed indices below, up to 15, are used without a
    // further check.
    if (fields.size() < kFixedFieldCount || fields[0] != "t") return false;
    std::optional<std::string> texts[6];
    // Index 1 is the path, 7 to 11 are title, playlist, artist, album and genre; texts[k] comes
    // from field textFields[k], and the moves below rely on that order.
    const std::size_t textFields[6] = {1, 7, 8, 9, 10, 11};
    for (int k = 0; k < 6; ++k) {
        texts[k] = unescaped(fields[textFields[k]]);
        if (!texts[k]) return false;
    }
    const std::optional<platform::FileStamp> stamp = parseStampFields(fields[2], fields[3]);
    const auto stripTrack = parseFlag(fields[4]);
    const auto stripArtist = parseFlag(fields[5]);
    const auto accepted = parseFlag(fields[6]);
    const auto track = parseWithin<std::int16_t>(fields[12]);
    const auto fileSize = parseWithin<std::int32_t>(fields[13]);
    const auto lengthMs = parseWithin<std::int32_t>(fields[14]);
    const auto bitrate = parseWithin<std::int32_t>(fields[15]);
    if (!stamp || !stripTrack || !stripArtist || !accepted || !track || !fileSize ||
        !lengthMs || !bitrate)
        return false;
    path = std::move(*texts[0]);
    read.stamp = *stamp;
    read.stripTrackNumbers = *stripTrack;
    read.stripArtistNames = *stripArtist;
    read.accepted = *accepted;
    read.record.title = std::move(*texts[1]);
    read.record.playlistName = std::move(*texts[2]);
    read.record.artist = std::move(*texts[3]);
    read.record.album = std::move(*texts[4]);
    read.record.genre = std::move(*texts[5]);
    read.record.trackNumber = *track;
    read.record.fileSize = *fileSize;
    read.record.lengthMs = *lengthMs;
    read.record.bitrate = *bitrate;
    // A line of 18 fields gives two progress lines, from fields 16 and 17. A refusal here leaves
    // path and read partly filled, which does no harm in parseSealedMap: it drops its local key
    // and value.
    for (std::size_t k = kFixedFieldCount; k < fields.size(); ++k) {
        std::optional<std::string> line = unescaped(fields[k]);
        if (!line) return false;
        read.progressLines.push_back(std::move(*line));
    }
    return true;
}

}  // namespace

bool operator==(const CachedRead& a, const CachedRead& b) {
    return a.stamp == b.stamp && a.stripTrackNumbers == b.stripTrackNumbers &&
           a.stripArtistNames == b.stripArtistNames && a.accepted == b.accepted &&
           sameRecordFields(a.record, b.record) && a.progressLines == b.progressLines;
}

std::string formatScanCache(const ScanCache& cache) {
    std::string body;
    body.reserve(cache.reads.size() * 256);
    // The map iterates in ascending key order, which parseSealedMap demands when the file is read
    // back.
    for (const auto& [path, read] : cache.reads) {
        body.push_back('t');
        appendField(body, path);
        appendStampFields(body, read.stamp);
        appendNumberField(body, read.stripTrackNumbers ? 1 : 0);
        appendNumberField(body, read.stripArtistNames ? 1 : 0);
        appendNumberField(body, read.accepted ? 1 : 0);
        appendField(body, read.record.title);
        appendField(body, read.record.playlistName);
        appendField(body, read.record.artist);
        appendField(body, read.record.album);
        appendField(body, read.record.genre);
        appendNumberField(body, read.record.trackNumber);
        appendNumberField(body, read.record.fileSize);
        appendNumberField(body, read.record.lengthMs);
        appendNumberField(body, read.record.bitrate);
        // These must stay last: their count is not written, and the reader takes whatever follows
        // the bitrate as progress lines.
        for (const std::string& line : read.progressLines) appendField(body, line);
        body.push_back('\n');
    }
    return sealedText(kScanCacheHeader, body);
}

std::optional<ScanCache> parseScanCache(std::string_view file) {
    ScanCache cache;
    // On a refusal the entries read before it are already in cache.reads; returning no value
    // discards them too.
    if (!parseSealedMap(file, kScanCacheHeader, cache.reads, parseEntry)) return std::nullopt;
    return cache;
}

bool readStandsFor(const CachedRead& read, const platform::FileStamp& stamp, bool stripTrackNumbers,
                   bool stripArtistNames) {
    // accepted is not compared, so a read that was refused also stands for an unchanged file.
    return read.stamp == stamp && read.stripTrackNumbers == stripTrackNumbers &&
           read.stripArtistNames == stripArtistNames;
}

// Fills in a copy, so the cached entry stays as it was, and overwrites whatever path and number
// the kept record holds.
TrackRecord cachedRecord(const CachedRead& read, std::string_view path, std::int16_t recordNumber) {
    TrackRecord record = read.record;
    record.path = std::string(path);
    record.recordNumber = recordNumber;
    return record;
}
