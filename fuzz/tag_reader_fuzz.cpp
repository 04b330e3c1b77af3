// The tag reader over a whole music file. The scan reads a file's head and
// tail first and reads on only where the reader asks for more; that reading
// must give exactly what the reader gives over the whole file in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <string_view>

#include "fuzz_support.h"
#include "formats/library_format.h"
#include "scan/tag_reader.h"

namespace {

// The scan's first reading (readTrack): the head that serves an untagged
// file's frame walk and the front of the tag search, and the end of the file.
constexpr std::size_t kScanHeadBytes = 10000 + 4;
constexpr std::size_t kScanTailBytes = 1000;

// readTrack's reading loop over bytes in memory instead of an open file.
TrackReading readLikeTheScan(std::string_view whole, std::size_t headBytes, std::size_t tailBytes,
                             const TrackOptions& options) {
    const auto size = static_cast<std::int64_t>(whole.size());
    std::string_view head = whole.substr(0, std::min(whole.size(), headBytes));
    std::string_view tail;
    if (whole.size() > head.size()) tail = whole.substr(whole.size() - std::min(whole.size(), tailBytes));
    for (;;) {
        TrackReading reading = readTrackBytes(FileBytes(head, tail, size), "/m/x.mp3", "x", 7, options);
        if (reading.neededPrefix <= static_cast<std::int64_t>(head.size())) return reading;
        const std::int64_t wanted =
            std::min<std::int64_t>(size, std::max<std::int64_t>(reading.neededPrefix, 2 * static_cast<std::int64_t>(head.size())));
        head = whole.substr(0, static_cast<std::size_t>(wanted));
    }
}

std::string describe(const TrackReading& reading) {
    std::string text = reading.accepted ? "accepted\n" : "refused\n";
    text += recordText(reading.record);
    for (const std::string& line : reading.progressLines) text += line + "\n";
    return text;
}

// What the library file needs of an accepted record: texts that keep to their
// fields and lines, and a title line that reads back as it was written.
void checkRecord(const TrackReading& reading) {
    if (!reading.accepted) return;
    const TrackRecord& record = reading.record;
    const std::pair<const std::string*, std::size_t> texts[] = {{&record.title, kTitleCapacity},
                                                                {&record.artist, kArtistCapacity},
                                                                {&record.album, kAlbumCapacity},
                                                                {&record.genre, kGenreCapacity}};
    for (const auto& [text, capacity] : texts) {
        if (text->size() > capacity) reportFault("text longer than its field", *text);
        for (const char c : *text)
            if (static_cast<unsigned char>(c) < 0x20) reportFault("control byte in a record text", *text);
    }
    const std::string line = titleLine(record);
    const auto values = parseTitleLine(line);
    if (!values || values->title != record.title || values->recordNumber != record.recordNumber ||
        values->fileSize != std::to_string(record.fileSize) || values->path != record.path)
        reportFault("title line does not read back", line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    createFuzzWorkspace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InWorkspace inWorkspace;
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    // The options change what is cut from the title; the last byte picks them
    // so that every input is still a file as it stands.
    const unsigned char choice = size > 0 ? data[size - 1] : 0;
    const TrackOptions options{(choice & 1) != 0, (choice & 2) != 0, true};

    const TrackReading inMemory = readTrackBytes(FileBytes(whole), "/m/x.mp3", "x", 7, options);
    if (inMemory.neededPrefix != 0) reportMismatch("whole file reported missing bytes", "0", std::to_string(inMemory.neededPrefix));

    checkRecord(inMemory);
    const std::string expected = describe(inMemory);
    const std::string asScanned = describe(readLikeTheScan(whole, kScanHeadBytes, kScanTailBytes, options));
    if (asScanned != expected) reportMismatch("head and tail reading differs from the whole file", expected, asScanned);
    // A small head makes files of a few kilobytes take the paths of large ones.
    const std::string smallHead = describe(readLikeTheScan(whole, 512, kScanTailBytes, options));
    if (smallHead != expected) reportMismatch("small-head reading differs from the whole file", expected, smallHead);
    return 0;
}
