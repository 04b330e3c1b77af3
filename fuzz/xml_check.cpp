/*
 * Decides whether a text read as Windows-1252 is a well-formed XML document with one root element,
 * without building a tree. A single cursor moves forward over the text, and each reading step
 * either leaves it just past what it read or records a fault and returns false, which its callers
 * pass straight up. The whole text is first tested for forbidden characters, so the later steps
 * look only at structure. Then come the blanks, comments and instructions before the root, the
 * root with everything inside it, and the same again after it. The result carries the first
 * fault's byte offset and reason.
 */
#include "xml_check.h"

#include <cstdint>
#include <vector>

namespace {

// The characters Windows-1252 places at 0x80 to 0x9F. The five bytes it
// leaves undefined are read as the C1 controls of the same number, as
// browsers read them; XML 1.0 admits those characters. Written out here, not
// taken from base/windows1252: a checker that shares the code it checks
// shares its mistakes.
constexpr std::uint32_t kHighCodePoints[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
};

// Outside 0x80 to 0x9F the byte is its own code point. So 0x80 takes table entry 0 and gives
// 0x20AC, while 0xE9 stays 0xE9.
std::uint32_t codePointOf(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHighCodePoints[byte - 0x80] : byte;
}

// Bytes map to at most 0x2122, so the upper ranges matter only for character references, whose
// value can be any code point.
bool isXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The gaps at 0xD7 and 0xF7 leave out the multiplication and division signs, which sit among the
// accented letters.
bool isNameStartChar(std::uint32_t c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(std::uint32_t c) {
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Serves one document: neither the cursor nor the result is ever reset. After a fault the cursor
// may stand anywhere, so reading must not go on.
class Checker {
public:
    explicit Checker(std::string_view text) : text_(text) {}

    XmlCheck run() {
        // Every byte must be a character first: the rest only looks at markup.
        for (std::size_t i = 0; i < text_.size(); ++i)
            if (!isXmlChar(codePointOf(static_cast<unsigned char>(text_[i])))) return fail(i, "control character");
        if (!misc()) return result_;
        // An empty document or one of blanks alone ends here, with the cursor at the end of the
        // text; so does text before the root.
        if (at_ >= text_.size() || text_[at_] != '<') return fail(at_, "no root element");
        if (startsWith("<!DOCTYPE")) return fail(at_, "DOCTYPE (no DTD expected)");
        if (!element()) return result_;
        if (!misc()) return result_;
        if (at_ != text_.size()) return fail(at_, "content after the root element");
        return result_;
    }

private:
    XmlCheck fail(std::size_t offset, const char* reason) {
        // Only the first fault is kept, so a later call cannot overwrite the offset and reason
        // nearest the cause.
        if (result_.wellFormed) {
            result_.wellFormed = false;
            result_.offset = offset;
            result_.reason = reason;
        }
        return result_;
    }
    // Lets a bool step record its fault and leave in one statement.
    bool failed(std::size_t offset, const char* reason) {
        fail(offset, reason);
        return false;
    }

    // substr throws if the cursor is past the end, so every step must keep at_ no greater than the
    // text's size. At the end itself the piece is empty and no prefix matches.
    bool startsWith(std::string_view prefix) const { return text_.substr(at_, prefix.size()) == prefix; }
    std::uint32_t charAt(std::size_t index) const { return codePointOf(static_cast<unsigned char>(text_[index])); }
    void skipSpace() {
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
    }

    // White space, comments and processing instructions around the root.
    bool misc() {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!comment()) return false;
            } else if (startsWith("<?")) {
                if (!processingInstruction()) return false;
            } else {
                return true;
            }
        }
    }

    // Sets found only on success. It is a view into the document, so names can be kept and
    // compared without copying.
    bool name(std::string_view& found) {
        const std::size_t start = at_;
        if (at_ >= text_.size() || !isNameStartChar(charAt(at_))) return failed(at_, "name expected");
        ++at_;
        while (at_ < text_.size() && isNameChar(charAt(at_))) ++at_;
        found = text_.substr(start, at_ - start);
        return true;
    }

    bool comment() {
        const std::size_t start = at_;
        at_ += 4;
        // The search starts behind the opening mark, so its own dashes cannot close the comment:
        // "<!-->" is unclosed and "<!---->" is an empty comment. The first "--" must be the
        // closing one, so a comment ending in "--->" fails too.
        const std::size_t end = text_.find("--", at_);
        if (end == std::string_view::npos) return failed(start, "unclosed comment");
        if (end + 2 >= text_.size() || text_[end + 2] != '>') return failed(end, "\"--\" inside a comment");
        at_ = end + 3;
        return true;
    }

    bool processingInstruction() {
        const std::size_t start = at_;
        at_ += 2;
        std::string_view target;
        if (!name(target)) return false;
        // Setting bit 0x20 folds ASCII capitals, so "XML" is refused like "xml". The length test
        // lets longer targets such as "xml-stylesheet" through.
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
            return failed(start, "reserved processing instruction target (an XML declaration in the wrong place)");
        if (at_ < text_.size() && !isSpace(text_[at_]) && !startsWith("?>"))
            return failed(at_, "blank expected after the target");
        const std::size_t end = text_.find("?>", at_);
        if (end == std::string_view::npos) return failed(start, "unclosed processing instruction");
        at_ = end + 2;
        return true;
    }

