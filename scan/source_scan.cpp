#include "scan/source_scan.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/file_handle.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "base/text_file.h"
#include "base/windows1252.h"
#include "formats/library_format.h"
#include "platform/platform.h"
#include "formats/conversion_index.h"
#include "scan/audio_conversion.h"
#include "scan/folder_entry.h"
#include "scan/folder_look_ahead.h"
#include "scan/mp3_estimate.h"
#include "scan/playlist_reader.h"
#include "scan/scan_cache_use.h"
#include "scan/tag_reader.h"

namespace {

bool foldersLookedAtAhead = true;

// Source letters run from 'A' to 'Z'; a letter past them would be punctuation,
// and 'A' + 27 a backslash that the folder menus would count as a level.
constexpr std::int16_t kSourceLetters = 26;

constexpr std::size_t kLibraryFileBuffer = 1 << 16;

bool endsWithSeparator(const std::string& path) {
    return !path.empty() && path.back() == platform::kPathSeparator;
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
    std::string display = nameAsDisplayText(relativePath);
    for (char& c : display)
        if (c == platform::kPathSeparator) c = '\\';
    return display;
}

// A failed write marks the stream: the library files' closes tell of it.
void writeText(std::FILE* file, const std::string& text) { platform::writeToFile(file, text); }

// A song met by the walk whose record waits for its conversion to MP3: it
// goes into the library file where the walk met it.
struct PendingSong {
    std::string sourcePath;
    std::string titleName;   // the title when the tag gives none comes from this, as an MP3's name
    platform::FileStamp stamp;
    TrackOptions options;
    std::int16_t recordNumber = 0;
    std::size_t place = 0;   // among the library's records, kept open for it
};

// What the walks of one scan gather for the conversions after them.
struct ConversionPlan {
    std::vector<PendingSong> songs;
    std::int32_t notCopiedAudio = 0;   // audio files of the converted kinds met with conversion off
};

// What one walk below one source folder carries from folder to folder.
struct Walk {
    const RunInputs& inputs;
    std::int16_t sourceIndex;
    WalkRules rules;
    const LibraryFiles& files;
    ConversionPlan* conversions;                         // none when the caller takes no conversions
    ScanCacheUse* cache;                                 // none when every song is read
    FolderLookAhead* lookAhead;                          // none when the walk makes every call itself
    std::vector<platform::FolderIdentity> openFolders;   // from the source down to the folder's parent
    // The folder-list lines of the sub-folders on the walked path below which
    // no music file has been met yet: a folder without music anywhere below
    // gets no line, so they are written only once music is met.
    std::string unkeptFolderLines;
    // A run that fills the drive reads every song, to choose among them: the
    // numbers past the limit come round again until the fill numbers the
    // songs it takes.
    bool readsPastRecordLimit = false;
};

// A folder's listing as the walk goes through it.
struct FolderListing {
    std::vector<platform::DirEntry> entries;
    std::vector<EntryLook> looks;   // made ahead of the walk: one for each entry, or none
    std::optional<platform::FolderIdentity> identity;
};

// Lists a folder of the walk, or reports why it cannot. knownIdentity is the
// folder's identity when the walk has just asked for it.
std::optional<FolderListing> listWalkedFolder(Walk& walk, const std::string& folderPath, bool subFolder,
                                              const std::optional<platform::FolderIdentity>& knownIdentity) {
    const std::optional<std::string> pattern = listingPattern(folderPath);
    if (!pattern) {
        logProgress(false, "   ERROR: Path too long, folder not scanned: %s", printable(folderPath).c_str());
        return std::nullopt;
    }
    logProgress(false, "   Scanning %s", pattern->c_str());
    FolderListing listing;
    if (std::optional<FolderLooks> ahead = lookedAhead(walk.lookAhead, folderPath)) {
        listing.entries = std::move(ahead->entries);
        listing.looks = std::move(ahead->looks);
        listing.identity = ahead->identity;
    } else if (platform::listFolder(*pattern, listing.entries)) {
        listing.identity = knownIdentity;
    } else {
        if (subFolder) logProgress(false, "   ERROR: Cannot read folder: %s", printable(folderPath).c_str());
        return std::nullopt;
    }
    platform::FolderIdentity asked;
    if (!listing.identity && platform::folderIdentity(folderPath, asked)) listing.identity = asked;
    return listing;
}

// Music met below the folders on the walked path: their lines stay.
void keepFolderLines(Walk& walk) {
    if (walk.unkeptFolderLines.empty()) return;
    writeText(walk.files.folderList, walk.unkeptFolderLines);
    walk.unkeptFolderLines.clear();
}


// The name without its extension, as an MP3's name gives the title: "Song.flac" as "Song.mp3".
std::string titleNameOf(const std::string& textName) {
    const std::size_t dot = textName.rfind('.');
    return (dot == std::string::npos ? textName : textName.substr(0, dot)) + ".mp3";
}

void waitForConversion(Walk& walk, const std::string& filePath, std::string titleName,
                       const std::optional<platform::FileStamp>& stamp, const TrackOptions& options,
                       std::int16_t recordNumber) {
    walk.conversions->songs.push_back(PendingSong{filePath, std::move(titleName),
                                                  stamp.value_or(platform::FileStamp{-1, -1}), options, recordNumber,
                                                  walk.files.library->size()});
    walk.files.library->emplace_back();
}

// The record of one song and its path line, after the reading's progress lines.
void addSong(const TrackReading& reading, const std::string& filePath, std::vector<std::string>& library) {
    for (const std::string& line : reading.progressLines) logProgress(false, "%s", line.c_str());
    if (reading.accepted) library.push_back(recordHead(reading.record) + recordPathLine(filePath));
}

// The record number of a song the walk has come to, which keeps its folders'
// lines; none past the record number limit. A song counts whether or not it
// can be read.
std::optional<std::int16_t> numberSong(Walk& walk, const std::string& filePath, std::int32_t musicFiles) {
    keepFolderLines(walk);
    if (musicFiles >= kMaxRecords && !walk.readsPastRecordLimit) {
        // Record numbers name the content files and the pages' items; past
        // 32767 they would repeat.
        if (musicFiles == kMaxRecords)
            logProgress(false, "      ERROR: Library is full (%ld music files); later music files are not read",
                        static_cast<long>(kMaxRecords));
        return std::nullopt;
    }
    logProgress(false, "      Scanning %ld: %s", static_cast<long>(musicFiles) + 1, filePath.c_str());
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(musicFiles & 0xFFFF));
}

