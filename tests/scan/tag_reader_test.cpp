/*
 * Checks how one song's bytes become a record: which tag is found, how its texts are cleaned, and
 * how bitrate and length follow from the audio behind it. Almost every test builds a file in
 * memory, passes it to readTrackBytes and compares the record or the progress lines. The bytes can
 * be given whole, as head and tail only, or as head and tail with a loader that fetches the rest
 * on demand; the first groups require the same result from these ways. The later groups take the
 * rules one at a time: ID3v2, ID3v1, file names, title clean-up, encodings, frame sizes and the
 * start of the audio walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scan/tag_reader.h"
#include "support/scan_mp3_synth.h"

namespace {

using synth::Encoding;
using synth::textFrame;

using Lines = std::vector<std::string>;

// The default name matters to many tests: a title of "Song" in the result means that no tag
// supplied one and the file name was used.
TrackReading readBytes(const std::string& file, const std::string& name = "Song.mp3",
                       TrackOptions options = {}, std::int16_t recordNumber = 0) {
    return readTrackBytes(FileBytes(file), "C:\\Music\\" + name, name, recordNumber, options);
}

TrackOptions verbose() {
    TrackOptions options;
    options.verbose = true;
    return options;
}

// 30 frames of 417 bytes make 12510 bytes, long enough for the frame walk to recognise audio.
std::string audio(int frames = 30) { return synth::frames(synth::mpeg1Layer3(128, 44100), frames); }

// The tag stands at offset 0 with the audio directly behind it. `major` is the ID3v2 version, 3
// unless a test asks for another; zero audio frames let a test append its own.
std::string withTag(std::vector<synth::Id3Frame> frames, int major = 3, int audioFrames = 30) {
    return synth::id3v2(std::move(frames), major) + audio(audioFrames);
}

// --- Worked example and the reading from head and tail ---------------------

TEST(TrackReading, WorkedExampleOfFileWithoutTags) {
    // The leading "03_" gives track 3 and is cut from the title, and the remaining underscore
    // becomes a dash. The length is 4321000 / 128 = 33757 whole units of 8 ms, so 270056 ms or
    // 04:30. Nothing is logged unless the verbose option is set.
    const std::string file = synth::stream(synth::mpeg1Layer3(128, 44100), 4321000);
    const TrackReading reading =
        readTrackBytes(FileBytes(file), "C:\\Music\\Rock\\03_Night_Drive.mp3", "03_Night_Drive.mp3", 7, {});
    ASSERT_TRUE(reading.accepted);
    EXPECT_EQ(recordText(reading.record),
              "----------\n"
              "Night-Drive <7> <4321000> <04:30> <128000> <C:\\Music\\Rock\\03_Night_Drive.mp3> <Unknown>\n"
              "\n"
              "Unknown\n"
              "Unknown\n"
              "Other\n"
              "3\n"
              "270056\n"
              "C:\\Music\\Rock\\03_Night_Drive.mp3\n");
    EXPECT_TRUE(reading.progressLines.empty());
}

// Everything these three files need lies in the first 10004 or the last 1000 bytes: the trailing
// ID3v1 tag takes 128 bytes, and the ID3v2 tag with its junk 331. A needed prefix of 0 says that
// the reading was complete without the middle.
TEST(TrackReading, HeadAndTailGiveTheSameRecordAsTheWholeFile) {
    const std::string files[] = {
        synth::stream(synth::mpeg1Layer3(128, 44100), 4321000),
        audio(100) + synth::id3v1("Title", "Artist", "Album", 13),
        audio(100) + synth::id3v2({textFrame("TIT2", "At the end")}) + synth::junk(300),
    };
    for (const std::string& file : files) {
        const std::string head = file.substr(0, 10004);
        const std::string tail = file.substr(file.size() - 1000);
        const FileBytes parts(head, tail, static_cast<std::int64_t>(file.size()));
        const TrackReading fromParts = readTrackBytes(parts, "a.mp3", "a.mp3", 1, verbose());
        const TrackReading whole = readTrackBytes(FileBytes(file), "a.mp3", "a.mp3", 1, verbose());
        EXPECT_EQ(fromParts.neededPrefix, 0);
        EXPECT_EQ(recordText(fromParts.record), recordText(whole.record));
        EXPECT_EQ(fromParts.progressLines, whole.progressLines);
    }
}

// There is no loader here, so the reading cannot go on by itself and reports how many bytes from
// the start it wants. The tag is 10 bytes of header, 10 + 30000 for the picture and 10 + 1 + 5 for
// the title, which is 30036.
TEST(TrackReading, AsksForTheWholeTagWhenItReachesPastTheHead) {
    const std::string file = withTag({synth::pictureFrame(30000), textFrame("TIT2", "Cover")}, 3, 100);
    const std::string head = file.substr(0, 10004);
    const std::string tail = file.substr(file.size() - 1000);
    const TrackReading first =
        readTrackBytes(FileBytes(head, tail, static_cast<std::int64_t>(file.size())), "a.mp3", "a.mp3", 0, {});
    EXPECT_EQ(first.neededPrefix, 30036 + 10003);   // the tag, then the walk's window
}

// A file of `size` bytes: pieces at their offsets, zero bytes between them.
// Its FileBytes hold the head and tail a reading starts with and load the
// rest on demand, counting what they load.
class SparseFile {
public:
    // The head and tail are cut with bytes(), which uses the size and the pieces, so both must be
    // set before the body runs. Bytes taken here do not count as loaded.
    SparseFile(std::int64_t size, std::vector<std::pair<std::int64_t, std::string>> pieces)
        : size_(size), pieces_(std::move(pieces)) {
        head_ = bytes(0, 10004);
        tail_ = bytes(size_ - 1000, 1000);
    }
    // Returns the requested range, shortened where it passes the end of the file and empty where
    // it starts behind it. For a piece of 5 bytes at 20 and a request for 12 bytes from 10, the
    // overlap runs from 20 to 22, so the first two bytes of the piece go to places 10 and 11 of
    // the result. Where pieces overlap, the later one wins.
    std::string bytes(std::int64_t offset, std::int64_t count) const {
        offset = std::max<std::int64_t>(offset, 0);
        count = std::min(count, size_ - offset);
        std::string out(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), '\0');
        for (const auto& [at, text] : pieces_) {
            const std::int64_t from = std::max(at, offset);
            const std::int64_t to = std::min(at + static_cast<std::int64_t>(text.size()), offset + count);
            for (std::int64_t i = from; i < to; ++i)
                out[static_cast<std::size_t>(i - offset)] = text[static_cast<std::size_t>(i - at)];
        }
        return out;
    }
    // Reads with a loader that serves ranges from the pieces and does not fail, so a failed load
    // reported by the file would be an error in the bookkeeping and fails the test.
    TrackReading read(TrackOptions options = {}) {
        const FileBytes file(head_, tail_, size_, [this](std::int64_t offset, std::int64_t count, std::string& out) {
            out = bytes(offset, count);
            loaded += static_cast<std::int64_t>(out.size());
            return true;
        });
        TrackReading reading = readTrackBytes(file, "C:\\Music\\big.mp3", "big.mp3", 0, options);
        EXPECT_FALSE(file.loadFailed());
        return reading;
    }
    // Sum of the bytes the loader handed out. It is not reset, so it adds up over several reads of
    // one object, and a range loaded twice counts twice.
    std::int64_t loaded = 0;

private:
    std::int64_t size_;
    std::vector<std::pair<std::int64_t, std::string>> pieces_;
    std::string head_;
    std::string tail_;
};

// Larger than a syncsafe size field can express, by one: four bytes with 7 used bits reach
// 268435455.
constexpr std::uint32_t k256MB = 256u * 1024u * 1024u;
constexpr std::uint32_t kLargestTagSize = k256MB - 1;   // 28 bits of a syncsafe size

// Each file makes the reader go beyond head and tail or choose between two readings of a size:
// large pictures, a tag of 41 frames with about 60000 bytes, a refused sample rate, a Xing frame
// behind a picture. Loading on demand must change neither the record nor the log, and must not ask
// for a prefix.
TEST(TrackReading, LoadedOnDemandGivesTheSameRecordAsTheWholeFile) {
    synth::Id3Tag ambiguous;
    ambiguous.major = 4;
    // The first frame holds 256 bytes, written as a plain 0x00000100. Read as a syncsafe number
    // that is 128, so the reader has to look at what follows the frame to decide, and here that
    // may need loading.
    ambiguous.frameSizes = synth::FrameSizes::Plain;
    ambiguous.frames = {textFrame("TXXX", std::string(255, 'c')), textFrame("TIT2", "Second")};
    std::vector<synth::Id3Frame> manyFrames;
    for (int i = 0; i < 40; ++i) manyFrames.push_back(textFrame(i % 2 ? "TXXX" : "TALB", std::string(1500, 'a' + i % 26)));
    manyFrames.push_back(textFrame("TIT2", "After Many"));
    const synth::Frame frame = synth::mpeg1Layer3(128, 44100);
    const std::string files[] = {
        withTag({synth::pictureFrame(300000), textFrame("TIT2", "Cover"), textFrame("TPE1", "The Band")}, 3, 100),
        withTag({synth::pictureFrame(30000), textFrame("TIT2", "Refused")}, 3, 0) +
            synth::frames(synth::mpeg1Layer3(128, 48000), 100),
        withTag(manyFrames, 3, 100),
        synth::id3v2(ambiguous) + audio(),
        synth::id3v2({synth::pictureFrame(50000), textFrame("TIT2", "Vbr")}) + synth::xingFrame(frame, "Xing", 1000) +
            synth::frames(frame, 40),
        audio(100) + synth::id3v2({textFrame("TIT2", "At the end")}) + synth::junk(300),
        synth::stream(frame, 4321000) + synth::id3v1("Title", "Artist", "Album", 13),
    };
    for (const std::string& whole : files) {
        SparseFile parts(static_cast<std::int64_t>(whole.size()), {{0, whole}});
        const TrackReading loaded = parts.read(verbose());
        const TrackReading reference = readTrackBytes(FileBytes(whole), "C:\\Music\\big.mp3", "big.mp3", 0, verbose());
        EXPECT_EQ(loaded.accepted, reference.accepted);
        EXPECT_EQ(recordText(loaded.record), recordText(reference.record));
        EXPECT_EQ(loaded.progressLines, reference.progressLines);
        EXPECT_EQ(loaded.neededPrefix, 0);
    }
}

TEST(TrackReading, HugePictureIsPassedOverNotLoaded) {
    // A picture frame of 250 MB, two text frames behind it, then the audio.
    constexpr std::uint32_t kPictureSize = 250u * 1024u * 1024u;
    // The frame has no content but claims 250 MB in its size field, so the helper writes just its
    // header and the gap is left to the zero bytes of SparseFile.
    synth::Id3Frame picture{"APIC", "", std::string(2, '\0'), kPictureSize};
    synth::Id3Tag header;
    header.frames = {picture};
    // The 10-byte tag header is cut off, as these frames belong to the tag that the picture
    // opened.
    const std::string texts = synth::id3v2({textFrame("TIT2", "After Picture"), textFrame("TPE1", "Band")}).substr(10);
    // The tag size counts everything after the tag's own header: the picture's 10-byte frame
    // header, its body and the text frames. If it were wrong, the walk would not start at
    // `audioAt`.
    header.sizeField = static_cast<std::uint32_t>(10 + kPictureSize + texts.size());
    const std::int64_t textsAt = 10 + 10 + std::int64_t{kPictureSize};
    const std::int64_t audioAt = textsAt + static_cast<std::int64_t>(texts.size());
    const std::string frames = audio(100);
    SparseFile file(audioAt + static_cast<std::int64_t>(frames.size()),
                    {{0, synth::id3v2(header)}, {textsAt, texts}, {audioAt, frames}});
    const TrackReading reading = file.read();
    ASSERT_TRUE(reading.accepted);
    EXPECT_EQ(reading.record.title, "After Picture");
    EXPECT_EQ(reading.record.artist, "Band");
    EXPECT_EQ(reading.record.bitrate, 128000);
    EXPECT_EQ(reading.record.lengthMs, static_cast<std::int32_t>(frames.size() / 128 * 8));
    // Reading through the picture would load about 250 MB; stepping over it by its size takes a
    // few small ranges. The limit leaves room for the tag frames and the window of the audio walk.
    EXPECT_LT(file.loaded, 64 * 1024);
}

// The claimed size is well-formed and fits in the file, so it is accepted as the end of the tag.
// The reader must stop at the zero bytes behind the title and not go through the claimed range.
// The song is still accepted, with a bitrate of 0.
TEST(TrackReading, TagClaimingHundredsOfMegabytesLoadsNoMoreThanItReads) {
    // The header claims 256 MB; the file is that large, but holds only a title
    // and zero bytes.
    synth::Id3Tag tag;
    tag.frames = {textFrame("TIT2", "Claim")};
    tag.sizeField = kLargestTagSize;
    SparseFile file(std::int64_t{k256MB} + 40 * 1024 * 1024, {{0, synth::id3v2(tag)}});
    const TrackReading reading = file.read();
    ASSERT_TRUE(reading.accepted);
    EXPECT_EQ(reading.record.title, "Claim");
    EXPECT_EQ(reading.record.bitrate, 0);   // no audio frame behind the claimed tag
    EXPECT_EQ(reading.record.fileSize, static_cast<std::int32_t>(k256MB + 40 * 1024 * 1024));
    EXPECT_LT(file.loaded, 64 * 1024);
}

// --- ID3v2 texts --------------------------------------------------------------

TEST(Id3v2Tag, TakesTextsAndNumbers) {
    // One value of each kind: the article is dropped from the artist, brackets become dashes, the
    // genre number is looked up, and of "2/12" the part before the slash is the track. The length
    // of 136000 ms comes from TLEN and not from the 30 audio frames, which last less than a
    // second.
    const std::string file = withTag({textFrame("TIT2", "Hound Dog"), textFrame("TPE1", "The Elvis"),
                                      textFrame("TALB", "Gold (Remastered)"), textFrame("TCON", "(17)"),
                                      textFrame("TRCK", "2/12"), textFrame("TLEN", "136000"),
                                      textFrame("COMM", "ignored")});
    const TrackReading reading = readBytes(file);
    ASSERT_TRUE(reading.accepted);
    EXPECT_EQ(recordText(reading.record),
              "----------\n"
              "Hound Dog <0> <" + std::to_string(file.size()) + "> <02:16> <128000> <C:\\Music\\Song.mp3> <Elvis>\n"
              "\n"
              "Elvis\n"
              "Gold -Remastered-\n"
              "Rock\n"
              "2\n"
              "136000\n"
              "C:\\Music\\Song.mp3\n");
}

// A number is looked up whether bare or in brackets, and text behind the bracket is ignored. 125
// is the last number with a name, so "126" stays as it is. What cannot be looked up is kept as
// text: "(255)" loses its opening bracket and the closing one becomes a dash. A leading blank
// stops "13" from being taken as a number.
TEST(Id3v2Tag, GenreNumberLookup) {
    const struct {
        const char* content;
        const char* genre;
    } cases[] = {
        {"(17)Rock", "Rock"}, {"(255)", "255-"}, {"(RX)", "RX-"}, {"13", "Pop"}, {"125", "Dance Hall"},
        {"126", "126"},       {"(0)", "Blues"},  {"Jazzy", "Jazzy"}, {"(78)", "Rock - Roll"}, {" 13", " 13"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readBytes(withTag({textFrame("TCON", c.content)})).record.genre, c.genre) << c.content;
}

// Title and artist are cut at 100 characters and the genre at 50. A second TIT2 replaces the first
// completely.
TEST(Id3v2Tag, CapacitiesAndLaterFramesWin) {
    const std::string longText(150, 'x');
    const TrackReading reading = readBytes(withTag({textFrame("TIT2", "First"), textFrame("TIT2", longText),
                                                    textFrame("TPE1", longText), textFrame("TCON", longText)}));
    EXPECT_EQ(reading.record.title, std::string(100, 'x'));
    EXPECT_EQ(reading.record.artist, std::string(100, 'x'));
    EXPECT_EQ(reading.record.genre, std::string(50, 'x'));
}

// An empty TIT2 counts as a title, so the file name is not used in its place. Three blanks are
// trimmed to the same empty text, and the line begins with the blank in front of the number field.
TEST(Id3v2Tag, EmptyOrBlankTitleGivesTitleLineStartingWithBlank) {
    for (const char* title : {"", "   "}) {
        const TrackReading reading = readBytes(withTag({textFrame("TIT2", title)}));
        EXPECT_EQ(titleLine(reading.record).substr(0, 5), " <0> ") << "'" << title << "'";
    }
}

TEST(Id3v2Tag, Version22IsFoundButItsFramesAreNot) {
    // Three-letter identifiers fail the identifier test at once; ID3v1 is not read.
    std::string tagBody = std::string("TT2") + std::string("\0\0\x06", 3) + std::string("\0Title", 6);
    std::string tag = std::string("ID3\x02\0\0", 6) + synth::syncsafe32(static_cast<std::uint32_t>(tagBody.size())) + tagBody;
    const TrackReading reading = readBytes(tag + audio() + synth::id3v1("V1", "V1", "V1", 1), "Old.mp3");
    EXPECT_EQ(reading.record.title, "Old");
    EXPECT_EQ(reading.record.artist, "Unknown");
    EXPECT_EQ(reading.record.genre, "Other");
}

// A tag may start at offsets 0 to 1000, or within the last 1000 bytes. So 500 and 1000 are found,
// 1001 and 1500 are not. The two misses are padded to 100000 bytes; in a short file those offsets
// would fall into the last thousand and be found after all.
TEST(Id3v2Tag, FoundAt500AndInLastThousandButNotAt1500) {
    const std::string tag = synth::id3v2({textFrame("TIT2", "Tagged")});
    EXPECT_EQ(readBytes(synth::junk(500) + tag + audio()).record.title, "Tagged");
    EXPECT_EQ(readBytes(synth::junk(1000) + tag + audio()).record.title, "Tagged");
    const std::string atEnd = audio(200) + tag + synth::junk(400);
    EXPECT_EQ(readBytes(atEnd).record.title, "Tagged");
    std::string at1500 = synth::junk(1500) + tag;
    at1500 += synth::junk(100000 - at1500.size());
    EXPECT_EQ(readBytes(at1500).record.title, "Song");
    std::string at1001 = synth::junk(1001) + tag;
    at1001 += synth::junk(100000 - at1001.size());
    EXPECT_EQ(readBytes(at1001).record.title, "Song");
}

// Byte 3 is the major version, and bytes 6 to 9 are the size, where the top bit of each must be
// clear. A header that fails either test is not taken as a tag, and the title falls back to the
// file name.
TEST(Id3v2Tag, HeaderTestNeedsVersionAtMost4AndSyncsafeSize) {
    std::string version5 = synth::id3v2({textFrame("TIT2", "Five")});
    version5[3] = 5;
    EXPECT_EQ(readBytes(version5 + audio()).record.title, "Song");
    std::string badSize = synth::id3v2({textFrame("TIT2", "Bad")});
    badSize[9] = static_cast<char>(0x80);
    EXPECT_EQ(readBytes(badSize + audio()).record.title, "Song");
}

// The flag 0x40 announces an extended header, and a size of 2 is too small to be one. The tag is
// then given up as a whole, "Lost" included, and ID3v1 is read instead. A broken frame inside a
// tag is handled differently: there the texts read so far stay. The offset $a is 10, right after
// the tag header.
TEST(Id3v2Tag, InvalidExtendedHeaderFallsBackToId3v1) {
    synth::Id3Tag tag;
    tag.flags = 0x40;
    tag.extendedHeader = synth::bigEndian32(2) + std::string(2, '\0');
    tag.frames = {textFrame("TIT2", "Lost")};
    const TrackReading reading =
        readBytes(synth::id3v2(tag) + audio() + synth::id3v1("V1 Title", "V1 Artist", "V1 Album", 17), "x.mp3", verbose());
    EXPECT_EQ(reading.record.title, "V1 Title");
    EXPECT_EQ(reading.record.artist, "V1 Artist");
    EXPECT_EQ(reading.record.album, "V1 Album");
    EXPECT_EQ(reading.record.genre, "Rock");
    // The four lines are read by index below, so the test stops here if there are fewer.
    ASSERT_GE(reading.progressLines.size(), 4u);
    EXPECT_EQ(reading.progressLines[0], "      ID3v2 tag found at $0");
    EXPECT_EQ(reading.progressLines[1], "      ID3v2 extended header found at $a");
    EXPECT_EQ(reading.progressLines[2], "         ERROR: Invalid Extended Header size 2");
    EXPECT_EQ(reading.progressLines[3].substr(0, 26), "      ID3v1 tag found at $");
}

TEST(Id3v2Tag, ExtendedHeadersAreSkipped) {
    // In version 2.3 the size of the extended header leaves out its own four bytes, in 2.4 it
    // includes them. Skipping by the wrong rule would land off the first frame, and the title
    // would be lost.
    synth::Id3Tag v3;
    v3.flags = 0x40;
    v3.extendedHeader = synth::extendedHeaderV3();
    v3.frames = {textFrame("TIT2", "Standard 2.3")};
    EXPECT_EQ(readBytes(synth::id3v2(v3) + audio()).record.title, "Standard 2.3");

    // Some writers count the size field in as 2.4 does.
    synth::Id3Tag v3Inclusive = v3;
    // A size of 10 here covers the four size bytes and the six that follow. Taken by the 2.3 rule
    // it would lead four bytes too far, into the identifier of the title frame.
    v3Inclusive.extendedHeader = synth::bigEndian32(10) + std::string(6, '\0');
    v3Inclusive.frames = {textFrame("TIT2", "Inclusive")};
    EXPECT_EQ(readBytes(synth::id3v2(v3Inclusive) + audio()).record.title, "Inclusive");

    synth::Id3Tag v4;
    v4.major = 4;
    v4.flags = 0x40;
    v4.extendedHeader = synth::extendedHeaderV4();
    v4.frames = {textFrame("TIT2", "Version 2.4")};
    EXPECT_EQ(readBytes(synth::id3v2(v4) + audio()).record.title, "Version 2.4");
}

// The logged size includes the two flag bytes of the frame: 0x00100000 is 1048576, plus 2 gives
// 1048578. For 0xFFFFFFFE the sum wraps round to 0 in 32 bits, so a size of 0 has to be refused
// too. Frames after the broken one are not read, and as a tag was found, ID3v1 stays unread. The
// error is logged without the verbose option.
TEST(Id3v2Tag, InvalidFrameSizeEndsLoopKeepsTextsAndSkipsId3v1) {
    for (std::uint32_t sizeField : {0x00100000u, 0xFFFFFFFEu}) {
        synth::Id3Frame broken = textFrame("TPE1", "Never");
        broken.sizeField = sizeField;
        const std::string file = withTag({textFrame("TIT2", "Kept"), broken, textFrame("TALB", "Never")}) +
                                 synth::id3v1("V1", "V1", "V1", 1);
        const TrackReading reading = readBytes(file);
        EXPECT_EQ(reading.record.title, "Kept");
        EXPECT_EQ(reading.record.artist, "Unknown");
        EXPECT_EQ(reading.record.album, "Unknown");
        const std::string size = sizeField == 0x00100000u ? "1048578" : "0";
        EXPECT_EQ(reading.progressLines, Lines{"         ERROR: Invalid TAG size " + size});
    }
}

// Sizes in the log are the frame's bytes plus 2 for its flags: "After" has 5 letters and an
// encoding byte, so 8. The picture is skipped with a message and the frames behind it are still
// read. 300 audio frames are 125100 bytes, which gives 977 * 8 = 7816 ms, shown as 0:07.
TEST(Id3v2Tag, VerboseLinesForOversizedFrameAndReport) {
    const std::string file = withTag({synth::pictureFrame(2500), textFrame("TIT2", "After"),
                                      textFrame("TPE1", "Band")}, 3, 300);
    const TrackReading reading = readBytes(file, "x.mp3", verbose());
    EXPECT_EQ(reading.progressLines, (Lines{
                                         "      ID3v2 tag found at $0",
                                         "         Got TAG APIC size 2502",
                                         "            Skipping oversized tag",
                                         "         Got TAG TIT2 size 8",
                                         "         Got TAG TPE1 size 7",
                                         "      Parsing MP3 Headers",
                                         "      TITLE:  After",
                                         "      ARTIST: Band",
                                         "      ALBUM:  Unknown",
                                         "      GENRE:  Other",
                                         "      TRACK:  0",
                                         "      LENGTH: 0:07",
                                     }));
}

// --- ID3v1 and the file name ------------------------------------------------------

TEST(Id3v1Tag, TextsAndGenre) {
    // Blanks at the end of a field are cut. The tag is the last 128 bytes, and its offset is
    // logged in hexadecimal; here it equals the audio's 12510 bytes, so $30de.
    const std::string file = audio() + synth::id3v1("Hound Dog  ", "Elvis", "Gold", 17);
    const TrackReading reading = readBytes(file, "x.mp3", verbose());
    EXPECT_EQ(reading.record.title, "Hound Dog");
    EXPECT_EQ(reading.record.artist, "Elvis");
    EXPECT_EQ(reading.record.album, "Gold");
    EXPECT_EQ(reading.record.genre, "Rock");
    char found[40];
    std::snprintf(found, sizeof found, "      ID3v1 tag found at $%lx", static_cast<unsigned long>(file.size() - 128));
    EXPECT_EQ(reading.progressLines.at(0), found);
}

// Once an ID3v1 tag is found, even its empty title replaces the one made from the file name.
TEST(Id3v1Tag, EmptyTitleFieldGivesEmptyTitle) {
    const TrackReading reading = readBytes(audio() + synth::id3v1("", "Elvis", "Gold", 17), "Name.mp3");
    EXPECT_EQ(reading.record.title, "");
    EXPECT_EQ(titleLine(reading.record).substr(0, 2), " <");
}

// The genre byte is logged as a signed value, so 0xFF appears as -1. 126 is the first number past
// the end of the list. Either way the rest of the tag is kept, and the error is logged without the
// verbose option.
TEST(Id3v1Tag, InvalidGenreIsLoggedAndKeepsOther) {
    const TrackReading reading = readBytes(audio() + synth::id3v1("T", "A", "B", 0xFF));
    EXPECT_EQ(reading.record.genre, "Other");
    EXPECT_EQ(reading.progressLines, Lines{"         ERROR: Invalid genre value -1"});
    EXPECT_EQ(readBytes(audio() + synth::id3v1("T", "A", "B", 126)).progressLines,
              Lines{"         ERROR: Invalid genre value 126"});
}

TEST(Id3v1Tag, NoTagLoggedOnlyWhenVerbose) {
    EXPECT_TRUE(readBytes(audio()).progressLines.empty());
    EXPECT_EQ(readBytes(audio(), "x.mp3", verbose()).progressLines.at(0), "      ERROR: No ID3 info found");
}

TEST(FileNameTitle, StartingTitles) {
    // The name is cut at the first ".mp3" or ".MP3", so "a.mp3.mp3" becomes "a", while the mixed
    // spelling ".Mp3" is not recognised and stays. Digits before an underscore give the track
    // number. Titles end at 100 characters.
    const struct {
        std::string name;
        std::string title;
        std::int16_t track;
    } cases[] = {
        {"Song.Mp3", "Song.Mp3", 0},
        {"a.mp3.mp3", "a", 0},
        {"b.MP3", "b", 0},
        {"05_Intro.mp3", "Intro", 5},
        {"Rock & Roll.mp3", "Rock - Roll", 0},
        {std::string(98, 'A') + ".mp3", std::string(98, 'A'), 0},     // cut at the extension first
        {std::string(150, 'B') + ".mp3", std::string(100, 'B'), 0},
    };
    for (const auto& c : cases) {
        const TrackReading reading = readBytes(audio(), c.name);
        EXPECT_EQ(reading.record.title, c.title) << c.name;
        EXPECT_EQ(reading.record.trackNumber, c.track) << c.name;
    }
}

// --- Title clean-up -----------------------------------------------------------

struct CleanUpCase {
    const char* title;
    // A null pointer leaves the frame out, while an empty string writes an empty frame. The two
    // differ: without the frame the artist is "Unknown", with an empty one it is empty.
    const char* artist;   // nullptr: no TPE1 frame
    const char* track;    // nullptr: no TRCK frame
    bool stripTrack;
    bool stripArtist;
    const char* expectedTitle;
    const char* expectedArtist;
};

TEST(TitleCleanUp, Rules) {
    // Number stripping compares by value, so "07" matches track 7, but 08 does not. Artist
    // stripping is case-sensitive and takes the dash along. It must match "The Beatles" even
    // though the record ends up with "Beatles". Articles are dropped in any case and one after
    // another, but only as whole words, so "Theatre" stays. Blanks are trimmed at the end, not at
    // the start. "12_" is cut only when no TRCK frame gave a number.
    const CleanUpCase cases[] = {
        {"07 - Song", nullptr, "07/12", true, false, "- Song", "Unknown"},
        {"07 - Song", nullptr, "07/12", false, false, "07 - Song", "Unknown"},
        {"08 - Song", nullptr, "7", true, false, "08 - Song", "Unknown"},
        {"07Song", nullptr, "7", true, false, "Song", "Unknown"},
        {"Artist - Song", "Artist", nullptr, false, true, "Song", "Artist"},
        {"artist - Song", "Artist", nullptr, false, true, "artist - Song", "Artist"},
        {"1. Intro", "", nullptr, false, true, "Intro", ""},
        {"The Beatles - Help", "The Beatles", nullptr, false, true, "Help", "Beatles"},
        {"x", "The Beatles", nullptr, false, false, "x", "Beatles"},
        {"x", "Theatre", nullptr, false, false, "x", "Theatre"},
        {"x", "A The Band", nullptr, false, false, "x", "Band"},
        {"x", "an Owl", nullptr, false, false, "x", "Owl"},
        {"12_Song", nullptr, "3", false, false, "12-Song", "Unknown"},
        {"12_Song", nullptr, nullptr, false, false, "Song", "Unknown"},
        {"Song  ", "Band  ", nullptr, false, false, "Song", "Band"},
        {"  Lead", nullptr, nullptr, false, false, "  Lead", "Unknown"},
    };
    for (const CleanUpCase& c : cases) {
        std::vector<synth::Id3Frame> frames{textFrame("TIT2", c.title)};
        if (c.artist) frames.push_back(textFrame("TPE1", c.artist));
        if (c.track) frames.push_back(textFrame("TRCK", c.track));
        TrackOptions options;
        options.stripTrackNumbers = c.stripTrack;
        options.stripArtistNames = c.stripArtist;
        const TrackReading reading = readBytes(withTag(frames), "x.mp3", options);
        EXPECT_EQ(reading.record.title, c.expectedTitle) << c.title;
        EXPECT_EQ(reading.record.artist, c.expectedArtist) << c.title;
    }
}

// A title that the stripping would empty keeps its text.
TEST(TitleCleanUp, StrippingNeverLeavesOnlyBlanks) {
    // If nothing but blanks or the dash would remain, the title is left unstripped; just the
    // blanks at its end are still trimmed, so "Motorhead - " ends as "Motorhead -". As soon as
    // real text follows, as in "Motorhead - Ace", the artist is removed.
    TrackOptions artistOption;
    artistOption.stripArtistNames = true;
    EXPECT_EQ(readBytes(withTag({textFrame("TIT2", "Motorhead"), textFrame("TPE1", "Motorhead")}), "x.mp3",
                        artistOption).record.title, "Motorhead");
    EXPECT_EQ(readBytes(withTag({textFrame("TIT2", "Motorhead - "), textFrame("TPE1", "Motorhead")}), "x.mp3",
                        artistOption).record.title, "Motorhead -");
    EXPECT_EQ(readBytes(withTag({textFrame("TIT2", "Motorhead - Ace"), textFrame("TPE1", "Motorhead")}), "x.mp3",
                        artistOption).record.title, "Ace");
    TrackOptions trackOption;
    trackOption.stripTrackNumbers = true;
    EXPECT_EQ(readBytes(withTag({textFrame("TIT2", "07"), textFrame("TRCK", "7")}), "x.mp3", trackOption).record.title,
              "07");
    EXPECT_EQ(readBytes(withTag({textFrame("TIT2", "07 "), textFrame("TRCK", "7")}), "x.mp3", trackOption).record.title,
              "07");
}

// --- Text encodings of ID3v2 ---------------------------------------------------

TEST(Id3TextEncoding, Utf16AndUtf8FramesGiveCleanTexts) {
    // The same texts in UTF-16 of both byte orders and in UTF-8 must give identical records.
    // Accents are dropped and the long dash becomes a plain one. Numbers and the genre have to be
    // decoded as well before they are parsed. The tags are version 2.3, so the encoding byte
    // counts and not the version.
    const std::u16string title = u"Bj\u00f6rk \u2013 J\u00f3ga";
    const std::string utf8Title = "Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga";
    const std::vector<std::vector<synth::Id3Frame>> tags = {
        {textFrame("TIT2", synth::utf16le(title), Encoding::Utf16),
         textFrame("TPE1", synth::utf16be(u"Mot\u00f6rhead"), Encoding::Utf16),
         textFrame("TALB", synth::utf16be(u"\u00c9ire", false), Encoding::Utf16BigEndian),
         textFrame("TCON", synth::utf16le(u"(17)"), Encoding::Utf16),
         textFrame("TRCK", synth::utf16be(u"07/12"), Encoding::Utf16),
         textFrame("TLEN", synth::utf16le(u"240000"), Encoding::Utf16)},
        {textFrame("TIT2", utf8Title, Encoding::Utf8), textFrame("TPE1", "Mot\xC3\xB6rhead", Encoding::Utf8),
         textFrame("TALB", "\xC3\x89ire", Encoding::Utf8), textFrame("TCON", "(17)", Encoding::Utf8),
         textFrame("TRCK", "07/12", Encoding::Utf8), textFrame("TLEN", "240000", Encoding::Utf8)},
    };
    for (const auto& frames : tags) {
        const TrackReading reading = readBytes(withTag(frames));
        EXPECT_EQ(reading.record.title, "Bjork - Joga");
        EXPECT_EQ(reading.record.artist, "Motorhead");
        EXPECT_EQ(reading.record.album, "Eire");
        EXPECT_EQ(reading.record.genre, "Rock");
        EXPECT_EQ(reading.record.trackNumber, 7);
        EXPECT_EQ(reading.record.lengthMs, 240000);
    }
    // The accented o has a plain letter to fall back on; the first and last letters are not in
    // code page 1252 and become question marks.
    EXPECT_EQ(readBytes(withTag({textFrame("TIT2", synth::utf16le(u"\u0141\u00f3d\u017a"), Encoding::Utf16)}))
                  .record.title, "?od?");
}

// --- Frame sizes of ID3v2.4 -------------------------------------------------------

TEST(Id3v24FrameSize, SyncsafeSizeReachesTheNextFrame) {
    // Syncsafe, 0x01 0x48 means 1 * 128 + 72 = 200, which ends exactly at the title frame. Read as
    // a plain number it would be 328, past the start of that frame, and "Second" would be missed.
    synth::Id3Frame comment = textFrame("TXXX", std::string(199, 'c'));   // 200 bytes: 0x01 0x48
    synth::Id3Tag tag;
    tag.major = 4;
    tag.frames = {comment, textFrame("TIT2", "Second")};
    EXPECT_EQ(readBytes(synth::id3v2(tag) + audio()).record.title, "Second");
    tag.major = 3;
    EXPECT_EQ(readBytes(synth::id3v2(tag) + audio()).record.title, "Second");
}

// The opposite case: 0x00000100 is 128 as a syncsafe number and would end in the middle of the
// text. The plain value 256 ends at a valid frame identifier, so that reading has to win although
// the tag says 2.4.
TEST(Id3v24FrameSize, PlainSizesFromSomeWritersStillWork) {
    synth::Id3Tag tag;
    tag.major = 4;
    tag.frameSizes = synth::FrameSizes::Plain;
    tag.frames = {textFrame("TXXX", std::string(255, 'c')), textFrame("TIT2", "Second")};   // 0x00000100
    EXPECT_EQ(readBytes(synth::id3v2(tag) + audio()).record.title, "Second");
}

// --- Where the frame walk starts ------------------------------------------------

TEST(WalkAfterTag, SongBehindLargePictureGetsBitrateAndLength) {
    const std::string tag = synth::id3v2({synth::pictureFrame(30000), textFrame("TIT2", "Cover Song")});
    // Confirms that the tag is larger than the head of 10004 bytes, so a walk starting at the
    // front of the file would not reach the audio.
    ASSERT_EQ(tag.size(), 30041u);
    const TrackReading reading = readBytes(tag + synth::stream(synth::mpeg1Layer3(128, 44100), 1000000));
    ASSERT_TRUE(reading.accepted);
    EXPECT_EQ(reading.record.title, "Cover Song");
    EXPECT_EQ(reading.record.bitrate, 128000);
    EXPECT_EQ(reading.record.lengthMs, 62496);   // 1000000 audio bytes at 128 kbps
}

// The sample rate is checked on the first frame behind the tag. If the walk stopped within the
// picture, no rate would be known and the song would be accepted.
TEST(WalkAfterTag, Song48000BehindLargePictureIsRefused) {
    const std::string tag = synth::id3v2({synth::pictureFrame(30000), textFrame("TIT2", "Cover Song")});
    const TrackReading reading = readBytes(tag + synth::frames(synth::mpeg1Layer3(128, 48000), 100));
    EXPECT_FALSE(reading.accepted);
    EXPECT_EQ(reading.progressLines, Lines{"      ERROR: KX40 cannot play 48000 sample rate"});
}

TEST(WalkAfterTag, HeaderPatternInsidePictureIsNotAFrame) {
    synth::Id3Frame picture = synth::pictureFrame(5000);
    // Replaces four bytes by four, so the frame size still fits. If the walk looked inside the
    // tag, it would take this as the first frame and refuse the song.
    picture.content.replace(1000, 4, synth::rawFrameHeader(3, 1, 9, 1));   // a 48000 Hz header
    const TrackReading reading = readBytes(withTag({picture, textFrame("TIT2", "Jpeg")}));
    EXPECT_TRUE(reading.accepted);
    EXPECT_EQ(reading.record.bitrate, 128000);
}

TEST(WalkAfterTag, FooterAndId3v1AreNotAudio) {
    synth::Id3Tag tag;
    tag.major = 4;
    // Announces a footer, 10 more bytes after the tag that its size field does not count. With
    // them taken as audio, 128130 / 128 would give 1001 units and 8008 ms; the 128120 real bytes
    // give 1000 units and 8000 ms.
    tag.flags = 0x10;
    tag.frames = {textFrame("TIT2", "Footer")};
    const std::string stream = synth::stream(synth::mpeg1Layer3(128, 44100), 128120);
    EXPECT_EQ(readBytes(synth::id3v2(tag) + stream).record.lengthMs, 8000);   // not 8008

    // The file has 4321000 bytes, but the last 128 are the tag. 4320872 / 128 is 33756 units, so
    // 270048 ms, 8 less than for the same size without a tag.
    const std::string withId3v1 = synth::stream(synth::mpeg1Layer3(128, 44100), 4321000 - 128) +
                                  synth::id3v1("T", "A", "B", 1);
    EXPECT_EQ(readBytes(withId3v1).record.lengthMs, 270048);
}

// The Xing frame states 1000 frames of 1152 samples each; at 44100 Hz that is 26122 ms, whatever
// the bytes present suggest. A TLEN frame in the tag takes precedence over it.
TEST(WalkAfterTag, XingFrameAfterTagGivesLengthUnlessTlen) {
    const synth::Frame frame = synth::mpeg1Layer3(128, 44100);
    const std::string frames = synth::xingFrame(frame, "Xing", 1000) + synth::frames(frame, 40);
    EXPECT_EQ(readBytes(synth::id3v2({textFrame("TIT2", "Vbr")}) + frames).record.lengthMs, 26122);
    EXPECT_EQ(readBytes(synth::id3v2({textFrame("TLEN", "6000")}) + frames).record.lengthMs, 6000);
}

}  // namespace