    // At "&": the five predefined entities or a character reference.
    bool reference() {
        const std::size_t start = at_;
        const std::size_t end = text_.find(';', at_);
        // The distance counts the "&" and the body, so a body has at most 11 characters. A
        // semicolon further on is not taken as the end of this reference.
        if (end == std::string_view::npos || end - at_ > 12) return failed(start, "bare \"&\"");
        const std::string_view body = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        if (body == "lt" || body == "gt" || body == "amp" || body == "quot" || body == "apos") return true;
        if (body.size() >= 2 && body[0] == '#') {
            // Only a small "x" marks hex; in "&#X41;" the "X" is read as a decimal digit and
            // fails.
            const bool hex = body[1] == 'x';
            const std::string_view digits = body.substr(hex ? 2 : 1);
            if (digits.empty()) return failed(start, "empty character reference");
            std::uint32_t value = 0;
            for (const char c : digits) {
                int digit;
                if (c >= '0' && c <= '9') digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
                else return failed(start, "bad digit in a character reference");
                value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
                // Testing after every digit also prevents overflow: the value before a step is at
                // most 0x10FFFF, so the next is at most 0x10FFFFF, well within 32 bits.
                if (value > 0x10FFFF) return failed(start, "character reference out of range");
            }
            // The number is a code point already and does not go through the Windows-1252 table.
            // "&#0;" and "&#xD800;" fail here.
            if (!isXmlChar(value)) return failed(start, "character reference to a non-character");
            return true;
        }
        return failed(start, "undeclared entity");
    }

    bool attributeValue() {
        if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
            return failed(at_, "attribute value not quoted");
        const char quote = text_[at_++];
        for (;;) {
            if (at_ >= text_.size()) return failed(at_, "unclosed attribute value");
            const char c = text_[at_];
            // Only the quote that opened the value closes it; the other kind is ordinary text
            // inside.
            if (c == quote) {
                ++at_;
                return true;
            }
            if (c == '<') return failed(at_, "\"<\" in an attribute value");
            if (c == '&') {
                if (!reference()) return false;
            } else {
                ++at_;
            }
        }
    }

    // At "<" of a start tag; reads the element through its end tag. Nested
    // elements are kept on a stack, not by recursion: a hostile page may
    // nest deeper than the call stack allows.
    bool element() {
        // Holds the names of the elements still open, innermost last.
        std::vector<std::string_view> open;
        for (;;) {
            // At "<" of a start tag.
            const std::size_t tagStart = at_;
            ++at_;
            std::string_view elementName;
            if (!name(elementName)) return false;
            std::vector<std::string_view> attributes;
            bool empty = false;
            for (;;) {
                const std::size_t beforeSpace = at_;
                skipSpace();
                if (at_ >= text_.size()) return failed(tagStart, "unclosed start tag");
                if (text_[at_] == '>') {
                    ++at_;
                    break;
                }
                if (startsWith("/>")) {
                    at_ += 2;
                    empty = true;
                    break;
                }
                // Reached only when another attribute must follow, since ">" and "/>" need no
                // blank before them. In a='1'b='2' the cursor has not moved since the first value,
                // so this fails.
                if (at_ == beforeSpace) return failed(at_, "blank expected between attributes");
                std::string_view attribute;
                if (!name(attribute)) return false;
                for (const std::string_view seen : attributes)
                    if (seen == attribute) return failed(at_, "repeated attribute");
                attributes.push_back(attribute);
                skipSpace();
                if (at_ >= text_.size() || text_[at_] != '=') return failed(at_, "\"=\" expected");
                ++at_;
                skipSpace();
                if (!attributeValue()) return false;
            }
            if (!empty) open.push_back(elementName);
            // An empty-element tag is never pushed. If nothing is open now, it was the root
            // itself, as in "<a/>"; otherwise reading goes on in its parent's content.
            if (open.empty()) return true;

            // Content up to the next start tag or the end tags it closes.
            for (;;) {
                if (at_ >= text_.size()) return failed(at_, "unclosed element");
                const char c = text_[at_];
                if (c == '&') {
                    if (!reference()) return false;
                } else if (c == '>' && at_ >= 2 && text_.substr(at_ - 2, 3) == "]]>") {
                    return failed(at_ - 2, "\"]]>\" in text");
                } else if (c != '<') {
                    ++at_;
                } else if (startsWith("</")) {
                    const std::size_t endStart = at_;
                    at_ += 2;
                    std::string_view closing;
                    if (!name(closing)) return false;
                    skipSpace();
                    if (at_ >= text_.size() || text_[at_] != '>') return failed(at_, "\">\" expected in end tag");
                    ++at_;
                    // The stack is never empty here, because both places that could leave it empty
                    // return at once. For "<a><b></a>" the innermost name is "b", so the fault is
                    // at offset 6.
                    if (closing != open.back()) return failed(endStart, "end tag does not match its start tag");
                    open.pop_back();
                    if (open.empty()) return true;
                } else if (startsWith("<!--")) {
                    if (!comment()) return false;
                } else if (startsWith("<![CDATA[")) {
                    // The section is jumped over whole, so "<" and "&" inside it are not read as
                    // markup. This test must precede the one for "<!", which would refuse the
                    // section.
                    const std::size_t end = text_.find("]]>", at_ + 9);
                    if (end == std::string_view::npos) return failed(at_, "unclosed CDATA section");
                    at_ = end + 3;
                } else if (startsWith("<?")) {
                    if (!processingInstruction()) return false;
                } else if (startsWith("<!")) {
                    return failed(at_, "markup declaration in content");
                } else {
                    // The cursor stays on "<", where the outer loop expects it.
                    break;   // a nested start tag
                }
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    XmlCheck result_;
};

}  // namespace

XmlCheck checkWellFormed(std::string_view document) { return Checker(document).run(); }
