/*
 * Builds and checks text files of tab-separated lines closed by a SHA-256 line. The appenders add
 * fields to a line, with escaping keeping tabs and line feeds out of the values, and sealedText
 * then sets the header before the body and the digest after it. Reading runs the other way:
 * unsealedBody checks the frame, splitFields cuts each line, and the parse functions turn fields
 * into values. The parsers take a single spelling of each value, so two different field texts
 * never read as the same one.
 */
#include "formats/sealed_text.h"

#include <limits>

#include "base/decimal_text.h"
#include "base/sha256.h"

namespace {

constexpr std::string_view kDigestKey = "sha256\t";
// The key's 7 bytes, 64 hex digits and the line feed: 72 bytes, a fixed size that lets the reader
// find the digest line from the file's end.
constexpr std::size_t kDigestLineSize = kDigestKey.size() + 2 * kSha256Size + 1;
constexpr char kUpperDigits[] = "0123456789ABCDEF";

// '%' is escaped as well, or a title holding the plain text "%09" would read back as a tab. The
// parameter is unsigned because a byte from 0x80 up could be negative as a char and count as below
// 0x20.
bool needsEscape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == '%';
}

int upperHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where the run of bytes that stand as they are, from `at` on, ends.
std::size_t plainRunEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && !needsEscape(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

}  // namespace

// Both work run by run: a path or title rarely holds a byte to escape, and a
// large file holds tens of thousands of them.
void appendEscaped(std::string& line, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = plainRunEnd(text, at);
        // The run is empty when two escaped bytes meet: "50%", a tab and "A" become "50%25%09A".
        line.append(text, at, end - at);
        if (end == text.size()) return;
        const auto byte = static_cast<unsigned char>(text[end]);
        line.push_back('%');
        line.push_back(kUpperDigits[byte >> 4]);
        line.push_back(kUpperDigits[byte & 15]);
        at = end + 1;
    }
}

void appendField(std::string& line, std::string_view text) {
    line.push_back('\t');
    appendEscaped(line, text);
}

void appendNumberField(std::string& line, std::int64_t number) {
    line.push_back('\t');
    appendDecimal(line, number);
}

void appendStampFields(std::string& line, const platform::FileStamp& stamp) {
    appendNumberField(line, stamp.size);
    appendNumberField(line, stamp.modified);
}

std::optional<platform::FileStamp> parseStampFields(std::string_view size, std::string_view modified) {
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    const std::optional<std::int64_t> bytes = parseDecimal(size, 0, kLargest);
    // Unlike the size, the time may be negative, so the full signed range is allowed.
    const std::optional<std::int64_t> time = parseDecimal(modified, std::numeric_limits<std::int64_t>::min(), kLargest);
    if (!bytes || !time) return std::nullopt;
    return platform::FileStamp{*bytes, *time};
}

std::optional<std::string> unescaped(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t at = 0; at < field.size();) {
        const std::size_t end = plainRunEnd(field, at);
        text.append(field, at, end - at);
        if (end == field.size()) break;
        // The run stops at any byte that needs an escape, so one other than '%' is a raw control
        // byte, which appendEscaped never leaves.
        if (field[end] != '%') return std::nullopt;
        if (field.size() - end < 3) return std::nullopt;
        const int high = upperHexValue(field[end + 1]);
        const int low = upperHexValue(field[end + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const auto decoded = static_cast<unsigned char>(high * 16 + low);
        // "%41" is refused, since 'A' stands unescaped; otherwise "A" and "%41" would be two
        // spellings of one text.
        if (!needsEscape(decoded)) return std::nullopt;
        text.push_back(static_cast<char>(decoded));
        at = end + 3;
    }
    return text;
}

std::optional<std::int64_t> parseDecimal(std::string_view field, std::int64_t lowest,
                                         std::int64_t highest) {
    const bool negative = !field.empty() && field.front() == '-';
    if (negative) field.remove_prefix(1);
    // The limit of 19 digits, counted after the sign, keeps the sum below from wrapping. "007" is
    // refused, "0" alone passes.
    if (field.empty() || field.size() > 19 || (field.size() > 1 && field.front() == '0')) return std::nullopt;
    if (negative && field == "0") return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Nineteen digits fit 64 unsigned bits; the signed range is checked here.
    constexpr std::uint64_t kLargestMagnitude = 9223372036854775808ull;
    // The negative side reaches one further: 9223372036854775808 passes with a '-', but without it
    // the largest is 9223372036854775807.
    if (magnitude > kLargestMagnitude - (negative ? 0 : 1)) return std::nullopt;
    // Negating while still unsigned avoids signed overflow for the lowest value, whose positive
    // counterpart does not fit std::int64_t.
    const std::int64_t number =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    if (number < lowest || number > highest) return std::nullopt;
    return number;
}

std::optional<Sha256Digest> parseDigestField(std::string_view field) {
    // The exact length also keeps k / 2 below inside the digest.
    if (field.size() != 2 * kSha256Size) return std::nullopt;
    Sha256Digest digest{};
    for (std::size_t k = 0; k < field.size(); ++k) {
        const char c = field[k];
        const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0) return std::nullopt;
        // Two digits make one byte, the high one first: "a3" gives 10, then 10 * 16 + 3 = 163.
        digest[k / 2] = static_cast<std::uint8_t>(digest[k / 2] * 16 + value);
    }
    return digest;
}

// The views point into the line's text, which must outlive them. There is one field more than
// there are tabs: an empty line gives one empty field, and two tabs in a row enclose an empty one.
void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

std::string sealedText(std::string_view header, std::string_view body) {
    std::string file;
    file.reserve(header.size() + body.size() + 1 + kDigestLineSize);
    file.append(header).push_back('\n');
    file.append(body);
    // Taken before the digest line is appended, so it covers the header, its line feed and the
    // body, the same bytes unsealedBody hashes.
    const std::string digest = sha256Hex(file);
    file.append(kDigestKey).append(digest).push_back('\n');
    return file;
}

std::optional<std::string_view> unsealedBody(std::string_view file, std::string_view header) {
    const std::size_t bodyStart = header.size() + 1;
    // The smallest file has an empty body. This check keeps the indices below in range and
    // digestStart from falling before bodyStart.
    if (file.size() < bodyStart + kDigestLineSize) return std::nullopt;
    // Requiring the line feed stops a header from matching as a mere prefix: one ending in "1"
    // does not accept a first line ending in "12".
    if (file.substr(0, header.size()) != header || file[header.size()] != '\n') return std::nullopt;
    const std::size_t digestStart = file.size() - kDigestLineSize;
    // The digest line must start a line: the body is whole lines.
    if (digestStart > bodyStart && file[digestStart - 1] != '\n') return std::nullopt;
    const std::string_view digestLine = file.substr(digestStart);
    if (digestLine.substr(0, kDigestKey.size()) != kDigestKey || digestLine.back() != '\n') return std::nullopt;
    const std::string_view written = digestLine.substr(kDigestKey.size(), 2 * kSha256Size);
    if (written != sha256Hex(file.substr(0, digestStart))) return std::nullopt;
    // A view into file, not a copy: the caller must keep the file's text alive while using it.
    return file.substr(bodyStart, digestStart - bodyStart);
}
