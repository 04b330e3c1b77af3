#include "scan/source_scan.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/file_handle.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "base/text_lines.h"
#include "platform/platform.h"
#include "formats/library_format.h"
#include "scan/playlist_reader.h"
#include "scan/tag_reader.h"

namespace {

// Source letters run from 'A' to 'Z'; a letter past them would be punctuation,
// and 'A' + 27 a backslash that the folder menus would count as a level.
constexpr std::int16_t kSourceLetters = 26;

bool endsWithSeparator(const std::string& path) {
    return !path.empty() && path.back() == platform::kPathSeparator;
}

std::string joined(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!endsWithSeparator(path)) path.push_back(platform::kPathSeparator);
    path += name;
    return path;
}

bool fitsPathBuffer(const std::string& path) { return path.size() <= kPathCapacity; }

bool extensionIs(const std::string& name, std::size_t dot, std::string_view extension) {
    if (name.size() - dot != extension.size()) return false;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char c = name[dot + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

// A name as it may stand in a progress line: control bytes would break the log's lines.
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return text;
}

// The path below the source as the player shows it: display text, levels
// joined by backslashes whatever the system's separator.
std::string displayPath(const std::string& relativePath) {
    std::string display = platform::nameAsDisplayText(relativePath);
    for (char& c : display)
        if (c == platform::kPathSeparator) c = '\\';
    return display;
}

// Only a regular file can be a song or a playlist: a FIFO would hang the
// scan, a device such as /dev/zero never ends. A path that has gone missing
// is left to the readers, which report what they cannot open.
bool isSongOrPlaylistFile(const std::string& path) {
    const platform::PathKind kind = platform::pathKind(path);
    return kind == platform::PathKind::RegularFile || kind == platform::PathKind::Missing;
}

void writeText(std::FILE* file, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file);
}

struct FileOptions {
    bool stripTrackNumbers;
    bool stripArtistNames;
    bool verbose;
};

std::int32_t scanMusicFile(const std::string& filePath, const std::string& textName,
                           const LibraryFiles& files, const FileOptions& options,
                           std::int32_t musicFiles) {
    if (musicFiles >= kRecordNumberLimit) {
        // Record numbers name the content files and the pages' items; past
        // 32767 they would repeat.
        if (musicFiles == kRecordNumberLimit)
            logProgress(false, "      ERROR: Library is full (%ld music files); later music files are not read",
                        static_cast<long>(kRecordNumberLimit));
        return musicFiles + 1;
    }
    const std::int16_t recordNumber = static_cast<std::int16_t>(musicFiles);
    logProgress(false, "      Scanning %ld: %s", static_cast<long>(musicFiles) + 1, filePath.c_str());
    if (!stepFailed(readTrack(filePath, textName, files.library, recordNumber, options.stripTrackNumbers,
                              options.stripArtistNames, options.verbose)))
        writeText(files.library, recordPathLine(filePath));
    return musicFiles + 1;
}

// Whether a folder is one of those on the path being walked: a link back to
// one of them would have the walk go round until the system's link limit.
bool isOpenFolder(const std::string& path, const std::vector<platform::FolderIdentity>& openFolders) {
    platform::FolderIdentity identity;
    if (!platform::folderIdentity(path, identity)) return false;
    return std::find(openFolders.begin(), openFolders.end(), identity) != openFolders.end();
}

// What one walk below one source folder carries from folder to folder.
struct Walk {
    const RunInputs& inputs;
    std::int16_t sourceIndex;
    const std::string& sourcePath;
    bool recurse;
    const LibraryFiles& files;
    std::vector<platform::FolderIdentity> openFolders;   // from the source down to the folder's parent
};

