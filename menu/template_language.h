// The menu template language: how a template line is leveled, what kind of
// line it is, where its format text is, and how a width shapes a value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The tree file takes its indentation from a run of ten TABs, so template
// lines nested deeper than that cannot be written.
constexpr int kMaxTemplateLevel = 10;

enum class LineKind { Albums, Playlists, Artists, Genres, Folders, Files, Plain };

// The number of TABs that start the line (blanks are ordinary text).
int lineLevel(std::string_view line);

// The line after its leading TABs.
std::string_view lineBody(std::string_view line);

// The first tag name that begins the body decides; "<ALBUM" is compared over
// six characters so that '<ALBUM>' is the album tag as well.
LineKind lineKind(std::string_view body);

// The text after the first FMT=" of the body, up to the end of the body (the
// closing quote is still part of it). No format when there is no attribute.
std::optional<std::string_view> formatAttribute(std::string_view body);

// The format text proper: cut at its first double quote.
std::string_view formatText(std::string_view attribute);

// Widths are read from all digits after a code; anything above this is taken
// as this, so a stray long digit run cannot ask for gigabytes of padding.
// The record lines the values come from are shorter than this.
constexpr unsigned long kMaxCodeWidth = 1998;

// Reads the digits at the start of text (saturating at kMaxCodeWidth). Returns
// the number of digits read; 0 when text does not start with a digit.
std::size_t readWidthDigits(std::string_view text, unsigned long& width);

// Shapes a value to a width w != 0: a first word of four or more letters
// followed by a blank and more than three characters becomes its initial and
// a period when the value is too long; then the value is cut to w; with
// zeroPad a shorter value is filled with "0" on the left.
void applyWidth(std::string& value, unsigned long width, bool zeroPad);
