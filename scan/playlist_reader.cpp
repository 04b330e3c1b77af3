#include "scan/playlist_reader.h"

#include <memory>

#include "base/file_handle.h"
#include "base/text_lines.h"
#include "platform/platform.h"
#include "formats/library_format.h"

namespace {

constexpr std::size_t kPlaylistLineBuffer = 1999;   // pieces of at most 1998 characters
constexpr std::string_view kMp3Extension = ".mp3";

bool endsWithMp3(std::string_view line) {
    if (line.size() <= kMp3Extension.size()) return false;   // ".mp3" alone names no file
    const std::string_view tail = line.substr(line.size() - kMp3Extension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kMp3Extension[i]) return false;
    }
    return true;
}

}  // namespace

std::string playlistName(std::string_view playlistPath) {
    std::size_t cut = playlistPath.rfind(platform::kPathSeparator);
    if (cut == std::string_view::npos) cut = playlistPath.rfind(':');
    return std::string(cut == std::string_view::npos ? playlistPath : playlistPath.substr(cut + 1));
}

namespace {

// Appends the index line for one piece as a line buffer holds it; nothing
// when the piece names no MP3 file.
void appendIndexLine(std::string_view piece, std::string_view name, std::string& lines) {
    // The line ends at a zero byte, as a C string does.
    piece = piece.substr(0, piece.find('\0'));
    const std::string_view entry = trimmedLineEnds(piece);
    if (endsWithMp3(entry)) lines += playlistIndexLine(entry, name);
}

}  // namespace

std::string playlistIndexLines(std::string_view playlistBytes, std::string_view name) {
    std::string lines;
    const std::size_t pieceLimit = kPlaylistLineBuffer - 1;
    std::size_t start = 0;
    while (start < playlistBytes.size()) {
        std::size_t length = 0;
        while (start + length < playlistBytes.size() && length < pieceLimit) {
            if (playlistBytes[start + length++] == '\n') break;
        }
        appendIndexLine(playlistBytes.substr(start, length), name, lines);
        start += length;
    }
    return lines;
}

void readPlaylist(const std::string& playlistPath, std::string_view fileName, std::FILE* playlistIndex) {
    const std::string name = platform::nameAsDisplayText(fileName);
    std::unique_ptr<std::FILE, FileCloser> playlist(platform::openRegularFile(playlistPath));
    if (!playlist) return;
    // Line by line: whatever the file's size, no more than one line is held.
    std::string piece;
    std::string line;
    while (readLinePiece(playlist.get(), kPlaylistLineBuffer, piece)) {
        line.clear();
        appendIndexLine(piece, name, line);
        std::fwrite(line.data(), 1, line.size(), playlistIndex);
    }
}
