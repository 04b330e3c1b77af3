#include "device/page_reader.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include <expat.h>

#include "base/paths.h"
#include "base/utf8_text.h"
#include "base/windows1252.h"
#include "formats/drive_layout.h"
#include "platform/platform.h"

namespace {

// A page of 25 entries holds a few kilobytes; anything far larger is no page
// the player would read, and expat takes its length as an int.
constexpr std::size_t kMaxPageBytes = 16u << 20;

// The byte of a character as the page is read (ISO-8859-1: the byte of its
// number); a character reference beyond that names the Windows-1252 letter
// it stands for, '?' for one Windows-1252 lacks.
char byteOf(char32_t codePoint) {
    if (codePoint <= 0xFF) return static_cast<char>(codePoint);
    return windows1252Byte(codePoint).value_or('?');
}

// expat hands texts over in UTF-8; the page's texts are its 8-bit bytes.
void appendAsWindows1252(std::string& out, const XML_Char* text, int length) {
    for (int at = 0; at < length;) {
        int ascii = at;  // most texts are ASCII throughout: taken as one piece
        while (ascii < length && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
        out.append(text + at, static_cast<std::size_t>(ascii - at));
        at = ascii;
        if (at == length) break;
        char32_t codePoint = 0;
        const std::size_t charLength =
            decodeUtf8Char(std::string_view(text, static_cast<std::size_t>(length)), static_cast<std::size_t>(at), codePoint);
        // expat gives whole characters; a byte that is none stays as it stands.
        out += charLength > 0 ? byteOf(codePoint) : text[at];
        at += charLength > 0 ? static_cast<int>(charLength) : 1;
    }
}

// Pages are read as ISO-8859-1, expat's own 8-bit encoding and its fast one:
// each byte is the character of its number, so the texts come back byte for
// byte, and Windows-1252's letters at 0x80 to 0x9F stand as characters all
// the same (only a name holding one, which no page has, reads otherwise).
constexpr const char* kPageEncoding = "ISO-8859-1";

class PageParse {
public:
    explicit PageParse(XML_Parser parser) : parser_(parser) {}
    PageParse(const PageParse&) = delete;
    PageParse& operator=(const PageParse&) = delete;

    PageRead run(std::string_view bytes) {
        if (!parser_) return refused("no memory to read it");
        if (bytes.size() > kMaxPageBytes) return refused("larger than any menu page");
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, onStart, onEnd);
        XML_SetCharacterDataHandler(parser_, onText);
        XML_SetStartDoctypeDeclHandler(parser_, onDoctype);
        if (XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_ERROR) {
            if (doctype_) return refused("a document type declaration");
            char where[64];
            std::snprintf(where, sizeof where, "line %lu, column %lu: ",
                          static_cast<unsigned long>(XML_GetCurrentLineNumber(parser_)),
                          static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser_)) + 1);
            const char* reason = XML_ErrorString(XML_GetErrorCode(parser_));
            return refused(std::string(where) + (reason ? reason : "unreadable"));
        }
        result_.wellFormed = true;
        return std::move(result_);
    }

private:
    PageRead refused(std::string fault) {
        PageRead read;
        read.fault = std::move(fault);
        return read;
    }

    static std::string attribute(const XML_Char** attributes, const char* name) {
        std::string value;
        for (const XML_Char** at = attributes; at[0]; at += 2)
            if (std::string_view(at[0]) == name) appendAsWindows1252(value, at[1], static_cast<int>(std::string_view(at[1]).size()));
        return value;
    }

    static void onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<PageParse*>(self)->start(name, attributes);
    }
    static void onEnd(void* self, const XML_Char*) {
        auto& parse = *static_cast<PageParse*>(self);
        parse.open_.pop_back();
        parse.text_ = nullptr;
    }
    static void onText(void* self, const XML_Char* text, int length) {
        auto& parse = *static_cast<PageParse*>(self);
        if (parse.text_) appendAsWindows1252(*parse.text_, text, length);
    }
    static void onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto& parse = *static_cast<PageParse*>(self);
        parse.doctype_ = true;
        XML_StopParser(parse.parser_, XML_FALSE);
    }

    // Only the elements a page is made of are taken, each where it stands:
    // the entries in the DIDL-Lite result, their texts, the counts after it.
    void start(std::string_view name, const XML_Char** attributes) {
        const std::string parent = open_.empty() ? std::string() : open_.back();
        open_.emplace_back(name);
        text_ = nullptr;
        MenuPage& page = result_.page;
        if (parent == "DIDL-Lite" && (name == "container" || name == "item")) {
            PageEntry& entry = page.entries.emplace_back();
            entry.isContainer = name == "container";
            if (entry.isContainer) {
                entry.container.id = attribute(attributes, "id");
                entry.container.parentId = attribute(attributes, "parentID");
                entry.container.childCount = attribute(attributes, "childCount");
            } else {
                entry.item.id = attribute(attributes, "id");
                entry.item.parentId = attribute(attributes, "parentID");
            }
            return;
        }
        if ((parent == "container" || parent == "item") && open_.size() >= 3 &&
            open_[open_.size() - 3] == "DIDL-Lite" && !page.entries.empty()) {
            PageEntry& entry = page.entries.back();
            if (name == "dc:title") text_ = entry.isContainer ? &entry.container.title : &entry.item.title;
            if (entry.isContainer) return;
            if (name == "upnp:artist") text_ = &entry.item.artist;
            if (name == "res") {
                entry.item.size = attribute(attributes, "size");
                entry.item.duration = attribute(attributes, "duration");
                entry.item.bitrate = attribute(attributes, "bitrate");
                text_ = &entry.item.resource;
            }
            return;
        }
        if (open_.size() == 2 && name == "NumberReturned") text_ = &page.numberReturned;
        if (open_.size() == 2 && name == "TotalMatches") text_ = &page.totalMatches;
    }

    XML_Parser parser_;
    PageRead result_;
    std::vector<std::string> open_;  // the names of the open elements, outermost first
    std::string* text_ = nullptr;    // where the current element's text goes
    bool doctype_ = false;
};

}  // namespace

PageReader::PageReader() = default;

PageReader::~PageReader() {
    if (parser_) XML_ParserFree(static_cast<XML_Parser>(parser_));
}

PageRead PageReader::read(std::string_view pageBytes) {
    XML_Parser parser = static_cast<XML_Parser>(parser_);
    if (!parser || !XML_ParserReset(parser, kPageEncoding)) {
        if (parser) XML_ParserFree(parser);
        parser = XML_ParserCreate(kPageEncoding);
        parser_ = parser;
    }
    if (!parser) return PageRead{false, "out of memory", {}};
    return PageParse(parser).run(pageBytes);
}

PageRead readMenuPage(std::string_view pageBytes) { return PageReader().read(pageBytes); }

long pageCount(std::string_view text) {
    constexpr std::size_t kMaxDigits = 9;  // far above any page's count, and within a long
    if (text.empty() || text.size() > kMaxDigits) return -1;
    long count = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') return -1;
        count = count * 10 + (digit - '0');
    }
    return count;
}

namespace {
constexpr std::string_view kScheme = "file:";
}  // namespace

bool namesContentFile(std::string_view resource) {
    return resource.substr(0, kContentResource.size()) == kContentResource;
}

std::string resourceFile(std::string_view resource, std::string_view destination) {
    if (namesContentFile(resource))
        return joinName(contentFolderOf(destination), resource.substr(kContentResource.size()));
    if (resource.substr(0, kScheme.size()) != kScheme) return "";
    return platform::pathOfDevicePath(pageFolderOf(destination), resource.substr(kScheme.size()));
}
