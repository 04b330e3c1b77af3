/*
 * Pins down the text form of a BuiltTree and what its parser refuses. One sample record is
 * formatted, compared with text written out by hand, and parsed back. Then the sealed text is
 * damaged, or a faulty body is given a correct seal, and no record at all may come out. Because
 * sealedText does the sealing, the rules for the body are tested apart from the digest.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/sha256.h"
#include "formats/built_tree.h"
#include "formats/sealed_text.h"
#include "support/damaged_text.h"

namespace {

BuiltTree smallRecord() {
    BuiltTree built;
    built.inputs = sha256("inputs");
    // The outputs are added in the opposite order to the one they are written in: sorvfile.001
    // comes out before sorvtree.txt, since the lines go by path and not by insertion.
    built.outputs["sorvanel_files/sorvtree.txt"] = {30626226, 1766412000123456789};
    // A size of zero and a negative time are valid, whereas a negative size is refused further
    // down.
    built.outputs["sorvanel_files/sorvfile.001"] = {0, -7};
    // A bare tab would split the field, so it is written as %09, and the percent sign becomes %25
    // so that it cannot be read as the start of an escape.
    built.progressLines = {"   Building Menu 'All Songs'", "   Building Menu '100%\tsongs'"};
    built.pages["menu0001.000"] = {8123, sha256("page")};
    return built;
}

TEST(BuiltTree, WorkedExample) {
    const std::string body = "k\t" + sha256Hex("inputs") + "\n" +
                             "o\tsorvanel_files/sorvfile.001\t0\t-7\n"
                             "o\tsorvanel_files/sorvtree.txt\t30626226\t1766412000123456789\n"
                             "l\t   Building Menu 'All Songs'\n"
                             "l\t   Building Menu '100%25%09songs'\n"
                             "p\tmenu0001.000\t8123\t" + sha256Hex("page") + "\n";
    EXPECT_EQ(formatBuiltTree(smallRecord()), sealedText("sorvanel-built-tree 1", body));
    EXPECT_EQ(parseBuiltTree(sealedText("sorvanel-built-tree 1", body)), smallRecord());
    // A tree with no lines logged and no pages is still a record.
    BuiltTree bare;
    bare.inputs = sha256("");
    EXPECT_EQ(parseBuiltTree(formatBuiltTree(bare)), bare);
}

TEST(BuiltTree, DamagedOrOtherFileIsRefusedWhole) {
    const std::string file = formatBuiltTree(smallRecord());
    for (const std::string& copy : cutShort(file)) EXPECT_FALSE(parseBuiltTree(copy)) << copy.size() << " bytes";
    for (const std::string& copy : withOneByteChanged(file, 9, 1000)) EXPECT_FALSE(parseBuiltTree(copy)) << copy;
    const std::string key = "k\t" + sha256Hex("x") + "\n";
    const std::string output = "o\ta\t1\t2\n";
    const std::string line = "l\tBuilding\n";
    const std::string page = "p\tm.000\t1\t" + sha256Hex("") + "\n";
    // Shows that these four pieces parse when joined correctly, so the refusals below come from
    // what was altered and not from a bad piece.
    ASSERT_TRUE(parseBuiltTree(sealedText("sorvanel-built-tree 1", key + output + line + page)));
    const std::string files[] = {
        sealedText("sorvanel-built-tree 2", key + output + line + page),
        sealedText("sorvanel-manifest 1", key + output + line + page),
        sealedText("sorvanel-built-tree 1", ""),                              // no key
        sealedText("sorvanel-built-tree 1", output + key + line + page),      // key not first
        sealedText("sorvanel-built-tree 1", key + key),
        sealedText("sorvanel-built-tree 1", key + line + output),             // outputs after lines
        sealedText("sorvanel-built-tree 1", key + page + line),               // lines after pages
        sealedText("sorvanel-built-tree 1", key + output + output),           // a path twice
        sealedText("sorvanel-built-tree 1", key + "o\ta\t-1\t2\n"),           // negative size
        sealedText("sorvanel-built-tree 1", key + "l\ta\tb\n"),               // a field over
        sealedText("sorvanel-built-tree 1", "k\t" + sha256Hex("x").substr(1) + "\n"),
    };
    for (const std::string& other : files) EXPECT_FALSE(parseBuiltTree(other)) << other;
}

}  // namespace