// One ".mp3" file; the files below the record number limit are numbered by
// the count before them. stamp is none when the file could not be looked at.
std::int32_t scanSong(Walk& walk, const std::string& filePath, const std::string& textName,
                      const std::optional<platform::FileStamp>& stamp, const TrackOptions& options,
                      std::int32_t musicFiles) {
    const std::optional<std::int16_t> recordNumber = numberSong(walk, filePath, musicFiles);
    if (!recordNumber) return musicFiles + 1;
    const std::optional<TrackReading> reading =
        walk.cache ? walk.cache->songReading(filePath, textName, stamp, options, *recordNumber)
                   : readTrackFile(filePath, textName, *recordNumber, options);
    if (reading && walk.rules.convert && walk.conversions && reading->refusal == TrackRefusal::SampleRate) {
        // With conversion on, such an MP3 is resampled instead. Its other
        // lines stand; the refusal's own, the last, does not.
        for (std::size_t k = 0; k + 1 < reading->progressLines.size(); ++k)
            logProgress(false, "%s", reading->progressLines[k].c_str());
        waitForConversion(walk, filePath, textName, stamp, options, *recordNumber);
    } else if (reading) {
        addSong(*reading, filePath, *walk.files.library);
    }
    return musicFiles + 1;
}

// An audio file of another kind: numbered where the walk meets it, like an
// MP3, and read once it is converted.
std::int32_t scanOtherAudio(Walk& walk, const std::string& filePath, const std::string& textName,
                            const std::optional<platform::FileStamp>& stamp, const TrackOptions& options,
                            std::int32_t musicFiles) {
    const std::optional<std::int16_t> recordNumber = numberSong(walk, filePath, musicFiles);
    if (recordNumber && walk.conversions)
        waitForConversion(walk, filePath, titleNameOf(textName), stamp, options, *recordNumber);
    return musicFiles + 1;
}

