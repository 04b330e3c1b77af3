#pragma once

#include <string>
#include <string_view>

namespace platform {

// Converts a valid UTF-8 text to Windows-1252 bytes; characters the code page
// lacks become '?'. Returns false (and leaves out untouched) when the text is
// not valid UTF-8.
bool utf8ToWindows1252(std::string_view utf8, std::string& out);

}  // namespace platform
