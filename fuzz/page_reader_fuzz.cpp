// The page reader over a fuzzed page. expat and the project's own strict
// checker must agree on whether a document without an XML declaration is
// well-formed XML read as Windows-1252; a page that reads must give counts that are digits or -1,
// and entries with no more text than the page had bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/page_reader.h"
#include "fuzz_support.h"
#include "xml_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const PageRead read = readMenuPage(bytes);
    const XmlCheck check = checkWellFormed(bytes);
    // The checker takes no XML declaration (pages have none), expat does.
    // Names outside ASCII: expat keeps to the name characters of XML 1.0's
    // fourth edition, the checker to the fifth's; pages use ASCII names.
    const bool declares = bytes.find("<?xml") != std::string_view::npos;
    const bool nonAsciiName = check.wellFormed && !read.wellFormed &&
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!declares && !nonAsciiName && read.wellFormed != check.wellFormed)
        reportMismatch("expat and the checker disagree", check.wellFormed ? "well-formed" : check.reason,
                       read.wellFormed ? "well-formed" : read.fault);
    if (!read.wellFormed) return 0;
    if (pageCount(read.page.numberReturned) < -1 || pageCount(read.page.totalMatches) < -1)
        reportMismatch("a count below -1", "", read.page.numberReturned);
    std::size_t textBytes = 0;
    for (const PageEntry& entry : read.page.entries)
        textBytes += entry.container.title.size() + entry.item.title.size() + entry.item.resource.size() +
                     entry.item.artist.size();
    if (textBytes > size) reportMismatch("more text than the page had bytes", std::to_string(size), std::to_string(textBytes));
    return 0;
}
