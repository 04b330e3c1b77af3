#pragma once

#include <string>
#include <string_view>

// Replaces "&", "<", ">" and the double quote by their XML entities, each
// character of the text once, and drops control bytes other than TAB, so the
// result can stand in an element's text or an attribute (the device path of a
// song; no path the scan takes holds a control byte, but a tree file edited or
// damaged by hand may).
std::string escapeXml(std::string_view text);

// Appends a text that the player shows (a title, a display text, an artist)
// as it may stand between a page's tags: "&", "<" and ">" become entities and
// control bytes other than TAB are dropped, since one such byte makes the
// player reject the whole page. Bytes from 0x80 up are the player's 8-bit text
// and stay.
void appendPageText(std::string& page, std::string_view text);

// The same for a value inside an attribute's double quotes, which also turns
// the double quote into its entity.
void appendPageAttribute(std::string& page, std::string_view text);
