/*
 * Formats printf-style text into a string: formattedText gathers its variable arguments and passes
 * them to formattedTextV, which does the work.
 */
#include "base/text_format.h"

#include <cstdio>

std::string formattedText(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    std::string text = formattedTextV(pattern, arguments);
    va_end(arguments);
    return text;
}

std::string formattedTextV(const char* pattern, std::va_list arguments) {
    // Most texts are a line: they are made in one pass.
    char line[512];
    va_list again;
    // The first vsnprintf uses up the arguments, so a second pass needs this copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(line, sizeof line, pattern, arguments);
    std::string text;
    // 511 characters still fit beside the terminator; 512 take the second pass.
    if (length > 0 && static_cast<std::size_t>(length) < sizeof line) {
        text.assign(line, static_cast<std::size_t>(length));
    } else if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), pattern, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}
