/*
 * Decodes one UTF-8 character by matching its lead byte to a table of forms, then folding in six
 * bits from each continuation byte.
 */
#include "base/utf8_text.h"

std::size_t decodeUtf8Char(std::string_view text, std::size_t at, char32_t& codePoint) {
    struct Form {
        unsigned char firstLead, lastLead, leadBits;
        std::size_t length;
        char32_t lowest;  // below it the form is overlong
    };
    static constexpr Form kForms[] = {
        {0xC2, 0xDF, 0x1F, 2, 0x80},
        {0xE0, 0xEF, 0x0F, 3, 0x800},
        {0xF0, 0xF4, 0x07, 4, 0x10000},
    };
    // The caller must keep the position below text.size(), since this byte is read unchecked.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    for (const Form& form : kForms) {
        if (lead < form.firstLead || lead > form.lastLead) continue;
        if (text.size() - at < form.length) return 0;
        codePoint = lead & form.leadBits;
        for (std::size_t i = 1; i < form.length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return 0;
            // E2 82 AC gives 2, then 0x82, then 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < form.lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
        return form.length;
    }
    // Continuation bytes, C0, C1 and F5 upward match no form as leads.
    return 0;
}
