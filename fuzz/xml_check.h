// A strict well-formedness check of an XML document held in 8-bit
// Windows-1252 text, as the player reads a menu page: one root element,
// elements that nest and close, quoted and unique attributes, only the five
// predefined entities and character references, no "<" or bare "&" in text,
// no control characters but TAB, CR and LF. There is no DTD, so a DOCTYPE is
// refused; comments, processing instructions and CDATA sections are read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct XmlCheck {
    bool wellFormed = true;
    std::size_t offset = 0;   // where the first fault lies
    std::string reason;
};

XmlCheck checkWellFormed(std::string_view document);