std::int32_t scanTree(Walk& walk, const std::string& folderPath, const std::string& folderText,
                      std::int32_t musicFiles, bool subFolder, bool* folderScanned,
                      const std::optional<platform::FolderIdentity>& knownIdentity = std::nullopt);

// A sub-folder and everything below it, under its line in the folder list.
std::int32_t scanSubFolder(Walk& walk, const std::string& path, const std::string& relativeText,
                           const std::optional<platform::FolderIdentity>& identity, std::int32_t musicFiles) {
    const std::size_t unkeptBefore = walk.unkeptFolderLines.size();
    walk.unkeptFolderLines += subFolderLine(walk.sourceIndex, displayPath(relativeText), path);
    const std::int32_t after = scanTree(walk, path, relativeText, musicFiles, true, nullptr, identity);
    // No music anywhere below: nothing has kept the line, and it goes.
    if (after == musicFiles) walk.unkeptFolderLines.resize(unkeptBefore);
    return after;
}

// One entry the walk takes, with the look made at it ahead of the walk when there is one.
std::int32_t scanEntry(Walk& walk, const platform::DirEntry& listed, const ClassifiedEntry& entry,
                       const EntryLook* lookedAhead, const std::string& folderText, const TrackOptions& options,
                       std::int32_t musicFiles) {
    const std::string& path = entry.path;
    switch (entry.kind) {
        case EntryKind::SelfOrParent:
        case EntryKind::Ignored: return musicFiles;
        case EntryKind::NotCopiedAudio: {
            // Counted as the option would convert it: a FIFO or a device it would skip.
            const EntryLook look = lookedAhead ? *lookedAhead : lookAtEntry(entry);
            if (walk.conversions && look.kind == platform::PathKind::RegularFile) ++walk.conversions->notCopiedAudio;
            return musicFiles;
        }
        case EntryKind::NameNotKept:
            logProgress(false, "      ERROR: Name cannot be kept in the library files, skipped: %s",
                        printable(path).c_str());
            return musicFiles;
        case EntryKind::PathTooLong:
            logProgress(false, "      ERROR: Path too long, skipped: %s", printable(path).c_str());
            return musicFiles;
        case EntryKind::SubFolder:
        case EntryKind::Song:
        case EntryKind::Playlist:
        case EntryKind::OtherAudio: break;
    }
    const EntryLook look = lookedAhead ? *lookedAhead : lookAtEntry(entry);
    if (entry.kind == EntryKind::SubFolder) {
        if (closesLoop(look, walk.openFolders)) {
            logProgress(false, "   ERROR: Folder loop, not scanned: %s", printable(path).c_str());
            return musicFiles;
        }
        std::string relativeText = folderText;
        if (!relativeText.empty()) relativeText.push_back(platform::kPathSeparator);
        relativeText += listed.textName();
        return scanSubFolder(walk, path, relativeText, look.identity, musicFiles);
    }
    if (!isReadableFile(look)) {
        logProgress(false, "      ERROR: Not a regular file, skipped: %s", printable(path).c_str());
        return musicFiles;
    }
    if (entry.kind == EntryKind::Song || entry.kind == EntryKind::OtherAudio) {
        // The same look gave a regular file's stamp, so that a song is looked at once.
        std::optional<platform::FileStamp> stamp;
        if (look.kind == platform::PathKind::RegularFile) stamp = look.stamp;
        if (entry.kind == EntryKind::OtherAudio)
            return scanOtherAudio(walk, path, listed.textName(), stamp, options, musicFiles);
        return scanSong(walk, path, listed.textName(), stamp, options, musicFiles);
    }
    logProgress(false, "      Got Playlist: %s", path.c_str());
    readPlaylist(path, listed.textName(), walk.files.playlistIndex, walk.rules.convert);
    return musicFiles;
}

