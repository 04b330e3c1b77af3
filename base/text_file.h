#pragma once

#include <optional>
#include <string>
#include <string_view>

// The whole file as text (up to a zero byte, as a C string ends). When the file
// cannot be opened and a default is given, the default is written to the file
// and returned; without a default, no text.
std::optional<std::string> loadTextFile(const std::string& path, const std::string_view* defaultText);

// Replaces the file with the text's bytes; failure is silent.
void saveTextFile(const std::string& path, std::string_view text);
