/*
 * Checks SHA-256 digests against known values and against each other, through the one-shot
 * sha256Hex and through Sha256 fed in pieces. Parameterized tests run twice, once with the
 * processor's SHA instructions and once with the portable code, which PortableOnly switches on for
 * as long as it lives. Random messages and cuts come from fixed seeds, so a failure shows up again
 * on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/sha256.h"

namespace {

std::string repeated(char c, std::size_t count) {
    return std::string(count, c);
}

std::string randomBytes(std::mt19937& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Digests come from the portable code while one of these lives.
class PortableOnly {
public:
    // The switch is shared by all hashing, and the destructor sets it to false instead of its
    // former value. Guards must therefore not overlap: the first to end would switch the portable
    // code off for the other.
    PortableOnly() { sha256ForcePortableForTests(true); }
    ~PortableOnly() { sha256ForcePortableForTests(false); }
    // A copy's destructor would end the forcing while the first guard still lives.
    PortableOnly(const PortableOnly&) = delete;
    PortableOnly& operator=(const PortableOnly&) = delete;
};

// The message fed in pieces of random sizes, some of them many blocks long,
// so that whole blocks are taken at every offset from the caller's bytes.
std::string digestInPieces(std::string_view message, std::uint32_t seed) {
    // The same seed gives the same cuts, so two calls for one message feed the hash identical
    // pieces.
    std::mt19937 random(seed);
    Sha256 hash;
    std::size_t at = 0;
    while (at < message.size()) {
        // About one piece in four may reach 39999 bytes, the rest stay below 200.
        const std::size_t most = random() % 4 == 0 ? 40000 : 200;
        // A piece can be 0 bytes: that is an empty update, and the loop simply draws again. The
        // last piece is capped at what is left.
        const std::size_t piece = std::min<std::size_t>(message.size() - at, random() % most);
        hash.update(message.data() + at, piece);
        at += piece;
    }
    return digestHex(hash.finish());
}

// Every standard vector and padding case is checked both ways: with the
// processor's SHA instructions where it has them, and with the portable code.
class Sha256BothWays : public testing::TestWithParam<bool> {
protected:
    // Runs before each test body. Skipping here keeps the body from running, so the portable code
    // is never tested under the name of the instructions.
    void SetUp() override {
        if (portable()) {
            portableOnly_.emplace();
        } else if (!sha256UsesShaInstructions()) {
            GTEST_SKIP() << "this processor has no SHA instructions";
        }
    }
    bool portable() const { return GetParam(); }

private:
    // Filled in the portable case alone, and destroyed with the fixture, so the switch is back
    // before the next test.
    std::optional<PortableOnly> portableOnly_;
};

INSTANTIATE_TEST_SUITE_P(Ways, Sha256BothWays, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Portable" : "ShaInstructions";
                         });

TEST_P(Sha256BothWays, StandardTestVectors) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // The lengths are 0, 3, 56, 112 and 1000000 bytes. The last is exactly 15625 blocks of 64, so
    // its padding needs a block to itself.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
         "rstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {repeated('a', 1000000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(sha256Hex(c.message), c.digest) << c.message.size() << " bytes";
}

// The padding takes one block or two depending on what is left over: lengths
// on either side of 56 and of a whole block.
TEST_P(Sha256BothWays, PaddingBoundaries) {
    struct Case {
        std::size_t length;
        const char* digest;
    };
    // Padding adds one byte and an eight-byte length. 55 + 9 = 64 fits one block, while 56 + 9 =
    // 65 needs two; likewise 119 + 9 = 128 fills two and 120 + 9 = 129 needs three.
    const Case cases[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    };
    for (const Case& c : cases) EXPECT_EQ(sha256Hex(repeated('a', c.length)), c.digest) << c.length;
}

TEST_P(Sha256BothWays, PiecesOfAnyLengthGiveTheOneShotDigest) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 200; ++round) {
        std::string message(random() % 300, '\0');
        for (char& c : message) c = static_cast<char>(random());
        Sha256 hash;
        std::size_t at = 0;
        while (at < message.size()) {
            // Pieces of 0 to 129 bytes can fall short of a block, fill it exactly or run past two,
            // so bytes held over from one update must join the next correctly.
            const std::size_t piece = std::min<std::size_t>(message.size() - at, random() % 130);
            hash.update(message.data() + at, piece);
            at += piece;
        }
        EXPECT_EQ(digestHex(hash.finish()), sha256Hex(message)) << message.size() << " bytes";
    }
}

TEST_P(Sha256BothWays, FinishStartsOver) {
    Sha256 hash;
    hash.update("abc");
    hash.finish();
    hash.update("abc");
    EXPECT_EQ(digestHex(hash.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // No update came in between, so this is the digest of the empty message: finish leaves nothing
    // of "abc" behind.
    EXPECT_EQ(digestHex(hash.finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, ShaInstructionsAgreeWithThePortableCode) {
    if (!sha256UsesShaInstructions()) GTEST_SKIP() << "this processor has no SHA instructions";
    std::mt19937 random(7340033);
    std::vector<std::string> messages;
    // Lengths 0 to 300 cover every remainder of a 64-byte block at least four times. The long ones
    // below are whole blocks for 1 MiB, and one byte over for the other two.
    for (std::size_t length = 0; length <= 300; ++length) messages.push_back(randomBytes(random, length));
    for (std::size_t length : {1u << 20, (3u << 20) + 1, (5u << 20) - 63}) messages.push_back(randomBytes(random, length));

    // Each message in one piece and in pieces, the two digests side by side.
    const auto digests = [](const std::string& message) {
        // Seeding with the size makes both rounds cut a message alike, so a difference can come
        // from the hashing code alone.
        return sha256Hex(message) + " " + digestInPieces(message, static_cast<std::uint32_t>(message.size()));
    };
    std::vector<std::string> withInstructions;
    for (const std::string& message : messages) withInstructions.push_back(digests(message));
    // Has to come after the first round, which needs the instructions; from here to the test's end
    // digests are portable.
    PortableOnly portableOnly;
    for (std::size_t k = 0; k < messages.size(); ++k)
        EXPECT_EQ(withInstructions[k], digests(messages[k])) << messages[k].size() << " bytes";
}

}  // namespace
