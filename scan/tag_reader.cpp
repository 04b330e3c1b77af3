/*
 * Turns the bytes of one MP3 into a library record. readTrack has readTrackFile open the file and
 * load its head and tail; these go to readTrackBytes as a FileBytes that fetches further pieces on
 * demand. A TrackReader then looks for an ID3v2 tag, falls back to the ID3v1 block at the end,
 * walks the audio frames and tidies the texts, in that order, since each step uses what the ones
 * before it left. Result and log lines gather in a TrackReading, and writeTrackReading alone
 * prints those lines and writes the record. A non-zero neededPrefix ends a reading early, without
 * a record.
 */
#include "scan/tag_reader.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "base/ascii_case.h"
#include "base/file_handle.h"
#include "base/progress_log.h"
#include "base/text_lines.h"
#include "base/windows1252.h"
#include "platform/platform.h"
#include "scan/byte_order.h"
#include "scan/frame_header.h"
#include "scan/genre_table.h"
#include "scan/tag_text.h"
#include "scan/text_cleaner.h"

namespace {

constexpr const char* kDefaultArtist = "Unknown";
constexpr const char* kDefaultAlbum = "Unknown";
constexpr const char* kDefaultGenre = "Other";

constexpr std::int64_t kId3HeaderSize = 10;
constexpr std::int64_t kId3FooterSize = 10;
constexpr std::int64_t kTagSearchFront = 1000;     // last start position examined at the front
constexpr std::int64_t kTagSearchBack = 1000;      // bytes examined at the end
// The search tries starts below size - 20, so 21 bytes is the smallest file with a start to try:
// position 0.
constexpr std::int64_t kSmallestSearchedFile = 21;
constexpr std::int64_t kFrameHeaderSize = 8;       // identifier and size; the flags count as content
// Compared with a size that includes the two flag bytes, so a frame stating 1998 bytes is already
// skipped, even a title.
constexpr std::int32_t kOversizedFrame = 2000;     // frames this long are skipped, not read
constexpr std::size_t kId3v1FieldSize = 30;

// A syncsafe number keeps the top bit of each byte clear; a byte with that bit set rules the
// syncsafe reading out.
bool allBelow0x80(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length test lets callers pass what a read near the end of the file gave: fewer than four
// bytes are simply no identifier.
bool isFrameIdentifier(std::string_view id) {
    return id.size() == 4 &&
           std::all_of(id.begin(), id.end(), [](char c) { return isDigit(c) || isAsciiUpper(c); });
}

// The frames whose content becomes a field of the record.
bool isTakenFrame(std::string_view id) {
    // Keep in step with takeFrame: an identifier added only there is never loaded, one added only
    // here is loaded and dropped.
    return id == "TIT2" || id == "TPE1" || id == "TALB" || id == "TCON" || id == "TLEN" || id == "TRCK";
}

// Three letters alone could turn up in audio data, so the version byte and the four size bytes
// must fit as well.
bool isId3v2Header(std::string_view window) {
    return window.size() >= 10 && window.substr(0, 3) == "ID3" && byteAt(window, 3) <= 4 &&
           allBelow0x80(window.substr(6, 4));
}

// White space, an optional sign, decimal digits; 0 without digits. Held to
// the 32-bit range as the C library's conversion holds it.
std::int32_t leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping past 2147483648 keeps the next multiplication within 64 bits. That value itself
        // is let through because "-2147483648" needs it; "99999999999" stops at 9999999999 and is
        // clamped to 2147483647.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) break;
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A leading number, bare or after "(", is looked up and replaces the whole text: "(17)Rock"
// becomes the table's name for 17. Text such as "(Live)" and numbers outside the table stay as
// they are.
std::string genreFromContent(std::string content) {
    std::size_t numberStart;
    if (content.size() >= 2 && content[0] == '(' && isDigit(content[1]))
        numberStart = 1;
    else if (!content.empty() && isDigit(content[0]))
        numberStart = 0;
    else
        return content;
    const std::int32_t number = leadingNumber(std::string_view(content).substr(numberStart));
    if (number >= 0 && number < kGenreCount) return genreName(number);
    return content;
}

// Used as the tag is read, so the cut to the record's capacity comes before cleanText and the
// stripping of the title.
std::string firstCharacters(std::string text, std::size_t capacity) {
    if (text.size() > capacity) text.resize(capacity);
    return text;
}

// ---- The reading of one file ----------------------------------------------

class TrackReader {
public:
    // Holds references to all three arguments, which must outlive it. One object serves one file:
    // track_, length_ and bitrate_ are not reset by read().
    TrackReader(const FileBytes& file, const TrackOptions& options, TrackReading& reading)
        : file_(file), options_(options), reading_(reading), size_(file.size()) {}

    // Ends in one of three ways: accepted with a filled record, refused for its sample rate, or
    // stopped because file_ needs a longer prefix. In the last two the texts never reach the
    // record.
    void read(std::string_view titleName) {
        setStartingValues(titleName);
        const std::int64_t tagPosition = findId3v2Header();
        bool readId3v1 = true;
        std::int64_t walkStart = 0;
        if (tagPosition >= 0) {
            // Kept: bytes read through a loader last only until the next read.
            const std::string header(file_.read(tagPosition, kId3HeaderSize));
            // A tag found further back leaves walkStart at 0, since the audio then lies before the
            // tag.
            if (tagPosition <= kTagSearchFront) {
                // The walk starts after the tag: cover art would otherwise hide
                // every audio frame behind it.
                walkStart = tagPosition + kId3HeaderSize + syncsafe32(header.substr(6, 4));
                // The tag's stated size leaves out header and footer. A tag at 0 stating 2000
                // bytes puts the walk at 2010, or at 2020 with a footer.
                if (byteAt(header, 3) == 4 && (byteAt(header, 5) & 0x10) != 0) walkStart += kId3FooterSize;
                // Asked for before any frame is read, so a reading that has to stop for more bytes
                // does so before it has logged anything.
                file_.requestPrefix(walkStart + kWalkSpan + 3);
                if (file_.neededPrefix() != 0) return;
            }
            // The two tags are never merged: once an ID3v2 tag's frames have been read, fields it
            // lacks keep their starting values and the ID3v1 block is not looked at.
            readId3v1 = !readId3v2(tagPosition, header);
        }
        if (readId3v1) this->readId3v1();
        if (file_.neededPrefix() != 0) return;

        // Must follow the tag reading, which supplies walkStart and may already have put a TLEN
        // value into length_.
        if (!walkFrameHeaders(file_, walkStart, options_.verbose, length_, bitrate_,
                              reading_.progressLines)) {
            reading_.refusal = TrackRefusal::SampleRate;
            return;
        }
        if (file_.neededPrefix() != 0) return;
        reading_.accepted = true;

        // The order matters. Title and artist are compared in their cleaned forms, and the artist
        // must still have its article then: "The Larks - Home" by "The Larks" becomes "Home", and
        // only afterwards does the artist become "Larks".
        cleanText(title_);
        cleanText(artist_);
        cleanText(album_);
        cleanText(genre_);
        cleanUpTitle();
        dropLeadingArticles();
        // For a text of blanks only, the search gives npos, and npos + 1 is 0, so the whole text
        // is erased.
        for (std::string* text : {&title_, &artist_, &album_, &genre_})
            text->erase(text->find_last_not_of(' ') + 1);
        if (options_.verbose) report();

        TrackRecord& record = reading_.record;
        record.title = title_;
        record.artist = artist_;
        record.album = album_;
        record.genre = genre_;
        record.trackNumber = static_cast<std::int16_t>(track_);
        record.lengthMs = length_;
        record.bitrate = bitrate_;
    }

private:
    void setStartingValues(std::string_view titleName) {
        std::string title(titleName);
        for (const char* extension : {".mp3", ".MP3"}) {
            // Cuts at the first match wherever it stands, not just at the end: "demo.mp3 copy.mp3"
            // gives "demo".
            const std::size_t cut = title.find(extension);
            if (cut != std::string::npos) title.resize(cut);
        }
        title_ = firstCharacters(std::move(title), kTitleCapacity);
        artist_ = kDefaultArtist;
        album_ = kDefaultAlbum;
        genre_ = kDefaultGenre;
        // Set before anything can stop the reading; sizes beyond the field's range are held at
        // 2147483647.
        reading_.record.fileSize = static_cast<std::int32_t>(
            std::min<std::int64_t>(size_, std::numeric_limits<std::int32_t>::max()));
    }

    // Only collects the line; it is printed when writeTrackReading handles the reading.
    void log(std::string line) { reading_.progressLines.push_back(std::move(line)); }

    // Examines the starts 0 to 1000 and, in a file over 2000 bytes, the last
    // 1000 bytes but 20.
    std::int64_t findId3v2Header() const {
        if (size_ < kSmallestSearchedFile) return -1;
        std::int64_t position = 0;
        while (position < size_ - 20) {
            if (isId3v2Header(file_.read(position, kId3HeaderSize))) return position;
            // In a 5000-byte file the start after 1000 is 4000, and the last is 4979. The size
            // test keeps the jump from going backwards; smaller files are searched without a gap.
            if (position == kTagSearchFront && size_ > 2 * kTagSearchBack)
                position = size_ - kTagSearchBack;
            else
                ++position;
        }
        return -1;
    }

    // False when the tag is abandoned for its extended header.
    bool readId3v2(std::int64_t tagPosition, std::string_view header) {
        if (options_.verbose)
            log(formatProgressLine("      ID3v2 tag found at $%llx", static_cast<unsigned long long>(tagPosition)));
        const unsigned major = byteAt(header, 3);
        // The bound for sizes found inside the tag is the end of the file, not the tag's own
        // stated size.
        const std::int64_t fromTag = size_ - tagPosition;
        std::int64_t position = tagPosition + kId3HeaderSize;
        if ((byteAt(header, 5) & 0x40) != 0) {
            if (options_.verbose)
                log(formatProgressLine("      ID3v2 extended header found at $%llx",
                               static_cast<unsigned long long>(position)));
            const std::string_view sizeBytes = file_.read(position, 4);
            const std::int32_t extendedSize =
                sizeBytes.size() == 4 ? static_cast<std::int32_t>(bigEndian32(sizeBytes)) : 0;
            // A size cut off by the end of the file counts as 0 and fails here too. Returning
            // false sends read() on to the ID3v1 block.
            if (extendedSize <= 4 || extendedSize > fromTag) {
                log(formatProgressLine("         ERROR: Invalid Extended Header size %ld",
                               static_cast<long>(extendedSize)));
                return false;
            }
            // With the tag at 0 and a stated size of 6, position is now 16, the first frame by
            // 2.4's count; 2.3's count puts it at 20.
            position += extendedSize;
            // Version 2.3 counts the size without its own four bytes; 2.4
            // counts them. Take 2.3's reading unless only the other one lands
            // on a frame.
            if (major == 3 && (isFrameIdentifier(file_.read(position + 4, 4)) ||
                               !isFrameIdentifier(file_.read(position, 4))))
                position += 4;
        }
        readFrames(position, major, fromTag);
        return true;
    }

    // Version 2.4 stores frame sizes 7 bits to a byte; some writers put plain
    // sizes there all the same. Take the syncsafe reading unless only the
    // plain one lands on a frame.
    std::uint32_t frameSize(std::int64_t position, unsigned major, std::string_view sizeBytes) const {
        // The bytes 00 00 02 01 give 513 read plainly and 257 read as syncsafe. Both values are
        // worked out before the reads below, because sizeBytes may not outlast them.
        const std::uint32_t plain = bigEndian32(sizeBytes);
        if (major != 4 || !allBelow0x80(sizeBytes)) return plain;
        const std::uint32_t syncsafe = syncsafe32(sizeBytes);
        // Holds for every size up to 127, which spares the look at the next frame.
        if (syncsafe == plain) return syncsafe;
        // The 10 covers identifier, size and flags. A zero byte at that place is padding after the
        // last frame and also speaks for the syncsafe size.
        const std::string_view afterSyncsafe = file_.read(position + 10 + syncsafe, 4);
        if ((afterSyncsafe.size() == 4 && isFrameIdentifier(afterSyncsafe)) ||
            (!afterSyncsafe.empty() && afterSyncsafe[0] == '\0'))
            return syncsafe;
        return isFrameIdentifier(file_.read(position + 10 + plain, 4)) ? plain : syncsafe;
    }

    // Fields are taken as the frames come, so a later frame with the same identifier replaces an
    // earlier one, and a bad size ends the loop without losing what was taken before it.
    void readFrames(std::int64_t position, unsigned major, std::int64_t fromTag) {
        for (;;) {
            const std::string_view frameHeader = file_.read(position, kFrameHeaderSize);
            if (frameHeader.size() < kFrameHeaderSize) return;
            // Copied because frameSize may read again, which can end the life of the view.
            const std::string id(frameHeader.substr(0, 4));
            // Padding after the last frame, or the first audio frame, ends the loop.
            if (!isFrameIdentifier(id)) return;
            // The 2 stands for the flag bytes: a frame stating 12 bytes has 14 of content, and the
            // next starts 22 bytes after this one. The sum is unsigned to avoid signed overflow; a
            // stated 0x80000000 turns negative and is turned down below.
            const std::int32_t contentSize =
                static_cast<std::int32_t>(frameSize(position, major, frameHeader.substr(4, 4)) + 2u);
            if (options_.verbose)
                log(formatProgressLine("         Got TAG %c%c%c%c size %ld", id[0], id[1], id[2], id[3],
                               static_cast<long>(contentSize)));
            if (contentSize <= 0 || contentSize > fromTag) {
                log(formatProgressLine("         ERROR: Invalid TAG size %ld", static_cast<long>(contentSize)));
                return;
            }
            const std::int64_t contentStart = position + kFrameHeaderSize;
            // Moved on before the tests below, so each continue resumes at the next frame. As
            // contentSize is above 0 here, the loop always advances.
            position = contentStart + contentSize;
            if (contentSize >= kOversizedFrame) {
                if (options_.verbose) log("            Skipping oversized tag");
                continue;
            }
            // Pictures and the other frames that give no field are passed over
            // by position, never loaded.
            if (!isTakenFrame(id)) continue;
            const std::string_view content = file_.read(contentStart, contentSize);
            // Tested before the frame is taken, so content that is not fully at hand does not
            // become a field.
            if (file_.neededPrefix() != 0) return;
            takeFrame(id, id3FrameText(content));
            if (content.size() < static_cast<std::size_t>(contentSize)) return;   // the file ended
        }
    }

    // Numbers are read from the front of the text: a TRCK of "3/12" gives 3, and one without
    // digits gives 0. TLEN is in milliseconds.
    void takeFrame(std::string_view id, std::string text) {
        if (id == "TIT2")
            title_ = firstCharacters(std::move(text), kTitleCapacity);
        else if (id == "TPE1")
            artist_ = firstCharacters(std::move(text), kArtistCapacity);
        else if (id == "TALB")
            album_ = firstCharacters(std::move(text), kAlbumCapacity);
        else if (id == "TCON")
            genre_ = firstCharacters(genreFromContent(std::move(text)), kGenreCapacity);
        else if (id == "TLEN")
            length_ = leadingNumber(text);
        else if (id == "TRCK")
            track_ = leadingNumber(text);
    }

    // Without a block the starting values stand and the file can still be accepted. No track
    // number is read from the block, so cleanUpTitle may still take one from the title.
    void readId3v1() {
        const std::string_view block = size_ > kId3v1Size ? file_.read(size_ - kId3v1Size, kId3v1Size)
                                                          : std::string_view();
        if (block.size() < kId3v1Size || block.substr(0, 3) != "TAG") {
            if (options_.verbose) log("      ERROR: No ID3 info found");
            return;
        }
        if (options_.verbose)
            log(formatProgressLine("      ID3v1 tag found at $%llx", static_cast<unsigned long long>(size_ - kId3v1Size)));
        auto field = [&](std::size_t start) {
            const std::string_view text = block.substr(start, kId3v1FieldSize);
            // Without a zero byte, find gives npos and all 30 bytes are kept.
            return std::string(text.substr(0, text.find('\0')));
        };
        album_ = field(63);
        artist_ = field(33);
        title_ = field(3);
        // Read as signed, the bytes 128 to 255 turn negative: 255 is logged as -1, and the genre
        // stays at its default.
        const int genre = static_cast<signed char>(block[127]);
        if (genre < 0 || genre >= kGenreCount)
            log(formatProgressLine("         ERROR: Invalid genre value %d", genre));
        else
            genre_ = genreName(genre);
    }

    // Leaves a title of blanks only as it was: a menu entry must show something.
    static bool keepsText(std::string_view title) {
        // False for an empty title as well, so stripping cannot leave a title without text.
        return title.find_first_not_of(' ') != std::string_view::npos;
    }

    void cleanUpTitle() {
        // Done whatever the options say: with no track number known, "07_Intro" gives track 7 and
        // the title "Intro". Track numbers are compared in 16 bits, as the record stores them.
        if (static_cast<std::int16_t>(track_) == 0 && title_.size() >= 3 && isDigit(title_[0]) &&
            isDigit(title_[1]) && (title_[2] == '_' || title_[2] == '-')) {
            track_ = leadingNumber(title_);
            title_.erase(0, 3);
        }
        // The number must equal the track number, so "99 Skies" as track 4 keeps its title.
        if (options_.stripTrackNumbers && !title_.empty() && isDigit(title_[0]) &&
            static_cast<std::int16_t>(leadingNumber(title_)) == static_cast<std::int16_t>(track_)) {
            // A title of digits only makes the search give npos; min turns that into an empty
            // rest, which keepsText rejects, so "1999" as track 1999 stays.
            std::string stripped = title_.substr(std::min(title_.find_first_not_of("0123456789"), title_.size()));
            if (!stripped.empty() && !isAsciiLetter(stripped[0])) stripped.erase(0, 1);
            if (keepsText(stripped)) title_ = std::move(stripped);
        }
        if (options_.stripArtistNames && title_.compare(0, artist_.size(), artist_) == 0) {
            std::string stripped = title_.substr(artist_.size());
            // Up to three characters go, enough for the " - " between artist and title. The track
            // number is stripped earlier, so "03 Larks - Home" can lose both.
            for (int i = 0; i < 3 && !stripped.empty() && !isAsciiLetter(stripped[0]); ++i) stripped.erase(0, 1);
            if (keepsText(stripped)) title_ = std::move(stripped);
        }
    }

    void dropLeadingArticles() {
        // Each article ends in a blank, so "Anthem" is left alone. They are tried in turn on what
        // remains: "A The Larks" ends as "Larks".
        for (std::string_view article : {"a ", "an ", "the "}) {
            if (startsWithNoCase(artist_, article)) artist_.erase(0, article.size());
        }
    }

    void report() {
        log(formatProgressLine("      TITLE:  %s", title_.c_str()));
        log(formatProgressLine("      ARTIST: %s", artist_.c_str()));
        log(formatProgressLine("      ALBUM:  %s", album_.c_str()));
        log(formatProgressLine("      GENRE:  %s", genre_.c_str()));
        log(formatProgressLine("      TRACK:  %hd", static_cast<short>(track_)));
        // 225000 ms is shown as 3:45.
        log(formatProgressLine("      LENGTH: %ld:%02ld", static_cast<long>(length_ / 60000),
                       static_cast<long>((length_ / 1000) % 60)));
    }

    const FileBytes& file_;
    const TrackOptions& options_;
    TrackReading& reading_;
    // The length of the whole file, of which file_ may hold only the head and tail.
    const std::int64_t size_;
    std::string title_;
    std::string artist_;
    std::string album_;
    std::string genre_;
    // 0 means that no track number is known.
    std::int32_t track_ = 0;
    std::int32_t length_ = 0;
    std::int32_t bitrate_ = 0;
};

// The bytes a first reading takes: enough for an untagged file's frame walk
// and the front of the tag search, and the end of the file for the rest.
constexpr std::int64_t kHeadBytes = kWalkSpan + 4;
// Tied to the search's back part, so raising kTagSearchBack also loads a longer tail.
constexpr std::int64_t kTailBytes = kTagSearchBack;

// True only when all count bytes arrived; a short read leaves bytes holding just those that came.
bool readBytesAt(std::FILE* file, std::int64_t offset, std::int64_t count, std::string& bytes) {
    bytes.resize(static_cast<std::size_t>(count));
    if (count == 0) return true;
    if (!platform::seekFile(file, offset)) return false;
    const std::size_t got = std::fread(&bytes[0], 1, bytes.size(), file);
    bytes.resize(got);
    return got == static_cast<std::size_t>(count);
}

}  // namespace

// Path and record number are filled in even for a refused file. An accepted reading has
// neededPrefix 0, as read() checks it right before accepting.
TrackReading readTrackBytes(const FileBytes& file, std::string_view filePath,
                            std::string_view titleName, std::int16_t recordNumber,
                            const TrackOptions& options) {
    TrackReading reading;
    reading.record.path = std::string(filePath);
    reading.record.recordNumber = recordNumber;
    TrackReader(file, options, reading).read(titleName);
    reading.neededPrefix = file.neededPrefix();
    return reading;
}

// nullopt means the file could not be opened or read; a file that was read but refused comes back
// as a reading with accepted false.
std::optional<TrackReading> readTrackFile(const std::string& filePath, const std::string& fileName,
                                          std::int16_t recordNumber, const TrackOptions& options) {
    std::unique_ptr<std::FILE, FileCloser> music(platform::openRegularFile(filePath));
    // The bytes are read in a few large pieces straight into the strings.
    if (music) std::setvbuf(music.get(), nullptr, _IONBF, 0);
    // Asked after setvbuf, which the C library allows only before other operations on the stream.
    // The -1 sends a failed open and a failed length query down the same path.
    const std::int64_t size = music ? platform::fileLength(music.get()) : -1;
    if (size < 0) {
        logProgress(false, "      ERROR: Cannot open file for read");
        return std::nullopt;
    }

    std::string head;
    std::string tail;
    readBytesAt(music.get(), 0, std::min<std::int64_t>(size, kHeadBytes), head);
    // When the head already holds the whole file, tail stays empty.
    if (size > static_cast<std::int64_t>(head.size())) {
        // The whole end of the file, even where it overlaps the head, so that
        // every read of the tag search's back part lies in one piece.
        const std::int64_t tailBytes = std::min<std::int64_t>(size, kTailBytes);
        readBytesAt(music.get(), size - tailBytes, tailBytes, tail);
    }

    const std::string titleName = nameAsDisplayText(fileName);
    // Whatever the tag claims, the rest of the file is read only where the
    // reader looks: past large pictures to the frames after them, and to the
    // audio behind the tag.
    const FileBytes file(head, tail, size, [&music](std::int64_t offset, std::int64_t count, std::string& bytes) {
        return readBytesAt(music.get(), offset, count, bytes);
    });
    TrackReading reading = readTrackBytes(file, filePath, titleName, recordNumber, options);
    // The loader in file refers to music, so nothing may be read through file after this.
    music.reset();

    // Checked whatever the reading says, so one accepted despite a failed load is dropped.
    if (file.loadFailed()) {
        logProgress(false, "      ERROR: Cannot read file");
        return std::nullopt;
    }
    return reading;
}

StepStatus writeTrackReading(const TrackReading& reading, std::FILE* library) {
    // Passed as an argument, not as the format, because a title in the line may contain a percent
    // sign.
    for (const std::string& line : reading.progressLines) logProgress(false, "%s", line.c_str());
    if (!reading.accepted) return kStepFailure;
    const std::string head9 = recordHead(reading.record);
    platform::writeToFile(library, head9);
    return kStepSuccess;
}

// The three flags fill TrackOptions by position, so their order must match its fields. On failure
// nothing is written to library.
StepStatus readTrack(const std::string& filePath, const std::string& fileName, std::FILE* library,
                     std::int16_t recordNumber, bool stripTrackNumbers, bool stripArtistNames,
                     bool verbose) {
    const std::optional<TrackReading> reading =
        readTrackFile(filePath, fileName, recordNumber, TrackOptions{stripTrackNumbers, stripArtistNames, verbose});
    return reading ? writeTrackReading(*reading, library) : kStepFailure;
}