// One folder of a walk. folderText is the folder's path below the source as
// it becomes text: its names as the listing gives them for text, which on
// Windows are not always the names its path holds.
std::int32_t scanTree(Walk& walk, const std::string& folderPath, const std::string& folderText,
                      std::int32_t musicFiles, bool subFolder, bool* folderScanned,
                      const std::optional<platform::FolderIdentity>& knownIdentity) {
    if (folderScanned) *folderScanned = false;
    // Asked afresh for every folder: a change during a scan counts from the next folder on.
    const TrackOptions options{walk.inputs.stripTrackNumbers(), walk.inputs.stripArtistNames(),
                               walk.inputs.verboseLog()};
    const std::optional<FolderListing> listing = listWalkedFolder(walk, folderPath, subFolder, knownIdentity);
    if (!listing) return musicFiles;
    if (folderScanned) *folderScanned = true;
    if (listing->identity) walk.openFolders.push_back(*listing->identity);
    for (std::size_t i = 0; i < listing->entries.size(); ++i) {
        const platform::DirEntry& listed = listing->entries[i];
        const EntryLook* look = i < listing->looks.size() && listing->looks[i].looked ? &listing->looks[i] : nullptr;
        const ClassifiedEntry entry = classifyEntry(listed, folderPath, walk.rules);
        // An Abort ends the listing after an entry in hand, and "." is none.
        if (entry.kind == EntryKind::SelfOrParent) continue;
        musicFiles = scanEntry(walk, listed, entry, look, folderText, options, musicFiles);
        if (abortRequested) break;
    }
    if (listing->identity) walk.openFolders.pop_back();
    return musicFiles;
}

std::int32_t walkFolder(const RunInputs& inputs, std::int16_t sourceIndex, const std::string& folderPath,
                        const std::string& sourcePath, const WalkRules& rules, const LibraryFiles& files,
                        std::int32_t musicFiles, bool* folderScanned, ScanCacheUse* cache,
                        ConversionPlan* conversions) {
    const std::size_t sourceLength = sourcePath.size() + (endsWithSeparator(sourcePath) ? 0 : 1);
    const std::string folderText = folderPath.size() > sourceLength ? folderPath.substr(sourceLength) : std::string();
    std::optional<FolderLookAhead> lookAhead;
    if (foldersLookedAtAhead) lookAhead.emplace(folderPath, rules);
    Walk walk{inputs, sourceIndex, rules, files, conversions, cache, lookAhead ? &*lookAhead : nullptr, {}, {},
              inputs.fillDrive()};
    return scanTree(walk, folderPath, folderText, musicFiles, folderPath != sourcePath, folderScanned);
}

// What a forecast tells of the conversions the cache does not hold.
int forecastConversions(const ConvertedSongs& cached, std::size_t sources, int kbps, ConversionForecast& forecast) {
    forecast.audioFiles = static_cast<int>(sources);
    forecast.alreadyConverted = static_cast<int>(cached.mp3BySource.size());
    if (cached.failed.empty()) return 0;
    if (platform::findProgram("ffmpeg").empty()) {
        // As the run would: none of them is converted, each a song not written.
        forecast.ffmpegMissing = true;
        return static_cast<int>(cached.failed.size());
    }
    const std::string ffprobe = platform::findProgram("ffprobe");
    for (const std::string& source : cached.failed) {
        if (abortRequested) break;
        forecast.mp3Bytes.push_back(estimatedMp3Bytes(source, ffprobe, conversionBitrate(kbps)));
    }
    return 0;
}

