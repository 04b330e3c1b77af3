#pragma once

#include <string>
#include <string_view>
#include <vector>

// A menu page read back as the player reads it: a Browse response whose
// DIDL-Lite result lists containers and items. Texts are the page's own
// 8-bit Windows-1252 bytes with the entities resolved.

// A sub-menu on its parent's page.
struct PageContainer {
    std::string id;        // "menu002a": its pages are "menu002a.000", ...
    std::string parentId;
    std::string childCount;
    std::string title;
};

// A song on a page.
struct PageItem {
    std::string id;
    std::string parentId;
    std::string title;
    std::string size;      // the res element's attributes, as written
    std::string duration;
    std::string bitrate;
    std::string resource;  // "file://usr/content/0000002a.trm", or "file:" and a device path
    std::string artist;
};

struct PageEntry {
    bool isContainer = false;
    PageContainer container;  // when isContainer
    PageItem item;            // otherwise
};

struct MenuPage {
    std::vector<PageEntry> entries;  // in page order
    std::string numberReturned;      // the texts of the footer's counts
    std::string totalMatches;
};

struct PageRead {
    bool wellFormed = false;
    std::string fault;  // when not: "line 3, column 17: mismatched tag"
    MenuPage page;
};

// Reads a page's bytes, as 8-bit text whatever it declares (the player's
// text is Windows-1252; each byte comes back as it stands); a document type
// declaration is refused, so no entity of the page's own can grow it.
PageRead readMenuPage(std::string_view pageBytes);

// Reads pages one after another with one parser, reset for each: making one
// costs more than reading a page, and a drive holds tens of thousands. Each
// thread keeps its own, and frees it with itself: a parser kept in a
// thread_local and freed as its thread ended crashed the Windows build now
// and then.
class PageReader {
public:
    PageReader();
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;
    PageRead read(std::string_view pageBytes);

private:
    void* parser_ = nullptr;  // the expat parser, kept out of this header
};

// A count of a page ("25"): digits only, at most 9 of them; -1 otherwise.
long pageCount(std::string_view text);

// The file on this system that an item's resource names: a content file in
// the destination's usr\\content, or a song where it lies on the drive (its
// device path). Empty for a resource of another form.
std::string resourceFile(std::string_view resource, std::string_view destination);

// Whether the resource names a content file, one the copier puts there.
bool namesContentFile(std::string_view resource);
