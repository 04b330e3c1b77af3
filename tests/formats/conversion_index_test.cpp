/*
 * Checks the text form of the conversion index, which maps a source path to the converted file
 * made from it, and the naming rule for those files. An index is read back whole or refused whole,
 * and the output names in it have to be the ones convertedFileName gives for their sources.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/conversion_index.h"

namespace {

ConversionIndex twoEntries() {
    ConversionIndex index;
    index.bySource["/m/a\ttab%.flac"] = Conversion{{1234, -5}, "-b:a 256k", convertedFileName("/m/a\ttab%.flac"), 99};
    index.bySource["/m/b.ogg"] = Conversion{{0, 1700000000123456789}, "x", convertedFileName("/m/b.ogg"), 0};
    return index;
}

TEST(ConversionIndexFile, WholeFileAsWritten) {
    const std::string a = convertedFileName("/m/a\ttab%.flac");
    const std::string b = convertedFileName("/m/b.ogg");
    const std::string body = "c\t/m/a%09tab%25.flac\t1234\t-5\t-b:a 256k\t" + a + "\t99\n" +
                             "c\t/m/b.ogg\t0\t1700000000123456789\tx\t" + b + "\t0\n";
    const std::string file = formatConversionIndex(twoEntries());
    // Only the text before the digest line is compared, so no digest has to be worked out here;
    // parsing the whole file below covers that line.
    EXPECT_EQ(file.substr(0, file.find("sha256\t")), "sorvanel-conversions 1\n" + body);
    const std::optional<ConversionIndex> read = parseConversionIndex(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bySource, twoEntries().bySource);
}

TEST(ConversionIndexFile, AnythingButTheWholeFileIsNoIndex) {
    const std::string file = formatConversionIndex(twoEntries());
    EXPECT_FALSE(parseConversionIndex(""));
    EXPECT_FALSE(parseConversionIndex(file.substr(0, file.size() - 1)));
    std::string flipped = file;
    // The header line takes bytes 0 to 22, so byte 30 is the 0 in the %09 of the first path. The
    // content then no longer matches its digest.
    flipped[30] ^= 0x20;
    EXPECT_FALSE(parseConversionIndex(flipped));
    // An output name of another form, sealed as it should be, could lead
    // outside the folder: the whole index is refused.
    ConversionIndex foreign = twoEntries();
    foreign.bySource.at("/m/b.ogg").outputName = "../../x.mp3";
    EXPECT_FALSE(parseConversionIndex(formatConversionIndex(foreign)));
    // A name of the right form is still refused when it belongs to another source path.
    foreign.bySource.at("/m/b.ogg").outputName = convertedFileName("/m/other.ogg");
    EXPECT_FALSE(parseConversionIndex(formatConversionIndex(foreign)));
}

TEST(ConvertedFolderNames, OnlyTheCachesOwnForm) {
    const std::string name = convertedFileName("/m/a.flac");
    // These are 32 characters and a four-character extension; the same 32 with .tmp are accepted
    // below as well.
    EXPECT_EQ(name.size(), 36u);
    EXPECT_EQ(name, convertedFileName("/m/a.flac"));
    EXPECT_NE(name, convertedFileName("/m/A.flac"));
    EXPECT_TRUE(isConvertedFolderName(name));
    EXPECT_TRUE(isConvertedFolderName(name.substr(0, 32) + ".tmp"));
    for (const std::string& other : {name.substr(1), name + "x", name.substr(0, 32) + ".MP3",
                                     std::string(32, 'A') + ".mp3", std::string("sorvconv.txt")})
        EXPECT_FALSE(isConvertedFolderName(other)) << other;
}

}  // namespace