// The conversions the walks asked for, then the records of the songs they
// gave, each in the place the walk kept where it met the source. Returns the
// songs whose conversion failed: the player does not get them. An index of
// the conversion cache that could not be written is counted in counts. With a
// forecast nothing is converted: the cache's MP3s are taken, the others only
// counted.
int convertPendingSongs(const ConversionPlan& plan, std::vector<std::string>& library, bool cameToEverySource,
                        int kbps, ScanCacheUse* cache, ConvertedMp3s& inLibrary, RunCounts& counts,
                        ConversionForecast* forecast) {
    std::vector<ConversionSource> sources;
    sources.reserve(plan.songs.size());
    for (const PendingSong& song : plan.songs) sources.push_back(ConversionSource{song.sourcePath, song.stamp});
    const std::string cacheFolder = settingsFile(kConvertedFolderName);
    const ConvertedSongs converted =
        forecast ? cachedConversions(sources, cacheFolder, kbps)
                 : convertSources(sources, cacheFolder, cameToEverySource && !abortRequested, kbps);
    if (converted.cacheNotWritten) ++counts.driveOrSettingsErrors;
    for (const PendingSong& song : plan.songs) {
        if (abortRequested) break;
        const auto mp3 = converted.mp3BySource.find(song.sourcePath);
        if (mp3 == converted.mp3BySource.end()) continue;
        // What the player gets is the MP3: a source converted anew is copied
        // anew. An incremental scan keeps its read under its own path and stamp.
        const auto found = converted.mp3Stamps.find(song.sourcePath);
        const std::optional<platform::FileStamp> stamp =
            found == converted.mp3Stamps.end() ? std::nullopt : std::optional<platform::FileStamp>(found->second);
        std::optional<TrackReading> reading =
            cache ? cache->songReading(mp3->second, song.titleName, stamp, song.options, song.recordNumber)
                  : readTrackFile(mp3->second, song.titleName, song.recordNumber, song.options);
        if (!reading) continue;
        for (const std::string& line : reading->progressLines) logProgress(false, "%s", line.c_str());
        if (!reading->accepted) continue;
        // The library names the source: the folder menus and the playlists find it there.
        reading->record.path = song.sourcePath;
        library[song.place] = recordHead(reading->record) + recordPathLine(song.sourcePath);
        inLibrary.emplace(song.sourcePath, ConvertedMp3{mp3->second, stamp});
    }
    if (forecast) return forecastConversions(converted, sources.size(), kbps, *forecast);
    return static_cast<int>(converted.failed.size());
}

// The playlist index and the folder list, open for the whole scan; the
// library's records are held until it ends.
struct OpenLibraryFiles {
    std::vector<std::string> libraryRecords;
    std::unique_ptr<std::FILE, FileCloser> playlistIndex, folderList;
    LibraryFiles files() { return {&libraryRecords, playlistIndex.get(), folderList.get()}; }
};

// A library file's trouble, as its ERROR line says it (no indentation), logged.
std::string libraryFileNotWritten(const std::string& path) {
    const std::string line = "ERROR: Cannot write the library file " + path + " (" + platform::lastFileError() + ")";
    logProgress(false, "   %s", line.c_str());
    return line;
}

std::optional<OpenLibraryFiles> openLibraryFiles(const std::string& playlistIndexPath,
                                                 const std::string& folderListPath, std::string& failure) {
    OpenLibraryFiles open;
    const std::pair<std::unique_ptr<std::FILE, FileCloser>*, const std::string*> files[] = {
        {&open.playlistIndex, &playlistIndexPath}, {&open.folderList, &folderListPath}};
    for (const auto& [file, path] : files) {
        file->reset(platform::openFileForWriting(*path, "wb"));
        if (!*file) {
            failure = libraryFileNotWritten(*path);
            return std::nullopt;
        }
    }
    // In the system's default pieces of a block a folder list of many folders
    // would be a write call every few lines.
    for (std::FILE* file : {open.playlistIndex.get(), open.folderList.get()})
        std::setvbuf(file, nullptr, _IOFBF, kLibraryFileBuffer);
    return open;
}

// Closes the playlist index and the folder list; false, logged, when one of
// them was not written whole.
bool closeLibraryFiles(OpenLibraryFiles& open, const std::string& playlistIndexPath,
                       const std::string& folderListPath, std::string& failure) {
    bool written = true;
    const std::pair<std::unique_ptr<std::FILE, FileCloser>*, const std::string*> files[] = {
        {&open.playlistIndex, &playlistIndexPath}, {&open.folderList, &folderListPath}};
    for (const auto& [file, path] : files) {
        if (platform::closeFile(file->release()) || !written) continue;
        const std::string line = libraryFileNotWritten(*path);
        if (failure.empty()) failure = line;
        written = false;
    }
    return written;
}

// Every source line in turn, each under its line in the folder list. Returns
// the music files met; everyScanned tells whether every source could be listed.
std::int32_t scanEverySource(const RunInputs& inputs, const LibraryFiles& files, ScanCacheUse* cache,
                             bool convert, ConversionPlan& conversions, bool& everyScanned, std::string& failure) {
    const WalkRules rules{inputs.searchSubFolders(), convert};
    const std::vector<std::string> lines = inputs.sourceFolders();
    int sources = 0;
    for (const std::string& line : lines)
        if (!line.empty()) ++sources;
    const bool multiSource = sources >= 2;

    std::int32_t musicFiles = 0;
    everyScanned = true;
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
        musicFiles =
            walkFolder(inputs, sourceIndex, line, line, rules, files, musicFiles, &scanned, cache, &conversions);
        if (!scanned) {
            everyScanned = false;
            // A path too long for the walk has had its own error line.
            const std::string notFound = "ERROR: Source folder not found: " + line;
            if (listingPattern(line)) logProgress(false, "   %s", notFound.c_str());
            if (failure.empty())
                failure = listingPattern(line) ? notFound : "ERROR: Path too long, folder not scanned: " + line;
        }
    }
    return musicFiles;
}

}  // namespace

