#include "base/sha256.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// The SHA instructions are reached through GCC's and clang's intrinsics, on
// x86-64 only.
#if defined(__x86_64__) && defined(__GNUC__)
#define SORVANEL_SHA256_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The first 32 bits of the fractional parts of the square roots of the first 8 primes.
constexpr std::uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

constexpr std::uint32_t rotateRight(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}
// The standard's Ch and Maj, the same values from fewer operations.
constexpr std::uint32_t choose(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return z ^ (x & (y ^ z));
}
constexpr std::uint32_t majority(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (x & y) | (z & (x | y));
}
constexpr std::uint32_t bigSigma0(std::uint32_t x) {
    return rotateRight(x, 2) ^ rotateRight(x, 13) ^ rotateRight(x, 22);
}
constexpr std::uint32_t bigSigma1(std::uint32_t x) {
    return rotateRight(x, 6) ^ rotateRight(x, 11) ^ rotateRight(x, 25);
}
constexpr std::uint32_t smallSigma0(std::uint32_t x) {
    return rotateRight(x, 7) ^ rotateRight(x, 18) ^ (x >> 3);
}
constexpr std::uint32_t smallSigma1(std::uint32_t x) {
    return rotateRight(x, 17) ^ rotateRight(x, 19) ^ (x >> 10);
}

// The standard's computation as it reads, block after block: the reference
// that the SHA instructions are checked against, and the way everywhere else.
void compressPortable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t blockCount) {
    for (; blockCount != 0; --blockCount, blocks += 64) {
        std::uint32_t schedule[64];
        for (int t = 0; t < 16; ++t)
            schedule[t] = static_cast<std::uint32_t>(blocks[4 * t]) << 24 |
                          static_cast<std::uint32_t>(blocks[4 * t + 1]) << 16 |
                          static_cast<std::uint32_t>(blocks[4 * t + 2]) << 8 | blocks[4 * t + 3];
        for (int t = 16; t < 64; ++t)
            schedule[t] = smallSigma1(schedule[t - 2]) + schedule[t - 7] + smallSigma0(schedule[t - 15]) +
                          schedule[t - 16];

        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        // Unrolled, the eight variables are renamed rather than moved round.
#ifdef __GNUC__
#pragma GCC unroll 64
#endif
        for (int t = 0; t < 64; ++t) {
            const std::uint32_t t1 = h + bigSigma1(e) + choose(e, f, g) + kRoundConstants[t] + schedule[t];
            const std::uint32_t t2 = bigSigma0(a) + majority(a, b, c);
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef SORVANEL_SHA256_X86

// Only these functions may use the instructions; the processor is asked once
// whether it has them before any is called.
#define SHA_INSTRUCTIONS __attribute__((target("sha,sse4.1,ssse3")))

// The instructions hold the eight working variables in two registers, a, b, e,
// f in one and c, d, g, h in the other, the first of each in the top lane.
SHA_INSTRUCTIONS inline void loadWorkingVariables(const std::uint32_t* state, __m128i& abef, __m128i& cdgh) {
    const __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i badc = _mm_shuffle_epi32(abcd, 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
    abef = _mm_alignr_epi8(badc, hgfe, 8);
    cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);
}

SHA_INSTRUCTIONS inline void storeWorkingVariables(__m128i abef, __m128i cdgh, std::uint32_t* state) {
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i hgdc = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, hgdc, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(hgdc, feba, 8));
}

// Four rounds over four schedule words; each instruction does two rounds with
// the two low lanes of its last operand, and leaves the old a, b, e, f as the
// new c, d, g, h.
SHA_INSTRUCTIONS inline void fourRounds(__m128i& abef, __m128i& cdgh, __m128i words, const std::uint32_t* constants) {
    __m128i wordsAndConstants =
        _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(constants)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wordsAndConstants);
    wordsAndConstants = _mm_shuffle_epi32(wordsAndConstants, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, wordsAndConstants);
}

// The next four schedule words from the sixteen before them, w0 the oldest.
SHA_INSTRUCTIONS inline __m128i nextWords(__m128i w0, __m128i w1, __m128i w2, __m128i w3) {
    // For each new word t: W[t-16] + smallSigma0(W[t-15]) + W[t-7]; the second
    // instruction adds smallSigma1(W[t-2]), taking the first two new words
    // from its own result.
    const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
    return _mm_sha256msg2_epu32(partial, w3);
}

SHA_INSTRUCTIONS void compressWithShaInstructions(std::uint32_t* state, const std::uint8_t* blocks,
                                                  std::size_t blockCount) {
    __m128i abef, cdgh;
    loadWorkingVariables(state, abef, cdgh);
    // Each word of the block is big-endian.
    const __m128i byteSwap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    for (; blockCount != 0; --blockCount, blocks += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        const auto* words = reinterpret_cast<const __m128i*>(blocks);
        __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(words), byteSwap);
        __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(words + 1), byteSwap);
        __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(words + 2), byteSwap);
        __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(words + 3), byteSwap);
        for (int t = 0; t < 48; t += 4) {
            fourRounds(abef, cdgh, w0, kRoundConstants + t);
            const __m128i next = nextWords(w0, w1, w2, w3);
            w0 = w1;
            w1 = w2;
            w2 = w3;
            w3 = next;
        }
        fourRounds(abef, cdgh, w0, kRoundConstants + 48);
        fourRounds(abef, cdgh, w1, kRoundConstants + 52);
        fourRounds(abef, cdgh, w2, kRoundConstants + 56);
        fourRounds(abef, cdgh, w3, kRoundConstants + 60);
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    storeWorkingVariables(abef, cdgh, state);
}