// One folder of a walk. folderText is the folder's path below the source as
// it becomes text: its names as the listing gives them for text, which on
// Windows are not always the names its path holds.
std::int32_t scanTree(Walk& walk, const std::string& folderPath, const std::string& folderText,
                      std::int32_t musicFiles, bool subFolder, bool* folderScanned) {
    if (folderScanned) *folderScanned = false;
    // Asked afresh for every folder: a change during a scan counts from the next folder on.
    const FileOptions options{walk.inputs.stripTrackNumbers(), walk.inputs.stripArtistNames(),
                              walk.inputs.verboseLog()};
    const LibraryFiles& files = walk.files;

    const std::string pattern = joined(folderPath, "*.*");
    if (!fitsPathBuffer(pattern)) {
        logProgress(false, "   ERROR: Path too long, folder not scanned: %s", printable(folderPath).c_str());
        return musicFiles;
    }
    logProgress(false, "   Scanning %s", pattern.c_str());
    std::vector<platform::DirEntry> entries;
    if (!platform::listFolder(pattern, entries)) {
        if (subFolder) logProgress(false, "   ERROR: Cannot read folder: %s", printable(folderPath).c_str());
        return musicFiles;
    }
    if (folderScanned) *folderScanned = true;
    platform::FolderIdentity identity;
    const bool identified = platform::folderIdentity(folderPath, identity);
    if (identified) walk.openFolders.push_back(identity);

    for (const platform::DirEntry& entry : entries) {
        if (entry.name == "." || entry.name == "..") continue;
        // The long name holds the extension: a short name cuts ".mp3x" to ".MP3".
        const std::string& textName = entry.textName();
        const std::size_t dot = textName.rfind('.');
        const bool isMusic = !entry.isFolder && dot != std::string::npos && extensionIs(textName, dot, ".mp3");
        const bool isPlaylist = !entry.isFolder && dot != std::string::npos && extensionIs(textName, dot, ".m3u");
        if (entry.isFolder ? walk.recurse : (isMusic || isPlaylist)) {
            const std::string path = joined(folderPath, entry.name);
            if (!platform::nameFitsLibrary(entry.name)) {
                logProgress(false, "      ERROR: Name cannot be kept in the library files, skipped: %s",
                            printable(path).c_str());
            } else if (!fitsPathBuffer(path)) {
                logProgress(false, "      ERROR: Path too long, skipped: %s", printable(path).c_str());
            } else if (entry.isFolder && isOpenFolder(path, walk.openFolders)) {
                logProgress(false, "   ERROR: Folder loop, not scanned: %s", printable(path).c_str());
            } else if (!entry.isFolder && !isSongOrPlaylistFile(path)) {
                logProgress(false, "      ERROR: Not a regular file, skipped: %s", printable(path).c_str());
            } else if (entry.isFolder) {
                const long lineStart = std::ftell(files.folderList);
                std::string relativeText = folderText;
                if (!relativeText.empty()) relativeText.push_back(platform::kPathSeparator);
                relativeText += textName;
                writeText(files.folderList, subFolderLine(walk.sourceIndex, displayPath(relativeText), path));
                const std::int32_t after = scanTree(walk, path, relativeText, musicFiles, true, nullptr);
                // No music anywhere below: the next line overwrites this folder's lines.
                if (after == musicFiles) std::fseek(files.folderList, lineStart, SEEK_SET);
                musicFiles = after;
            } else if (isMusic) {
                musicFiles = scanMusicFile(path, textName, files, options, musicFiles);
            } else {
                logProgress(false, "      Got Playlist: %s", path.c_str());
                readPlaylist(path, textName, files.playlistIndex);
            }
        }
        if (abortRequested) break;
    }
    if (identified) walk.openFolders.pop_back();
    return musicFiles;
}

}  // namespace

std::int32_t scanFolder(const RunInputs& inputs, std::int16_t sourceIndex, const std::string& folderPath,
                        const std::string& sourcePath, bool recurse, const LibraryFiles& files,
                        std::int32_t musicFiles, bool* folderScanned) {
    const std::size_t sourceLength = sourcePath.size() + (endsWithSeparator(sourcePath) ? 0 : 1);
    const std::string folderText = folderPath.size() > sourceLength ? folderPath.substr(sourceLength) : std::string();
    Walk walk{inputs, sourceIndex, sourcePath, recurse, files, {}};
    return scanTree(walk, folderPath, folderText, musicFiles, folderPath != sourcePath, folderScanned);
}

StepStatus scanSources(const RunInputs& inputs, const std::string& libraryPath, const std::string& playlistIndexPath,
                       const std::string& folderListPath, std::int32_t* musicFilesFound) {
    const bool recurse = inputs.searchSubFolders();

    std::unique_ptr<std::FILE, FileCloser> library(std::fopen(libraryPath.c_str(), "wb"));
    if (!library) return kStepFailure;
    std::unique_ptr<std::FILE, FileCloser> playlistIndex(std::fopen(playlistIndexPath.c_str(), "wb"));
    if (!playlistIndex) return kStepFailure;
    std::unique_ptr<std::FILE, FileCloser> folderList(std::fopen(folderListPath.c_str(), "wb"));
    if (!folderList) return kStepFailure;
    const LibraryFiles files{library.get(), playlistIndex.get(), folderList.get()};

    const std::vector<std::string> lines = inputs.sourceFolders();
    int sources = 0;
    for (const std::string& line : lines)
        if (!line.empty()) ++sources;
    const bool multiSource = sources >= 2;

    std::int32_t musicFiles = 0;
    // A source that is not there (a disk unplugged, a share not mounted) would
    // take its songs off the player: the run must not go on without it.
    bool everySourceScanned = true;
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const std::string& line = lines[j];
        if (line.empty()) continue;
        if (multiSource && j >= static_cast<std::size_t>(kSourceLetters)) {
            logProgress(false, "   ERROR: Only the first 26 lines can name sources, skipped: %s", line.c_str());
            continue;
        }
        const std::int16_t sourceIndex = multiSource ? static_cast<std::int16_t>(j) : kSingleSource;
        writeText(files.folderList, sourceFolderLine(sourceIndex, line));
        bool scanned = false;
        musicFiles = scanFolder(inputs, sourceIndex, line, line, recurse, files, musicFiles, &scanned);
        if (!scanned) {
            everySourceScanned = false;
            // A path too long for the walk has had its own error line.
            if (fitsPathBuffer(joined(line, "*.*")))
                logProgress(false, "   ERROR: Source folder not found: %s", line.c_str());
        }
    }
    logProgress(false, "   Found Total of %ld music files", static_cast<long>(musicFiles));
    if (musicFilesFound) *musicFilesFound = musicFiles;

    const long validLength = std::ftell(files.folderList);
    folderList.reset();
    playlistIndex.reset();
    library.reset();
    // Rolled-back lines may have left text behind the last valid line.
    if (validLength >= 0) platform::truncateFile(folderListPath, validLength);
    return everySourceScanned ? kStepSuccess : kStepFailure;
}
