#pragma once

#include <cstdarg>
#include <string>

// printf into a string, whole however long it comes out.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string formattedText(const char* pattern, ...);
std::string formattedTextV(const char* pattern, std::va_list arguments);
