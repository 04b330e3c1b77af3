/*
 * Carries text into a box piece by piece through its selection, turning "\n" into "\r\n", and
 * reads it back whole or cut into lines, with splitBoxLines working on what getBoxText returns.
 */
#include "app/box_text.h"

#include "platform/platform.h"

namespace {

// A longer line is not converted: the piece buffer held 999 characters and its terminator.
constexpr std::size_t kPieceCapacity = 999;

}  // namespace

void setBoxText(int box, std::string_view text) {
    // With everything selected, the first replacement removes the old text, even when the first
    // new line is empty.
    platform::selectText(box, 0, -1);
    std::string_view remaining = text;
    for (;;) {
        const std::size_t lineFeed = remaining.find('\n');
        if (lineFeed == std::string_view::npos || lineFeed > kPieceCapacity) break;
        platform::replaceSelection(box, remaining.substr(0, lineFeed));
        platform::selectText(box, -1, -1);
        platform::replaceSelection(box, "\r\n");
        remaining.remove_prefix(lineFeed + 1);
    }
    platform::replaceSelection(box, remaining);
    platform::selectText(box, -1, 0);
}

std::string getBoxText(int box, std::size_t capacity) {
    std::string text = platform::controlText(box);
    // The cut comes before the reduction below, so the result can be shorter than capacity
    // although the box holds more.
    if (text.size() > capacity) text.resize(capacity);
    // Text saved from a box and loaded again arrives as "\r" + inserted "\r\n".
    std::size_t position = 0;
    while ((position = text.find("\r\r\n", position)) != std::string::npos) text.erase(position, 1);
    return text;
}

std::vector<std::string> splitBoxLines(int box) {
    const std::string text = getBoxText(box);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lineEnd = text.find("\r\n", start);
        if (lineEnd == std::string::npos) break;
        lines.push_back(text.substr(start, lineEnd - start));
        start = lineEnd + 2;
    }
    // What follows the last break is a line too: "a\r\nb\r\n" gives "a", "b" and an empty line.
    lines.push_back(text.substr(start));
    return lines;
}
