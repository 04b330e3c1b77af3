#include "scan/playlist_reader.h"

#include <memory>

#include "base/ascii_case.h"
#include "base/file_handle.h"
#include "base/text_lines.h"
#include "base/windows1252.h"
#include "platform/platform.h"
#include "formats/library_format.h"
#include "scan/audio_kinds.h"

namespace {

constexpr std::size_t kPlaylistPieceCapacity = 1998;   // the line buffer held 1999 bytes
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isUtf8PlaylistName(std::string_view name) { return endsWithNoCase(name, ".m3u8"); }

}  // namespace

bool isPlaylistFileName(std::string_view name) {
    return endsWithNoCase(name, ".m3u") || isUtf8PlaylistName(name);
}

namespace {

// Appends the index line for one piece as a line buffer holds it; nothing
// when the piece names no song.
void appendIndexLine(std::string_view piece, std::string_view name, const PlaylistForm& form, std::string& lines) {
    // The line ends at a zero byte, as a C string does.
    piece = piece.substr(0, piece.find('\0'));
    const std::string_view entry = trimmedLineEnds(piece);
    // "#EXTINF:123,Artist - Song.mp3" describes the entry on the next line:
    // listed itself, it would show that song twice.
    if (!entry.empty() && entry[0] == '#') return;
    if (!isMp3Name(entry) && !(form.keepConvertedKinds && isConvertedKindName(entry))) return;
    if (form.utf8EntryAsPath)
        lines += playlistIndexLine(form.utf8EntryAsPath(entry), name);
    else
        lines += playlistIndexLine(entry, name);
}

std::string_view withoutByteOrderMark(std::string_view bytes, const PlaylistForm& form) {
    if (form.utf8EntryAsPath && bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        bytes.remove_prefix(kByteOrderMark.size());
    return bytes;
}

}  // namespace

std::string playlistIndexLines(std::string_view playlistBytes, std::string_view name, const PlaylistForm& form) {
    playlistBytes = withoutByteOrderMark(playlistBytes, form);
    std::string lines;
    std::size_t start = 0;
    while (start < playlistBytes.size()) {
        std::size_t length = 0;
        while (start + length < playlistBytes.size() && length < kPlaylistPieceCapacity) {
            if (playlistBytes[start + length++] == '\n') break;
        }
        appendIndexLine(playlistBytes.substr(start, length), name, form, lines);
        start += length;
    }
    return lines;
}

void readPlaylist(const std::string& playlistPath, std::string_view fileName, std::FILE* playlistIndex,
                  bool keepConvertedKinds) {
    const std::string name = nameAsDisplayText(fileName);
    std::unique_ptr<std::FILE, FileCloser> playlist(platform::openRegularFile(playlistPath));
    if (!playlist) return;
    PlaylistForm form;
    form.keepConvertedKinds = keepConvertedKinds;
    if (isUtf8PlaylistName(fileName)) {
        const std::size_t cut = playlistPath.rfind(platform::kPathSeparator);
        const std::string folder = cut == std::string::npos ? std::string() : playlistPath.substr(0, cut);
        form.utf8EntryAsPath = [folder](std::string_view entry) { return platform::playlistEntryAsPath(entry, folder); };
    }
    if (form.utf8EntryAsPath) {
        char head[kByteOrderMark.size()];
        const std::size_t got = std::fread(head, 1, sizeof head, playlist.get());
        if (std::string_view(head, got) != kByteOrderMark) std::rewind(playlist.get());
    }
    // Line by line: whatever the file's size, no more than one line is held.
    std::string piece;
    std::string line;
    while (readLinePiece(playlist.get(), piece, kPlaylistPieceCapacity)) {
        line.clear();
        appendIndexLine(piece, name, form, line);
        platform::writeToFile(playlistIndex, line);
    }
}
