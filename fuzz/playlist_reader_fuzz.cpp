// The playlist reader over a playlist's bytes. Reading the file must give the
// index lines that the bytes give, and every line must read back as the entry
// it was made from and the playlist's name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/file_handle.h"
#include "base/paths.h"
#include "base/text_lines.h"
#include "base/text_file.h"
#include "fuzz_support.h"
#include "formats/library_format.h"
#include "scan/playlist_reader.h"

namespace {

// Both paths are relative, so they name files in the workspace only while an InWorkspace object
// lives.
constexpr const char* kPlaylistPath = "Mix & Match.m3u";
constexpr const char* kIndexPath = "index.txt";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    createFuzzWorkspace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InWorkspace inWorkspace;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string name(fileNameOf(kPlaylistPath));
    const std::string lines = playlistIndexLines(bytes, name);

    writeWholeFile(kPlaylistPath, bytes);
    {
        // The inner scope closes the index before it is read back; lines still in the stream's
        // buffer would otherwise be missing. Opening with "wb" also drops the index of the
        // previous input.
        std::unique_ptr<std::FILE, FileCloser> index(std::fopen(kIndexPath, "wb"));
        readPlaylist(kPlaylistPath, name, index.get());
    }
    const std::string fromFile = readWholeFile(kIndexPath).value_or("");
    if (fromFile != lines) reportMismatch("playlist read from its file differs from its bytes", lines, fromFile);

    // Each round takes one line and steps past its line feed: for "a\nb\n" start goes 0, 2, 4 and
    // the loop ends at the size. The report functions do not return, so end and entry are valid
    // after their checks.
    for (std::size_t start = 0; start < lines.size();) {
        const std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) reportMismatch("index line without its line feed", "\\n", lines.substr(start));
        const std::string_view line = std::string_view(lines).substr(start, end - start);
        const auto entry = parsePlaylistIndexLine(line);
        if (!entry || entry->playlistName != name)
            reportMismatch("index line does not read back", name, line);
        // The length 2 is given because a view made from the bare literal would stop at its zero
        // byte and search for nothing.
        if (entry->entry.find_first_of(std::string_view("\0\n", 2)) != std::string_view::npos)
            reportMismatch("index entry holds a line feed or zero byte", "", entry->entry);
        start = end + 1;
    }
    return 0;
}