void setFoldersLookedAtAhead(bool on) { foldersLookedAtAhead = on; }

std::int32_t scanFolder(const RunInputs& inputs, std::int16_t sourceIndex, const std::string& folderPath,
                        const std::string& sourcePath, bool recurse, const LibraryFiles& files,
                        std::int32_t musicFiles, bool* folderScanned) {
    return walkFolder(inputs, sourceIndex, folderPath, sourcePath, WalkRules{recurse, false}, files, musicFiles,
                      folderScanned, nullptr, nullptr);
}

StepStatus scanSources(const RunInputs& inputs, const std::string& libraryPath, const std::string& playlistIndexPath,
                       const std::string& folderListPath, RunCounts& counts, ScanResults* results,
                       ConversionForecast* forecast) {
    ScanResults ignored;
    ScanResults& found = results ? *results : ignored;
    found = ScanResults{};
    FileStamps* songStamps = results ? &found.songStamps : nullptr;
    std::optional<OpenLibraryFiles> open = openLibraryFiles(playlistIndexPath, folderListPath, found.failure);
    if (!open) return kStepFailure;
    // Asked once: the cache is taken at the start and left at the end.
    std::optional<ScanCacheUse> cache;
    if (inputs.incremental())
        cache.emplace(songStamps);
    else
        dropScanCache();

    // A source that is not there (a disk unplugged, a share not mounted) would
    // take its songs off the player: the run must not go on without it.
    bool everySourceScanned = true;
    const bool convert = inputs.convertOtherAudio();
    ConversionPlan conversions;
    const std::int32_t musicFiles =
        scanEverySource(inputs, open->files(), cache ? &*cache : nullptr, convert, conversions, everySourceScanned,
                        found.failure);
    std::vector<std::string> library = std::move(open->libraryRecords);
    // The tree and the pages are made from these files: one not written
    // whole stops the run before the drive is changed.
    const bool listsWritten = closeLibraryFiles(*open, playlistIndexPath, folderListPath, found.failure);
    open.reset();
    if (!listsWritten) {
        ++counts.driveOrSettingsErrors;
        return kStepFailure;
    }
    ConvertedMp3s inLibrary;
    if (convert)
        counts.songsNotWritten += convertPendingSongs(conversions, library, everySourceScanned, inputs.conversionKbps(),
                                                      cache ? &*cache : nullptr, inLibrary, counts, forecast);
    // The tree and the pages are made from this file: without it whole, the
    // player would get a library with songs missing.
    const bool libraryWritten = writeLibraryFile(libraryPath, library);
    if (!libraryWritten) {
        const std::string line = libraryFileNotWritten(libraryPath);
        if (found.failure.empty()) found.failure = line;
        ++counts.driveOrSettingsErrors;
        inLibrary.clear();
    }
    found.converted = std::move(inLibrary);
    logProgress(false, "   Found Total of %ld music files", static_cast<long>(musicFiles));
    if (conversions.notCopiedAudio > 0)
        logProgress(false,
                    "   Not copied: %ld audio files that are not MP3 (check 'Convert other audio files to MP3' to "
                    "copy them)",
                    static_cast<long>(conversions.notCopiedAudio));
    found.musicFiles = musicFiles;
    // The files past the library's limit were counted but not read: they are
    // songs the player does not get, and the run's last line must say so.
    if (musicFiles > kMaxRecords && !inputs.fillDrive())
        counts.songsNotWritten += static_cast<int>(musicFiles - kMaxRecords);

    if (cache && !cache->leave(everySourceScanned && !abortRequested)) ++counts.driveOrSettingsErrors;
    return everySourceScanned && libraryWritten ? kStepSuccess : kStepFailure;
}
