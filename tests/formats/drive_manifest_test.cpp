/*
 * Fixes the byte form of the drive manifest and the strictness of its parser. Formatting and
 * parsing are held against a hand-written example, then against random and extreme values that
 * must survive a round trip. The refusal tests work in two ways: copies of a good file are damaged
 * so that the seal no longer fits, and wrong bodies or headers get a correct seal so that the
 * version and line rules have to reject them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "base/sha256.h"
#include "formats/drive_manifest.h"
#include "formats/sealed_text.h"
#include "support/damaged_text.h"

namespace {

using namespace std::string_literals;

DriveManifest smallManifest() {
    DriveManifest manifest;
    manifest.content["00000000.trm"] = {{"C:\\Music\\Rock\\01 Intro.mp3", {4321000, 133000000000000000}},
                                        {4321000, 133500000000000000}};
    // The tab and the percent sign in this path come out as %09 and %25, while the backslashes
    // stay as they are. Times may be negative and a size may be zero.
    manifest.content["00000001.trm"] = {{"C:\\Music\\100%\ttab.mp3", {0, -5}}, {0, -7}};
    manifest.pages["0000.xml"] = {{812, sha256("page zero")}, 1700000000123456789};
    return manifest;
}

TEST(DriveManifest, WorkedExample) {
    const std::string body =
        "c\t00000000.trm\tC:\\Music\\Rock\\01 Intro.mp3\t4321000\t133000000000000000\t4321000\t133500000000000000\n"
        "c\t00000001.trm\tC:\\Music\\100%25%09tab.mp3\t0\t-5\t0\t-7\n"
        "p\t0000.xml\t812\t" + sha256Hex("page zero") + "\t1700000000123456789\n";
    // The digest covers the version line as well as the entries, so changing the version number
    // alone breaks the seal.
    const std::string head = "sorvanel-manifest 2\n" + body;
    EXPECT_EQ(formatManifest(smallManifest()), head + "sha256\t" + sha256Hex(head) + "\n");
    EXPECT_EQ(parseManifest(head + "sha256\t" + sha256Hex(head) + "\n"), smallManifest());
}

TEST(DriveManifest, AnyNameAndPathRoundTrip) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(14);
    DriveManifest manifest;
    for (int k = 0; k < 200; ++k) {
        // Lengths run from 0 to 11 and the bytes take any value, so a name may be empty or hold
        // tabs, line breaks and zero bytes. A repeated name just replaces the earlier entry.
        std::string name(random() % 12, '\0');
        std::string path(random() % 40, '\0');
        for (char& c : name) c = static_cast<char>(random());
        for (char& c : path) c = static_cast<char>(random());
        // At most 2^32 - 1 shifted left by 31 stays below 2^63, so the size is never negative,
        // which the parser would refuse.
        const std::int64_t size = static_cast<std::int64_t>(random()) << (random() % 32);
        // The time lies between -2^31 and 2^31 - 1, which leaves room for time * 3 and -time
        // below.
        const std::int64_t time = static_cast<std::int64_t>(random()) - (1ll << 31);
        manifest.content[name] = {{path, {size, time}}, {size, time * 3}};
        Sha256Digest digest;
        for (std::uint8_t& byte : digest) byte = static_cast<std::uint8_t>(random());
        manifest.pages[name + ".xml"] = {{static_cast<std::int64_t>(random()), digest}, -time};
    }
    constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
    manifest.content["extreme"] = {{"", {kHighest, kLowest}}, {kHighest, kLowest}};
    manifest.content["extreme too"] = {{"", {0, kHighest}}, {0, kHighest}};
    manifest.pages["extreme"] = {{kHighest, {}}, kLowest};
    EXPECT_EQ(parseManifest(formatManifest(manifest)), manifest);
    EXPECT_EQ(parseManifest(formatManifest(DriveManifest())), DriveManifest());
}

TEST(DriveManifest, DamagedFileIsRefusedWhole) {
    const std::string file = formatManifest(smallManifest());
    for (const std::string& copy : cutShort(file)) EXPECT_FALSE(parseManifest(copy)) << copy.size() << " bytes";
    for (const std::string& copy : withOneByteChanged(file, 7, 2000)) EXPECT_FALSE(parseManifest(copy)) << copy;
    // Nothing may follow the digest line, neither an empty line nor a second complete file.
    EXPECT_FALSE(parseManifest(file + "\n"));
    EXPECT_FALSE(parseManifest(file + file));
}

// Files that are sealed correctly but are not what this version writes.
TEST(DriveManifest, OtherVersionsAndFormsAreRefused) {
    const std::string page = "p\t0000.xml\t1\t" + sha256Hex("") + "\t9\n";
    const std::string entry = "c\ta.trm\t/m/a.mp3\t1\t2\t1\t3\n";
    const std::string v2 = "sorvanel-manifest 2";
    // Both lines are valid in this form, so the refusals below are due to what each case alters.
    ASSERT_TRUE(parseManifest(sealedText(v2, entry + page)));
    // Values that could be understood are refused too when they are not spelled as the writer
    // spells them: 01, 03 and +9 are readable numbers, and the E3 case is the correct digest of
    // empty text, which starts with e3, with its first letter in upper case.
    const std::string files[] = {
        // Version 1 kept no times: the same lines as it wrote them.
        sealedText("sorvanel-manifest 1", "c\ta.trm\t/m/a.mp3\t1\t2\t1\n" + "p\t0000.xml\t1\t"s + sha256Hex("") + "\n"),
        sealedText("sorvanel-manifest 1", entry + page),
        sealedText("sorvanel-manifest 3", entry + page),
        sealedText("sorvanel-manifest 2 ", entry + page),
        v2 + "\n" + entry + page,   // without its digest line
        sealedText("sorvanel-scan-cache 1", ""),
        sealedText(v2, page + entry),                                      // pages first
        sealedText(v2, entry + entry),                                     // a name twice
        sealedText(v2, page + page),
        sealedText(v2, "c\tb.trm\t/m/b.mp3\t1\t2\t1\t3\n" + entry),    // out of order
        sealedText(v2, "c\ta.trm\t/m/a.mp3\t1\t2\t1\n"),                // a field short
        sealedText(v2, "c\ta.trm\t/m/a.mp3\t1\t2\t1\t3\t\n"),         // a field over
        sealedText(v2, "c\ta.trm\t/m/a.mp3\t-1\t2\t1\t3\n"),           // negative size
        sealedText(v2, "c\ta.trm\t/m/a.mp3\t1\t2\t-1\t3\n"),
        sealedText(v2, "c\ta.trm\t/m/a.mp3\t01\t2\t1\t3\n"),
        sealedText(v2, "c\ta.trm\t/m/a.mp3\t1\t2\t1\t03\n"),
        sealedText(v2, "c\ta.trm\t/m/a.mp3\t1\t2\t1\t\n"),             // no time
        sealedText(v2, "c\ta.trm\t/m/a%0a.mp3\t1\t2\t1\t3\n"),
        sealedText(v2, "c\ta.trm\t/m/a.mp3\t1\t2\t1\t3\r\n"),
        sealedText(v2, "x\ta.trm\t/m/a.mp3\t1\t2\t1\t3\n"),
        sealedText(v2, "\n"),
        sealedText(v2, "p\t0000.xml\t1\t" + sha256Hex("") + "\n"),       // no time
        sealedText(v2, "p\t0000.xml\t1\t" + sha256Hex("") + "\t9\t9\n"),
        sealedText(v2, "p\t0000.xml\t1\t" + sha256Hex("") + "\t+9\n"),
        sealedText(v2, "p\t0000.xml\t1\t9\t" + sha256Hex("") + "\n"),   // time before digest
        sealedText(v2, "p\t0000.xml\t1\t" + sha256Hex("").substr(1) + "\t9\n"),
        sealedText(v2, "p\t0000.xml\t1\tE3" + sha256Hex("").substr(2) + "\t9\n"),
    };
    for (const std::string& file : files) EXPECT_FALSE(parseManifest(file)) << file;
    EXPECT_FALSE(parseManifest(""));
}

}  // namespace
