/*
 * Fixes the text forms of the conversion index and of its journal, byte by byte, and the input
 * each parser turns down. Both hold one line per conversion, but the index is accepted or refused
 * as a whole, while the journal is read line by line. The entries of twoEntries() pass through the
 * writers and back through the parsers, after being cut, altered or given a wrong name on the way.
 * The last test covers the file names that those entries point to.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/conversion_index.h"

namespace {

ConversionIndex twoEntries() {
    ConversionIndex index;
    // The tab and the "%" must be escaped, since a tab parts the fields and "%" opens an escape:
    // they are written as %09 and %25. The negative time checks that the sign survives.
    index.bySource["/m/a\ttab%.flac"] = Conversion{{1234, -5}, "-b:a 256k", convertedFileName("/m/a\ttab%.flac"), {99, 17}};
    index.bySource["/m/b.ogg"] = Conversion{{0, 1700000000123456789}, "x", convertedFileName("/m/b.ogg"), {0, -3}};
    return index;
}

TEST(ConversionIndexFile, WholeFileAsWritten) {
    const std::string a = convertedFileName("/m/a\ttab%.flac");
    const std::string b = convertedFileName("/m/b.ogg");
    const std::string body = "c\t/m/a%09tab%25.flac\t1234\t-5\t-b:a 256k\t" + a + "\t99\t17\n" +
                             "c\t/m/b.ogg\t0\t1700000000123456789\tx\t" + b + "\t0\t-3\n";
    const std::string file = formatConversionIndex(twoEntries());
    // The comparison stops before the seal line, so the text is fixed without spelling out a
    // digest.
    EXPECT_EQ(file.substr(0, file.find("sha256\t")), "sorvanel-conversions 2\n" + body);
    const std::optional<ConversionIndex> read = parseConversionIndex(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bySource, twoEntries().bySource);
}

TEST(ConversionIndexFile, AnythingButTheWholeFileIsNoIndex) {
    const std::string file = formatConversionIndex(twoEntries());
    EXPECT_FALSE(parseConversionIndex(""));
    EXPECT_FALSE(parseConversionIndex(file.substr(0, file.size() - 1)));
    std::string flipped = file;
    // The header line takes 23 bytes, so byte 30 is the "0" of "%09" in the first entry.
    flipped[30] ^= 0x20;
    EXPECT_FALSE(parseConversionIndex(flipped));
    // An output name of another form, sealed as it should be, could lead
    // outside the folder: the whole index is refused.
    ConversionIndex foreign = twoEntries();
    foreign.bySource.at("/m/b.ogg").outputName = "../../x.mp3";
    EXPECT_FALSE(parseConversionIndex(formatConversionIndex(foreign)));
    // This name has the right form but was made from another source path, so the parser has to
    // compare it with the name its own source gives.
    foreign.bySource.at("/m/b.ogg").outputName = convertedFileName("/m/other.ogg");
    EXPECT_FALSE(parseConversionIndex(formatConversionIndex(foreign)));
}

TEST(ConversionIndexFile, AnOlderIndexIsToldFromADamagedOne) {
    EXPECT_TRUE(isOlderConversionIndex("sorvanel-conversions 1\nc\t...\n"));
    EXPECT_FALSE(isOlderConversionIndex(formatConversionIndex(twoEntries())));
    // "10" begins with "1", so the version must be compared as a whole line and not as a prefix.
    EXPECT_FALSE(isOlderConversionIndex("sorvanel-conversions 10\n"));
}

// Each line stands alone: a line cut short by a kill, or damaged, is left
// out and the lines after it are still taken; a later line for a source
// wins; a file that is no journal holds nothing.
TEST(ConversionJournal, WholeLinesAsWrittenEachSealedByItself) {
    const ConversionIndex entries = twoEntries();
    const Conversion& a = entries.bySource.at("/m/a\ttab%.flac");
    const Conversion& b = entries.bySource.at("/m/b.ogg");
    const std::string lineA = conversionJournalLine("/m/a\ttab%.flac", a);
    // The last field is the line's seal. Cutting at the last tab drops it together with the line
    // end, which is added again.
    EXPECT_EQ(lineA.substr(0, lineA.rfind('\t')) + "\n",
              "c\t/m/a%09tab%25.flac\t1234\t-5\t-b:a 256k\t" + a.outputName + "\t99\t17\n");
    EXPECT_EQ(conversionJournalHeader(), "sorvanel-conversion-journal 1\n");

    Conversion newerB = b;
    // Only this time differs from b, so it shows which of the two lines for the source was taken.
    newerB.output.modified = 42;
    const std::string lineB = conversionJournalLine("/m/b.ogg", b);
    const std::string journal = conversionJournalHeader() + lineB + lineA + conversionJournalLine("/m/b.ogg", newerB);
    ConversionIndex expected = entries;
    expected.bySource.at("/m/b.ogg") = newerB;
    EXPECT_EQ(parseConversionJournal(journal).bySource, expected.bySource);

    // Cut short at every byte: each whole line before the cut is taken.
    for (std::size_t cut = 0; cut <= journal.size(); ++cut) {
        const ConversionIndex read = parseConversionJournal(journal.substr(0, cut));
        const std::size_t wholeLines = cut < conversionJournalHeader().size() ? 0 : (cut >= journal.size() ? 3
                                       : cut >= conversionJournalHeader().size() + lineB.size() + lineA.size() ? 2
                                       : cut >= conversionJournalHeader().size() + lineB.size() ? 1 : 0);
        // The third line repeats the source of the first, so three whole lines still give two
        // entries.
        EXPECT_EQ(read.bySource.size(), std::min<std::size_t>(wholeLines, 2)) << cut;
    }
    // A damaged line in the middle, then the line a later run appended.
    std::string damaged = conversionJournalHeader() + lineB + lineA;
    // Offset 5 of lineA is the "a" of its path, so the line still has its fields but no longer
    // fits its seal.
    damaged[conversionJournalHeader().size() + lineB.size() + 5] ^= 0x01;
    // Twenty bytes of lineB end inside its time, after "1700000"; the line end lets the next line
    // start afresh.
    damaged += lineB.substr(0, 20) + "\n" + conversionJournalLine("/m/b.ogg", newerB);
    const ConversionIndex read = parseConversionJournal(damaged);
    ASSERT_EQ(read.bySource.size(), 1u);
    EXPECT_EQ(read.bySource.at("/m/b.ogg"), newerB);
    EXPECT_TRUE(parseConversionJournal(formatConversionIndex(entries)).bySource.empty());
}

TEST(ConvertedFolderNames, OnlyTheCachesOwnForm) {
    const std::string name = convertedFileName("/m/a.flac");
    // 32 characters and an ending of four.
    EXPECT_EQ(name.size(), 36u);
    EXPECT_EQ(name, convertedFileName("/m/a.flac"));
    EXPECT_NE(name, convertedFileName("/m/A.flac"));
    EXPECT_TRUE(isConvertedFolderName(name));
    EXPECT_TRUE(isConvertedFolderName(name.substr(0, 32) + ".tmp"));
    EXPECT_TRUE(isConvertedFolderName(name.substr(0, 32) + ".err"));
    EXPECT_FALSE(isConversionLeftover(name));
    EXPECT_TRUE(isConversionLeftover(name.substr(0, 32) + ".tmp"));
    EXPECT_TRUE(isConversionLeftover(name.substr(0, 32) + ".err"));
    for (const std::string& other : {name.substr(1), name + "x", name.substr(0, 32) + ".MP3",
                                     std::string(32, 'A') + ".mp3", std::string("sorvconv.txt")})
        EXPECT_FALSE(isConvertedFolderName(other)) << other;
}

}  // namespace
