// The frame shared by the files a run keeps for the next one (the drive's
// manifest, the scan cache): a first line naming the format and its version,
// lines of tab-separated fields, and a last line holding the SHA-256 of every
// byte before it. A file that is cut short, damaged or of another version
// fails the check as a whole: its contents are then never trusted in part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal_text.h"
#include "base/sha256.h"
#include "platform/platform.h"

// A text field as it stands in a line: '%', bytes 0x00 to 0x1F (the tab and
// the line feed among them) and 0x7F become "%XX" with upper-case hex digits;
// every other byte stands as it is, so any path or title is kept.
void appendEscaped(std::string& line, std::string_view text);

// A field after the ones before it in a line: a TAB, then the text escaped,
// or the number in decimal.
void appendField(std::string& line, std::string_view text);
void appendNumberField(std::string& line, std::int64_t number);

// The text of a field. Only the form appendEscaped writes is taken: a stray
// '%', lower-case digits, an escaped byte that needs none, or a raw byte that
// needs one gives no result.
std::optional<std::string> unescaped(std::string_view field);

// A decimal number as appendDecimal writes it, and nothing else: an optional
// '-', then "0" or digits without a leading zero.
std::optional<std::int64_t> parseDecimal(std::string_view field, std::int64_t lowest,
                                         std::int64_t highest);

// A file's stamp as two fields after the ones before it: its size, then its
// modification time; read back only as written, the size never negative.
void appendStampFields(std::string& line, const platform::FileStamp& stamp);
std::optional<platform::FileStamp> parseStampFields(std::string_view size, std::string_view modified);

// A SHA-256 digest as digestHex writes it: 64 lower-case hex digits.
std::optional<Sha256Digest> parseDigestField(std::string_view field);

// The fields of a line without its line feed, into a vector that keeps its
// room from line to line.
void splitFields(std::string_view line, std::vector<std::string_view>& fields);

// Hands take the fields of each line of a body in turn (one vector, reused);
// false as soon as take refuses a line or the body does not end in a whole line.
template <typename Take>
bool forEachLineFields(std::string_view body, Take take) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < body.size()) {
        const std::size_t end = body.find('\n', start);
        if (end == std::string_view::npos) return false;
        splitFields(body.substr(start, end - start), fields);
        if (!take(static_cast<const std::vector<std::string_view>&>(fields))) return false;
        start = end + 1;
    }
    return true;
}

// The whole file: the header line, the body (whole lines, each ended by a line
// feed) and the digest line.
std::string sealedText(std::string_view header, std::string_view body);

// The body of a sealed file whose first line is exactly the given header; no
// result for any other file.
std::optional<std::string_view> unsealedBody(std::string_view file, std::string_view header);

// A sealed file of one entry a line, each under a key, the keys strictly
// ascending as the writer's map gave them; parseEntry reads a line's key and
// value into the map's types. The whole file is refused (false) for any line
// it refuses or any key out of order: a file the writer did not make is never
// trusted in part.
template <typename Map, typename ParseEntry>
bool parseSealedMap(std::string_view file, std::string_view header, Map& entries, ParseEntry parseEntry) {
    const std::optional<std::string_view> body = unsealedBody(file, header);
    if (!body) return false;
    return forEachLineFields(*body, [&entries, &parseEntry](const std::vector<std::string_view>& fields) {
        typename Map::key_type key;
        typename Map::mapped_type value;
        if (!parseEntry(fields, key, value)) return false;
        if (!entries.empty() && !(entries.rbegin()->first < key)) return false;
        entries.emplace_hint(entries.end(), std::move(key), std::move(value));
        return true;
    });
}
