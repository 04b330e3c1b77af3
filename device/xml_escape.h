#pragma once

#include <string>
#include <string_view>

// Replaces "&", "<", ">" and the double quote by their XML entities, each
// character of the text once, so the result can stand in an element's text.
std::string escapeXml(std::string_view text);
