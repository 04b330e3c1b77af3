/*
 * Converts the conversion index to sealed text and back, and derives the file names used in the
 * cache folder. A name depends only on the bytes of the source path, so the reader can compute it
 * again and compare it with the one in the entry. Writing and reading must agree on the order of
 * the fields: the mark, the source path, size and time, the settings, then the output's name and
 * size.
 */
#include "formats/conversion_index.h"

#include <limits>
#include <vector>

#include "base/sha256.h"
#include "formats/sealed_text.h"

namespace {

constexpr std::string_view kConversionIndexHeader = "sorvanel-conversions 1";
constexpr std::size_t kFieldCount = 7;
constexpr std::size_t kNameDigits = 32;   // 128 bits of the path's digest

// The tab goes in front of the field, so a line that starts with its mark needs no special case
// for the first or last field.
void appendField(std::string& line, std::string_view text) {
    line.push_back('\t');
    appendEscaped(line, text);
}

void appendNumberField(std::string& line, std::int64_t number) {
    line.push_back('\t');
    appendDecimal(line, number);
}

// Both results are assigned only after every check has passed, so a refused line leaves them as
// they were.
bool parseEntry(const std::vector<std::string_view>& fields, std::string& source, Conversion& conversion) {
    // The count is tested first because the fields up to index 6 are read below without further
    // checks.
    if (fields.size() != kFieldCount || fields[0] != "c") return false;
    std::optional<std::string> path = unescaped(fields[1]);
    std::optional<std::string> settings = unescaped(fields[4]);
    std::optional<std::string> outputName = unescaped(fields[5]);
    const std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    const auto size = parseDecimal(fields[2], 0, highest);
    const auto modified = parseDecimal(fields[3], std::numeric_limits<std::int64_t>::min(), highest);
    const auto outputSize = parseDecimal(fields[6], 0, highest);
    if (!path || !settings || !outputName || !size || !modified || !outputSize) return false;
    // A name of another form could lead outside the folder.
    if (!isConvertedFolderName(*outputName) || *outputName != convertedFileName(*path)) return false;
    // The path is moved only now, since the comparison above still needed it.
    source = std::move(*path);
    conversion.source = platform::FileStamp{*size, *modified};
    conversion.settings = std::move(*settings);
    conversion.outputName = std::move(*outputName);
    conversion.outputSize = *outputSize;
    return true;
}

}  // namespace

bool operator==(const Conversion& a, const Conversion& b) {
    return a.source == b.source && a.settings == b.settings &&
           a.outputName == b.outputName && a.outputSize == b.outputSize;
}

std::string formatConversionIndex(const ConversionIndex& index) {
    std::string body;
    // The map's order gives the ascending source paths, each once.
    for (const auto& [source, conversion] : index.bySource) {
        body.push_back('c');
        appendField(body, source);
        appendNumberField(body, conversion.source.size);
        appendNumberField(body, conversion.source.modified);
        appendField(body, conversion.settings);
        appendField(body, conversion.outputName);
        appendNumberField(body, conversion.outputSize);
        body.push_back('\n');
    }
    return sealedText(kConversionIndexHeader, body);
}

std::optional<ConversionIndex> parseConversionIndex(std::string_view file) {
    ConversionIndex index;
    if (!parseSealedMap(file, kConversionIndexHeader, index.bySource, parseEntry)) return std::nullopt;
    return index;
}

// The digest's 64 hex digits are cut to the first 32, so with ".mp3" a name has 36 characters
// however long the path is. Paths that differ only in letter case get different names, as the
// digest is taken over the bytes.
std::string convertedFileName(std::string_view sourcePath) {
    return digestHex(sha256(sourcePath)).substr(0, kNameDigits) + ".mp3";
}

bool isConvertedFolderName(std::string_view name) {
    // With the length fixed at 36, the part from position 32 on is exactly the four characters of
    // the extension.
    if (name.size() != kNameDigits + 4) return false;
    const std::string_view extension = name.substr(kNameDigits);
    if (extension != ".mp3" && extension != ".tmp") return false;
    for (std::size_t i = 0; i < kNameDigits; ++i) {
        const char c = name[i];
        // Upper-case hex digits are refused: a name starting with "3f" can pass, one starting with
        // "3F" cannot.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}
