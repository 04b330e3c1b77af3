#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// Every byte of an open file from its current position to its end, zero bytes
// and line ends as they stand. The text is sized once where the file's length
// is known; a file that grows meanwhile is read on to its end. A read error
// ends the text early, as the end of the file would. An allocation failure
// throws std::bad_alloc; callers that hold large files catch it.
std::string readRestOfFile(std::FILE* file);

// The whole file as text (up to a zero byte, as a C string ends). When the file
// cannot be opened and a default is given, the default is written to the file
// and returned; without a default, no text.
std::optional<std::string> loadTextFile(const std::string& path, const std::string_view* defaultText);

// Replaces the file with the text's bytes, whole (see replaceFileWhole),
// unless it holds them already; failure is silent.
void saveTextFile(const std::string& path, std::string_view text);

// Every byte of a regular file; no result when it cannot be opened.
std::optional<std::string> readWholeFile(const std::string& path);

// Writes the bytes to temporaryPath and renames that over path, so that the
// file is always the old one or the new one, never a part; false, with no
// temporary left, when that fails (platform::lastFileError says why). A run stopped dead in between leaves the
// temporary, which the next replacement writes over.
bool replaceFileWhole(const std::string& path, const std::string& temporaryPath, std::string_view bytes);