bool processorHasShaInstructions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool ssse3 = ecx & (1u << 9), sse41 = ecx & (1u << 19);
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    const bool sha = ebx & (1u << 29);
    return ssse3 && sse41 && sha;
}
#endif

std::atomic<bool> forcePortable{false};

}  // namespace

bool sha256UsesShaInstructions() {
#ifdef SORVANEL_SHA256_X86
    static const bool shaInstructions = processorHasShaInstructions();
    return shaInstructions && !forcePortable.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void sha256ForcePortableForTests(bool portable) {
    forcePortable.store(portable, std::memory_order_relaxed);
}

namespace {

void compress(std::uint32_t* state, const std::uint8_t* blocks, std::size_t blockCount) {
#ifdef SORVANEL_SHA256_X86
    if (sha256UsesShaInstructions()) {
        compressWithShaInstructions(state, blocks, blockCount);
        return;
    }
#endif
    compressPortable(state, blocks, blockCount);
}

}  // namespace

Sha256::Sha256() {
    reset();
}

void Sha256::reset() {
    std::memcpy(state_.data(), kInitialState, sizeof kInitialState);
    pendingSize_ = 0;
    messageBytes_ = 0;
}

void Sha256::update(std::string_view bytes) {
    update(bytes.data(), bytes.size());
}

void Sha256::update(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    messageBytes_ += size;
    if (pendingSize_ != 0) {
        const std::size_t taken = std::min(size, pending_.size() - pendingSize_);
        std::memcpy(pending_.data() + pendingSize_, bytes, taken);
        pendingSize_ += taken;
        bytes += taken;
        size -= taken;
        if (pendingSize_ < pending_.size()) return;
        compress(state_.data(), pending_.data(), 1);
        pendingSize_ = 0;
    }
    // Whole blocks straight from the caller's bytes, all in one call.
    const std::size_t wholeBlocks = size / 64;
    if (wholeBlocks != 0) {
        compress(state_.data(), bytes, wholeBlocks);
        bytes += 64 * wholeBlocks;
        size -= 64 * wholeBlocks;
    }
    if (size != 0) std::memcpy(pending_.data(), bytes, size);
    pendingSize_ = size;
}

Sha256Digest Sha256::finish() {
    // The padding: one bit, zeros up to 56 bytes into a block, then the
    // message length in bits as a 64-bit big-endian number.
    const std::uint64_t messageBits = messageBytes_ * 8;
    std::uint8_t padding[72] = {0x80};
    const std::size_t zeros = pendingSize_ < 56 ? 55 - pendingSize_ : 119 - pendingSize_;
    std::uint8_t* lengthAt = padding + 1 + zeros;
    for (int k = 0; k < 8; ++k) lengthAt[k] = static_cast<std::uint8_t>(messageBits >> (56 - 8 * k));
    update(padding, 1 + zeros + 8);

    Sha256Digest digest;
    for (std::size_t word = 0; word < 8; ++word)
        for (std::size_t k = 0; k < 4; ++k)
            digest[4 * word + k] = static_cast<std::uint8_t>(state_[word] >> (24 - 8 * k));
    reset();
    return digest;
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

std::string digestHex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (std::uint8_t byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

std::string sha256Hex(std::string_view bytes) {
    return digestHex(sha256(bytes));
}
