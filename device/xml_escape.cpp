#include "device/xml_escape.h"

namespace {

// The entity for a byte of page text, "" for a byte that is dropped, or
// nullptr for a byte that stands as it is.
const char* pageReplacement(char c, bool inAttribute) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return inAttribute ? "&quot;" : nullptr;
        case '\t': return nullptr;
        default: return static_cast<unsigned char>(c) < 0x20 ? "" : nullptr;
    }
}

void appendXmlEscaped(std::string& page, std::string_view text, bool inAttribute) {
    // Most texts need nothing: they go in as one piece.
    std::size_t clean = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char* const replacement = pageReplacement(text[at], inAttribute);
        if (!replacement) continue;
        page.append(text.data() + clean, at - clean);
        page += replacement;
        clean = at + 1;
    }
    page.append(text.data() + clean, text.size() - clean);
}

}  // namespace

std::string escapeXml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    appendXmlEscaped(escaped, text, true);
    return escaped;
}

void appendPageText(std::string& page, std::string_view text) { appendXmlEscaped(page, text, false); }

void appendPageAttribute(std::string& page, std::string_view text) { appendXmlEscaped(page, text, true); }
