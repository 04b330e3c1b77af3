#pragma once

#include <functional>
#include <string>

#include "device/page_reader.h"

// The menus as static HTML files, made from menu pages read back as the
// player reads them: one HTML file per page reached from the root, named for
// it ("menu002a.001.html"), index.html for the root's first page, one
// stylesheet and one small script of its own, the only one: every text is
// escaped. Each song is a row with a play button for the file songSource
// gives for its item (a path on this system, empty when there is none),
// played by the one audio element at the top of the page.
using SongSource = std::function<std::string(const PageItem& item)>;

struct PreviewOutcome {
    bool written = false;  // false: the root page is missing or a file could not be written
    long pages = 0;
    std::string problem;   // why not, for the log
};

PreviewOutcome renderMenuPreview(const std::string& pageFolder, const std::string& outputFolder,
                                 const SongSource& songSource);

// Text for HTML: "&", "<", ">" and both quotes as entities, control bytes as
// U+FFFD, the 8-bit page text in UTF-8.
std::string htmlText(std::string_view pageText);
