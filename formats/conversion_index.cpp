/*
 * Keeps the record of converted songs in two text forms and derives the names of the converted
 * files. The index is sealed as a whole, so it is taken entirely or not at all; the journal seals
 * each line by itself, so its good lines survive a damaged one. Both forms share entryLine for
 * writing and parseEntry for reading, so a change to the fields must be made in both functions.
 */
#include "formats/conversion_index.h"

#include <vector>

#include "base/sha256.h"
#include "formats/sealed_text.h"

namespace {

constexpr std::string_view kConversionIndexHeader = "sorvanel-conversions 2";
// The line feed belongs to the comparison: without it a header ending in 10 would match as well.
constexpr std::string_view kOlderIndexHeader = "sorvanel-conversions 1\n";
constexpr std::string_view kJournalHeader = "sorvanel-conversion-journal 1";
constexpr std::size_t kFieldCount = 8;
constexpr std::size_t kNameDigits = 32;   // 128 bits of the path's digest

// Reads one entry for the index and the journal alike. The output name must be the one
// convertedFileName derives from the path, which also rules out the ".tmp" and ".err" names that
// isConvertedFolderName lets through. source and conversion are set only once everything has been
// accepted.
bool parseEntry(const std::vector<std::string_view>& fields, std::string& source, Conversion& conversion) {
    if (fields.size() != kFieldCount || fields[0] != "c") return false;
    std::optional<std::string> path = unescaped(fields[1]);
    std::optional<std::string> settings = unescaped(fields[4]);
    std::optional<std::string> outputName = unescaped(fields[5]);
    const std::optional<platform::FileStamp> sourceStamp = parseStampFields(fields[2], fields[3]);
    const std::optional<platform::FileStamp> outputStamp = parseStampFields(fields[6], fields[7]);
    if (!path || !settings || !outputName || !sourceStamp || !outputStamp) return false;
    // A name of another form could lead outside the folder.
    if (!isConvertedFolderName(*outputName) || *outputName != convertedFileName(*path)) return false;
    // The path may be moved from only now, since the name check above still needed it.
    source = std::move(*path);
    conversion.source = *sourceStamp;
    conversion.settings = std::move(*settings);
    conversion.outputName = std::move(*outputName);
    conversion.output = *outputStamp;
    return true;
}

// One entry's line without its line feed.
std::string entryLine(std::string_view source, const Conversion& conversion) {
    // One "c", the path, a stamp of two fields, the settings, the output name and another stamp
    // make the eight fields of kFieldCount.
    std::string line = "c";
    appendField(line, source);
    appendStampFields(line, conversion.source);
    appendField(line, conversion.settings);
    appendField(line, conversion.outputName);
    appendStampFields(line, conversion.output);
    return line;
}

}  // namespace

bool operator==(const Conversion& a, const Conversion& b) {
    return a.source == b.source && a.settings == b.settings &&
           a.outputName == b.outputName && a.output == b.output;
}

std::string formatConversionIndex(const ConversionIndex& index) {
    std::string body;
    for (const auto& [source, conversion] : index.bySource) {
        body += entryLine(source, conversion);
        body.push_back('\n');
    }
    return sealedText(kConversionIndexHeader, body);
}

std::optional<ConversionIndex> parseConversionIndex(std::string_view file) {
    ConversionIndex index;
    if (!parseSealedMap(file, kConversionIndexHeader, index.bySource, parseEntry)) return std::nullopt;
    return index;
}

// substr stops at the end of a shorter file, so an empty or cut-short one compares unequal and
// gives false.
bool isOlderConversionIndex(std::string_view file) {
    return file.substr(0, kOlderIndexHeader.size()) == kOlderIndexHeader;
}

std::string conversionJournalHeader() { return std::string(kJournalHeader) + "\n"; }

// The digest covers the entry up to, but not including, the tab that sets the digest apart.
// parseConversionJournal hashes the same stretch, so the two must change together.
std::string conversionJournalLine(std::string_view sourcePath, const Conversion& conversion) {
    std::string line = entryLine(sourcePath, conversion);
    const std::string digest = digestHex(sha256(line));
    line.push_back('\t');
    line += digest;
    line.push_back('\n');
    return line;
}

// There is no failure result: a file that does not start with the header gives an empty index, and
// otherwise the lines that pass their checks are returned.
ConversionIndex parseConversionJournal(std::string_view file) {
    ConversionIndex journal;
    const std::string header = conversionJournalHeader();
    if (file.substr(0, header.size()) != header) return journal;
    std::vector<std::string_view> fields;
    std::size_t start = header.size();
    while (start < file.size()) {
        const std::size_t end = file.find('\n', start);
        if (end == std::string_view::npos) break;   // the line a kill cut short
        const std::string_view line = file.substr(start, end - start);
        start = end + 1;
        // Each line stands by its own seal: one damaged line costs only itself.
        const std::size_t sealAt = line.rfind('\t');
        // The entry has tabs of its own, so the seal is what follows the last one.
        if (sealAt == std::string_view::npos) continue;
        const std::optional<Sha256Digest> seal = parseDigestField(line.substr(sealAt + 1));
        if (!seal || *seal != sha256(line.substr(0, sealAt))) continue;
        splitFields(line.substr(0, sealAt), fields);
        std::string source;
        Conversion conversion;
        if (!parseEntry(fields, source, conversion)) continue;
        // A later line for the same source replaces the earlier one, so the newest conversion in
        // the journal wins.
        journal.bySource.insert_or_assign(std::move(source), std::move(conversion));
    }
    return journal;
}

// The name depends on the path's bytes alone, so the same path gives the same name in each run: 32
// hex digits and ".mp3", 36 characters.
std::string convertedFileName(std::string_view sourcePath) {
    return digestHex(sha256(sourcePath)).substr(0, kNameDigits) + ".mp3";
}

bool isConvertedFolderName(std::string_view name) {
    // Only a length of exactly 36 goes on, which keeps the substr and the digit loop within the
    // name.
    if (name.size() != kNameDigits + 4) return false;
    const std::string_view extension = name.substr(kNameDigits);
    if (extension != ".mp3" && extension != ".tmp" && extension != ".err") return false;
    for (std::size_t i = 0; i < kNameDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool isConversionLeftover(std::string_view name) {
    // The form is checked first, so the substr after it cannot start past the end of a short name.
    return isConvertedFolderName(name) && name.substr(kNameDigits) != ".mp3";
}
