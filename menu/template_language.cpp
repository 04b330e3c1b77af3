/*
 * Splits a menu template line into its level, tag and format text, and fits a value to a width.
 * The functions keep no state; the views they return point into the caller's text, which must
 * outlive them. A line goes through lineBody first, since lineKind looks for the tag at the very
 * start of what it gets, and formatText expects what formatAttribute returned.
 */
#include "menu/template_language.h"

#include "base/ascii_case.h"

namespace {

struct TagName {
    std::string_view name;
    LineKind kind;
};

// In the order they are tried. "<ALBUM" stands for "<ALBUMS": its first six
// characters are what counts.
constexpr TagName kTagNames[] = {
    {"<ALBUM", LineKind::Albums},     {"<PLAYLISTS", LineKind::Playlists},
    {"<ARTISTS", LineKind::Artists},  {"<GENRES", LineKind::Genres},
    {"<FOLDERS", LineKind::Folders},  {"<FILES", LineKind::Files},
};

constexpr std::string_view kFormatAttribute = "FMT=\"";

// 'Zidoz Vovorov' becomes 'Z. Vovorov'; 'The Beatles' stays (three letters).
void abbreviateFirstWord(std::string& value) {
    std::size_t letters = 0;
    while (letters < value.size() && isAsciiLetter(value[letters])) ++letters;
    if (letters < 4 || letters >= value.size() || value[letters] != ' ') return;
    if (value.size() - (letters + 1) <= 3) return;
    value.replace(1, letters - 1, ".");
}

}  // namespace

int lineLevel(std::string_view line) {
    int tabs = 0;
    while (static_cast<std::size_t>(tabs) < line.size() && line[static_cast<std::size_t>(tabs)] == '\t') ++tabs;
    return tabs;
}

std::string_view lineBody(std::string_view line) {
    return line.substr(static_cast<std::size_t>(lineLevel(line)));
}

LineKind lineKind(std::string_view body) {
    for (const TagName& tag : kTagNames)
        if (body.substr(0, tag.name.size()) == tag.name) return tag.kind;
    return LineKind::Plain;
}

std::optional<std::string_view> formatAttribute(std::string_view body) {
    const std::size_t start = body.find(kFormatAttribute);
    if (start == std::string_view::npos) return std::nullopt;
    return body.substr(start + kFormatAttribute.size());
}

std::string_view formatText(std::string_view attribute) {
    // Without a closing quote find gives npos, and the whole rest of the line is the format.
    return attribute.substr(0, attribute.find('"'));
}

std::size_t readWidthDigits(std::string_view text, unsigned long& width) {
    width = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        width = width * 10 + static_cast<unsigned long>(text[digits] - '0');
        // Clamping after each digit keeps the next product at 19989 or less, so a long run cannot
        // overflow. The digits are still counted: "12345" gives width 1998 and returns 5.
        if (width > kMaxCodeWidth) width = kMaxCodeWidth;
        ++digits;
    }
    return digits;
}

void applyWidth(std::string& value, unsigned long width, bool zeroPad) {
    if (width == 0) return;
    if (value.size() > width) {
        // 'Zidoz Vovorov' (13 characters) at width 8 first becomes 'Z. Vovorov' (10), which is
        // still too long and is cut to 'Z. Vovor'.
        abbreviateFirstWord(value);
        if (value.size() > width) value.resize(width);
    }
    if (zeroPad && value.size() < width) value.insert(0, width - value.size(), '0');
}
