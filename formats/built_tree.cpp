/*
 * Writes the record of a tree build as sealed text and reads it back under strict rules.
 * formatBuiltTree puts out the kinds of lines in a fixed order, and parseBuiltTree follows that
 * order with a section counter, giving no result as soon as a line does not fit.
 */
#include "formats/built_tree.h"

#include "formats/sealed_text.h"

namespace {

constexpr std::string_view kBuiltTreeHeader = "sorvanel-built-tree 1";

}  // namespace

bool operator==(const BuiltTree& a, const BuiltTree& b) {
    return a.inputs == b.inputs && a.outputs == b.outputs && a.progressLines == b.progressLines && a.pages == b.pages;
}

std::string formatBuiltTree(const BuiltTree& built) {
    std::string body = "k\t" + digestHex(built.inputs) + "\n";
    // Both maps are walked in key order, which yields the ascending names the reader insists on;
    // the progress lines keep the order they were logged in.
    for (const auto& [name, state] : built.outputs) {
        body.append("o\t");
        appendEscaped(body, name);
        appendStampFields(body, state);
        body.push_back('\n');
    }
    for (const std::string& line : built.progressLines) {
        body.append("l\t");
        appendEscaped(body, line);
        body.push_back('\n');
    }
    for (const auto& [name, record] : built.pages) appendPageLine(body, name, record);
    return sealedText(kBuiltTreeHeader, body);
}

std::optional<BuiltTree> parseBuiltTree(std::string_view file) {
    const std::optional<std::string_view> body = unsealedBody(file, kBuiltTreeHeader);
    if (!body) return std::nullopt;
    BuiltTree built;
    // The lines come in the order of their kinds: k, then o, l and p lines.
    int section = 0;
    // section is 0 before the "k" line, 1 after it and through the "o" lines, 2 once an "l" line
    // was read, and 3 from the first line handed to parsePageLine. It never goes back, so an "o"
    // line after an "l" line is not taken as an output.
    const bool whole = forEachLineFields(*body, [&](const std::vector<std::string_view>& fields) {
        if (section == 0) {
            if (fields.size() != 2 || fields[0] != "k") return false;
            const std::optional<Sha256Digest> inputs = parseDigestField(fields[1]);
            if (!inputs) return false;
            built.inputs = *inputs;
            section = 1;
            return true;
        }
        if (fields[0] == "o" && fields.size() == 4 && section == 1) {
            std::optional<std::string> name = unescaped(fields[1]);
            const std::optional<platform::FileStamp> stamp = parseStampFields(fields[2], fields[3]);
            if (!name || !stamp) return false;
            // Each name must be greater than the last one held, which refuses duplicates as well
            // as wrong order and makes the end of the map the right hint for the insertion.
            if (!built.outputs.empty() && !(built.outputs.rbegin()->first < *name)) return false;
            built.outputs.emplace_hint(built.outputs.end(), std::move(*name), *stamp);
            return true;
        }
        if (fields[0] == "l" && fields.size() == 2 && section <= 2) {
            std::optional<std::string> line = unescaped(fields[1]);
            if (!line) return false;
            built.progressLines.push_back(std::move(*line));
            section = 2;
            return true;
        }
        section = 3;
        return parsePageLine(fields, built.pages);
    });
    if (!whole) return std::nullopt;
    // A body without any line never reaches the "k" check above, and a record without its inputs
    // digest could not be compared with anything.
    if (section == 0) return std::nullopt;
    return built;
}
