// SHA-256 as FIPS 180-4 defines it: the digest that tells a damaged or
// changed file from the one that was written, without keeping its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kSha256Size = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

// Fed in pieces of any length; finish() gives the digest of everything fed and
// starts over, so one object can digest one message after another.
class Sha256 {
public:
    Sha256();
    void update(std::string_view bytes);
    void update(const void* data, std::size_t size);
    Sha256Digest finish();

private:
    void reset();

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_;
    std::size_t pendingSize_ = 0;
    std::uint64_t messageBytes_ = 0;
};

Sha256Digest sha256(std::string_view bytes);

// The digest as 64 lower-case hex digits.
std::string digestHex(const Sha256Digest& digest);
std::string sha256Hex(std::string_view bytes);

// Where the processor has the x86 SHA instructions, digests are computed with
// them; elsewhere by portable code that follows the standard step by step.
bool sha256UsesShaInstructions();

// For tests and benchmarks only, never for the program: true makes every
// digest come from the portable code, so that one machine can check both ways
// against each other.
void sha256ForcePortableForTests(bool portable);
