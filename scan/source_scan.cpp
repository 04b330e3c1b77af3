#include "scan/source_scan.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/file_handle.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "base/text_lines.h"
#include "platform/platform.h"
#include "formats/library_format.h"
#include "formats/scan_cache.h"
#include "scan/playlist_reader.h"
#include "scan/scan_cache_file.h"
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

// What the look at one listed entry found: a song's or a playlist's kind and
// stamp, a sub-folder's identity.
struct EntryLook {
    bool looked = false;
    platform::PathKind kind = platform::PathKind::Missing;
    platform::FileStamp stamp;
    std::optional<platform::FolderIdentity> identity;
};

// What the look-ahead found of one folder, as the walk would find it itself.
struct FolderLooks {
    std::string path;
    bool listed = false;
    std::vector<platform::DirEntry> entries;
    std::vector<EntryLook> looks;                       // one for each entry
    std::optional<platform::FolderIdentity> identity;   // as the walk into it knew or asked it
};

bool isSongName(const std::string& textName, std::size_t dot) {
    return dot != std::string::npos && extensionIs(textName, dot, ".mp3");
}
bool isPlaylistName(const std::string& textName, std::size_t dot) {
    return dot != std::string::npos && extensionIs(textName, dot, ".m3u");
}

// Whether a path lies below a folder, as joinName makes paths.
bool isBelow(const std::string& path, const std::string& folder) {
    const std::string prefix = joinName(folder, "");
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

// A walk spends most of its time apart from its system calls (the progress
// lines, the records, the cache): a second thread walks the same folders in
// the same order ahead of it and makes only the calls (the listing, the look
// at each song, playlist and sub-folder), so that the walk finds them made.
// The walk's own rules stay with the walk: it takes a folder's looks only
// when they are its next folder's, and makes any call it does not find made.
// Each look is taken before the walk comes to the file, so a song's stamp is
// still taken before its read.
class FolderLookAhead {
public:
    FolderLookAhead(const std::string& folderPath, bool recurse) : recurse_(recurse) {
        try {
            thread_ = std::thread([this, folderPath] {
                std::vector<platform::FolderIdentity> openFolders;
                lookAt(folderPath, std::nullopt, openFolders);
                const std::lock_guard<std::mutex> lock(mutex_);
                finished_ = true;
                changed_.notify_all();
            });
        } catch (const std::system_error&) {
            finished_ = true;   // the walk makes every call itself
        }
    }
    ~FolderLookAhead() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }
    FolderLookAhead(const FolderLookAhead&) = delete;
    FolderLookAhead& operator=(const FolderLookAhead&) = delete;

    // The looks at a folder when it is the look-ahead's next one; waits while
    // the look-ahead has not yet come to a next folder.
    std::optional<FolderLooks> take(const std::string& folderPath) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            while (!ready_.empty() && !passedOver_.empty() && isBelow(ready_.front().path, passedOver_)) {
                ready_.pop_front();
                changed_.notify_all();
            }
            if (!ready_.empty() || finished_) break;
            changed_.wait(lock);
        }
        if (ready_.empty() || ready_.front().path != folderPath) return std::nullopt;
        std::optional<FolderLooks> looks(std::move(ready_.front()));
        ready_.pop_front();
        changed_.notify_all();
        return looks;
    }

    // The walk looked at a folder itself: what the look-ahead found below it is not the walk's.
    void passOver(const std::string& folderPath) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (passedOver_.empty() || !isBelow(folderPath, passedOver_)) passedOver_ = folderPath;
    }

private:
    // A few hundred folders' entries: the walk is never far behind.
    static constexpr std::size_t kFoldersAhead = 256;

    // False when the walk has ended.
    bool offer(FolderLooks looks) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || ready_.size() < kFoldersAhead; });
        if (stopping_) return false;
        ready_.push_back(std::move(looks));
        changed_.notify_all();
        return true;
    }

    bool stopping() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    }

    // The calls scanTree makes of one folder and, below it, of the sub-folders it walks.
    void lookAt(const std::string& folderPath, const std::optional<platform::FolderIdentity>& knownIdentity,
                std::vector<platform::FolderIdentity>& openFolders) {
        const std::string pattern = joinName(folderPath, "*.*");
        if (!fitsPathBuffer(pattern)) return;
        FolderLooks looks;
        looks.path = folderPath;
        looks.listed = platform::listFolder(pattern, looks.entries);
        std::vector<std::pair<std::string, std::optional<platform::FolderIdentity>>> subFolders;
        if (looks.listed) {
            looks.identity = knownIdentity;
            platform::FolderIdentity asked;
            if (!looks.identity && platform::folderIdentity(folderPath, asked)) looks.identity = asked;
            looks.looks.resize(looks.entries.size());
            for (std::size_t i = 0; i < looks.entries.size(); ++i) {
                const platform::DirEntry& entry = looks.entries[i];
                if (entry.name == "." || entry.name == "..") continue;
                const std::string& textName = entry.textName();
                const std::size_t dot = textName.rfind('.');
                if (entry.isFolder ? !recurse_ : !(isSongName(textName, dot) || isPlaylistName(textName, dot)))
                    continue;
                if (!platform::nameFitsLibrary(entry.name)) continue;
                std::string path = joinName(folderPath, entry.name);
                if (!fitsPathBuffer(path)) continue;
                EntryLook& look = looks.looks[i];
                look.looked = true;
                if (entry.isFolder) {
                    platform::FolderIdentity found;
                    if (platform::folderIdentity(path, found)) look.identity = found;
                    const bool loops = look.identity && std::find(openFolders.begin(), openFolders.end(),
                                                                  *look.identity) != openFolders.end();
                    if (!loops) subFolders.emplace_back(std::move(path), look.identity);
                } else {
                    look.kind = platform::pathKindAndStamp(path, look.stamp);
                }
                if (stopping()) return;
            }
        }
        const bool listed = looks.listed;
        const std::optional<platform::FolderIdentity> identity = looks.identity;
        if (!offer(std::move(looks)) || !listed) return;
        if (identity) openFolders.push_back(*identity);
        for (const auto& [path, subIdentity] : subFolders) {
            lookAt(path, subIdentity, openFolders);
            if (stopping()) return;
        }
        if (identity) openFolders.pop_back();
    }

    const bool recurse_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FolderLooks> ready_;
    std::string passedOver_;   // the walk's own below here
    bool stopping_ = false;
    bool finished_ = false;
    std::thread thread_;       // last: it starts once the rest is made
};

// The look-ahead's looks at a folder the walk has come to, when it still is
// the folder they were taken of: a folder removed or replaced as its listing
// is announced is looked at again.
std::optional<FolderLooks> lookedAhead(FolderLookAhead* lookAhead, const std::string& folderPath) {
    if (!lookAhead) return std::nullopt;
    std::optional<FolderLooks> looks = lookAhead->take(folderPath);
    platform::FolderIdentity now;
    if (!looks || !looks->listed || !looks->identity || !platform::folderIdentity(folderPath, now) ||
        !(now == *looks->identity)) {
        lookAhead->passOver(folderPath);
        return std::nullopt;
    }
    return looks;
}

// Only a regular file can be a song or a playlist: a FIFO would hang the
// scan, a device such as /dev/zero never ends. A path that has gone missing
// is left to the readers, which report what they cannot open. The same look
// gives a regular file's stamp, so that a song is looked at once.
// lookedAhead, when given, is that look made ahead of the walk.
bool isSongOrPlaylistFile(const std::string& path, std::optional<platform::FileStamp>& stamp,
                          const EntryLook* lookedAhead) {
    platform::FileStamp found;
    platform::PathKind kind;
    if (lookedAhead) {
        kind = lookedAhead->kind;
        found = lookedAhead->stamp;
    } else {
        kind = platform::pathKindAndStamp(path, found);
    }
    if (kind == platform::PathKind::RegularFile) stamp = found;
    return kind == platform::PathKind::RegularFile || kind == platform::PathKind::Missing;
}

void writeText(std::FILE* file, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file);
}

// A read the last scan left, and what this scan has made of it.
struct PreviousRead {
    decltype(ScanCache::reads)::iterator entry;   // in CacheUse::previous
    bool met = false;    // this scan came to the song, read or not
    bool kept = false;   // and took the read as it stands
};

// What an incremental scan carries from song to song: the reads the last scan
// left, found by name, and those this one made. The next cache is the last
// one less the reads of songs met and not kept, with the new reads, so that
// when no read changed the file on disk is already the next cache.
struct CacheUse {
    ScanCache previous;   // as the file holds it, until the scan's end
    bool previousIsOnDisk = false;
    std::unordered_map<std::string_view, PreviousRead> byName;   // views of previous's names
    decltype(ScanCache::reads) made;   // reads this scan made, by name
    std::size_t metCount = 0;    // previous reads whose songs were met
    std::size_t keptCount = 0;   // those of them kept
    FileStamps* stamps = nullptr;   // the caller's, when it wants them

    void takePrevious(ScanCacheLoad load) {
        previousIsOnDisk = load == ScanCacheLoad::Loaded;
        byName.reserve(previous.reads.size());
        for (auto entry = previous.reads.begin(); entry != previous.reads.end(); ++entry)
            byName.emplace(entry->first, PreviousRead{entry});
    }

    // The last scan's read of a song this scan has come to, if there is one.
    PreviousRead* meet(std::string_view name) {
        const auto found = byName.find(name);
        if (found == byName.end()) return nullptr;
        if (!found->second.met) ++metCount;
        found->second.met = true;
        return &found->second;
    }

    void keep(PreviousRead& read, std::string_view name) {
        if (!read.kept) ++keptCount;
        read.kept = true;
        // A song met twice (two source lines naming one folder) keeps what it was given last.
        if (!made.empty())
            if (const auto earlier = made.find(name); earlier != made.end()) made.erase(earlier);
    }

    bool nextIsPrevious(bool cameToEverySong) const {
        return previousIsOnDisk && made.empty() && keptCount == metCount &&
               (!cameToEverySong || metCount == byName.size());
    }

    // Turns previous into the next cache.
    void makeNext(bool cameToEverySong) {
        for (auto& [name, read] : byName)
            if (!read.kept && (read.met || cameToEverySong)) previous.reads.erase(read.entry);
        byName.clear();   // its names may view entries just erased
        // A new read replaces a kept one of the same name; the smaller map goes into the larger.
        if (made.size() <= previous.reads.size()) {
            for (auto& [name, read] : made) previous.reads.insert_or_assign(name, std::move(read));
        } else {
            made.merge(previous.reads);   // leaves made's own read where both have one
            previous.reads.swap(made);
        }
        made.clear();
    }
};

// A song's name in the cache: its path, and the name it shows where the path
// does not carry that (a long name opened by its short one). A rename keeps a
// file's size and time, and may keep its short name, but changes its title.
// joined holds the name when it is not the path.
std::string_view cacheKey(const std::string& filePath, const std::string& textName, std::string& joined) {
    const bool pathEndsInName = filePath.size() > textName.size() &&
                                filePath.compare(filePath.size() - textName.size(), textName.size(), textName) == 0 &&
                                filePath[filePath.size() - textName.size() - 1] == platform::kPathSeparator;
    if (pathEndsInName) return filePath;
    joined = filePath + '\n' + textName;
    return joined;
}

// The reading a cached read stands for, under this scan's record number.
TrackReading readingOf(const CachedRead& kept, const std::string& filePath, std::int16_t recordNumber) {
    TrackReading reading;
    reading.accepted = kept.accepted;
    reading.record = cachedRecord(kept, filePath, recordNumber);
    reading.progressLines = kept.progressLines;
    return reading;
}

CachedRead cachedReadOf(TrackReading reading, const platform::FileStamp& stamp, const TrackOptions& options) {
    CachedRead read;
    read.size = stamp.size;
    read.modified = stamp.modified;
    read.stripTrackNumbers = options.stripTrackNumbers;
    read.stripArtistNames = options.stripArtistNames;
    read.accepted = reading.accepted;
    read.record = std::move(reading.record);
    read.record.path.clear();   // the key holds it
    read.progressLines = std::move(reading.progressLines);
    return read;
}

// The record of one song and its path line, as the tag reader leaves them.
void writeSong(const TrackReading& reading, const std::string& filePath, const LibraryFiles& files) {
    if (!stepFailed(writeTrackReading(reading, files.library))) writeText(files.library, recordPathLine(filePath));
}

// One song of an incremental scan: taken from the last scan's reads when its
// file and the strip options are unchanged, else read; kept for the next.
// stamp is none when the file could not be looked at.
void scanCachedSong(const std::string& filePath, const std::string& textName,
                    const std::optional<platform::FileStamp>& stamp, const LibraryFiles& files, const TrackOptions& options, std::int16_t recordNumber,
                    CacheUse& cache) {
    std::string joined;
    const std::string_view name = cacheKey(filePath, textName, joined);
    PreviousRead* previous = cache.meet(name);
    // A verbose read's lines describe the file itself: only reading it gives
    // them. The stamp is taken before the read, so that a change made while
    // the file is read shows as a new time at the next scan.
    if (options.verbose || !stamp) {
        if (const std::optional<TrackReading> reading = readTrackFile(filePath, textName, recordNumber, options))
            writeSong(*reading, filePath, files);
        return;
    }
    if (cache.stamps) cache.stamps->insert_or_assign(filePath, *stamp);
    if (previous && readStandsFor(previous->entry->second, stamp->size, stamp->modified, options.stripTrackNumbers,
                                  options.stripArtistNames)) {
        writeSong(readingOf(previous->entry->second, filePath, recordNumber), filePath, files);
        cache.keep(*previous, name);
        return;
    }
    std::optional<TrackReading> reading = readTrackFile(filePath, textName, recordNumber, options);
    // A file that could not be read has had its error line, and is read again next time.
    if (!reading) return;
    writeSong(*reading, filePath, files);
    cache.made.insert_or_assign(std::string(name), cachedReadOf(std::move(*reading), *stamp, options));
}

std::int32_t scanMusicFile(const std::string& filePath, const std::string& textName,
                           const std::optional<platform::FileStamp>& stamp, const LibraryFiles& files,
                           const TrackOptions& options, std::int32_t musicFiles, CacheUse* cache) {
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
    if (cache)
        scanCachedSong(filePath, textName, stamp, files, options, recordNumber, *cache);
    else if (const std::optional<TrackReading> reading = readTrackFile(filePath, textName, recordNumber, options))
        writeSong(*reading, filePath, files);
    return musicFiles + 1;
}

// Whether a folder is one of those on the path being walked: a link back to
// one of them would have the walk go round until the system's link limit.
// identity receives the folder's, when it has one, for the walk into it.
// lookedAhead, when given, is the look at the folder made ahead of the walk.
bool isOpenFolder(const std::string& path, const std::vector<platform::FolderIdentity>& openFolders,
                  std::optional<platform::FolderIdentity>& identity, const EntryLook* lookedAhead) {
    platform::FolderIdentity found;
    if (lookedAhead) {
        if (!lookedAhead->identity) return false;
        found = *lookedAhead->identity;
    } else if (!platform::folderIdentity(path, found)) {
        return false;
    }
    identity = found;
    return std::find(openFolders.begin(), openFolders.end(), found) != openFolders.end();
}

// What one walk below one source folder carries from folder to folder.
struct Walk {
    const RunInputs& inputs;
    std::int16_t sourceIndex;
    const std::string& sourcePath;
    bool recurse;
    const LibraryFiles& files;
    CacheUse* cache;                                     // none when every song is read
    std::vector<platform::FolderIdentity> openFolders;   // from the source down to the folder's parent
    FolderLookAhead* lookAhead;                          // none when the walk makes every call itself
};

// One folder of a walk. folderText is the folder's path below the source as
// it becomes text: its names as the listing gives them for text, which on
// Windows are not always the names its path holds. knownIdentity is the
// folder's identity when the walk has just asked for it.
std::int32_t scanTree(Walk& walk, const std::string& folderPath, const std::string& folderText,
                      std::int32_t musicFiles, bool subFolder, bool* folderScanned,
                      const std::optional<platform::FolderIdentity>& knownIdentity = std::nullopt) {
    if (folderScanned) *folderScanned = false;
    // Asked afresh for every folder: a change during a scan counts from the next folder on.
    const TrackOptions options{walk.inputs.stripTrackNumbers(), walk.inputs.stripArtistNames(),
                               walk.inputs.verboseLog()};
    const LibraryFiles& files = walk.files;

    const std::string pattern = joinName(folderPath, "*.*");
    if (!fitsPathBuffer(pattern)) {
        logProgress(false, "   ERROR: Path too long, folder not scanned: %s", printable(folderPath).c_str());
        return musicFiles;
    }
    logProgress(false, "   Scanning %s", pattern.c_str());
    std::optional<FolderLooks> ahead = lookedAhead(walk.lookAhead, folderPath);
    std::vector<platform::DirEntry> entries;
    if (ahead) {
        entries = std::move(ahead->entries);
    } else if (!platform::listFolder(pattern, entries)) {
        if (subFolder) logProgress(false, "   ERROR: Cannot read folder: %s", printable(folderPath).c_str());
        return musicFiles;
    }
    if (folderScanned) *folderScanned = true;
    std::optional<platform::FolderIdentity> identity = ahead ? ahead->identity : knownIdentity;
    platform::FolderIdentity asked;
    if (!identity && platform::folderIdentity(folderPath, asked)) identity = asked;
    if (identity) walk.openFolders.push_back(*identity);

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const platform::DirEntry& entry = entries[i];
        const EntryLook* look = ahead && ahead->looks[i].looked ? &ahead->looks[i] : nullptr;
        if (entry.name == "." || entry.name == "..") continue;
        // The long name holds the extension: a short name cuts ".mp3x" to ".MP3".
        const std::string& textName = entry.textName();
        const std::size_t dot = textName.rfind('.');
        const bool isMusic = !entry.isFolder && isSongName(textName, dot);
        const bool isPlaylist = !entry.isFolder && isPlaylistName(textName, dot);
        if (entry.isFolder ? walk.recurse : (isMusic || isPlaylist)) {
            const std::string path = joinName(folderPath, entry.name);
            std::optional<platform::FolderIdentity> folderIdentity;
            std::optional<platform::FileStamp> stamp;
            if (!platform::nameFitsLibrary(entry.name)) {
                logProgress(false, "      ERROR: Name cannot be kept in the library files, skipped: %s",
                            printable(path).c_str());
            } else if (!fitsPathBuffer(path)) {
                logProgress(false, "      ERROR: Path too long, skipped: %s", printable(path).c_str());
            } else if (entry.isFolder && isOpenFolder(path, walk.openFolders, folderIdentity, look)) {
                logProgress(false, "   ERROR: Folder loop, not scanned: %s", printable(path).c_str());
            } else if (!entry.isFolder && !isSongOrPlaylistFile(path, stamp, look)) {
                logProgress(false, "      ERROR: Not a regular file, skipped: %s", printable(path).c_str());
            } else if (entry.isFolder) {
                const long lineStart = std::ftell(files.folderList);
                std::string relativeText = folderText;
                if (!relativeText.empty()) relativeText.push_back(platform::kPathSeparator);
                relativeText += textName;
                writeText(files.folderList, subFolderLine(walk.sourceIndex, displayPath(relativeText), path));
                const std::int32_t after = scanTree(walk, path, relativeText, musicFiles, true, nullptr, folderIdentity);
                // No music anywhere below: the next line overwrites this folder's lines.
                if (after == musicFiles) std::fseek(files.folderList, lineStart, SEEK_SET);
                musicFiles = after;
            } else if (isMusic) {
                musicFiles = scanMusicFile(path, textName, stamp, files, options, musicFiles, walk.cache);
            } else {
                logProgress(false, "      Got Playlist: %s", path.c_str());
                readPlaylist(path, textName, files.playlistIndex);
            }
        }
        if (abortRequested) break;
    }
    if (identity) walk.openFolders.pop_back();
    return musicFiles;
}

std::int32_t walkFolder(const RunInputs& inputs, std::int16_t sourceIndex, const std::string& folderPath,
                        const std::string& sourcePath, bool recurse, const LibraryFiles& files,
                        std::int32_t musicFiles, bool* folderScanned, CacheUse* cache) {
    const std::size_t sourceLength = sourcePath.size() + (endsWithSeparator(sourcePath) ? 0 : 1);
    const std::string folderText = folderPath.size() > sourceLength ? folderPath.substr(sourceLength) : std::string();
    std::optional<FolderLookAhead> lookAhead;
    if (foldersLookedAtAhead) lookAhead.emplace(folderPath, recurse);
    Walk walk{inputs, sourceIndex, sourcePath, recurse, files, cache, {}, lookAhead ? &*lookAhead : nullptr};
    return scanTree(walk, folderPath, folderText, musicFiles, folderPath != sourcePath, folderScanned);
}

// The reads an incremental scan leaves for the next one. A scan that did not
// come to every song (an Abort, a source not there) keeps the last scan's
// reads of the songs it did not come to: they are still true of their files,
// and a source that is back next time is not read again in full. A cache the
// scan found as it leaves it is not written again.
void keepScanCache(CacheUse& cache, bool cameToEverySong) {
    if (cache.nextIsPrevious(cameToEverySong)) return;
    cache.makeNext(cameToEverySong);
    if (!saveScanCache(settingsFile(kScanCacheFileName), settingsFile(kScanCacheTempName), cache.previous))
        logProgress(false, "   ERROR: Cannot write the scan cache: %s", settingsFile(kScanCacheFileName).c_str());
}

}  // namespace

void setFoldersLookedAtAhead(bool on) { foldersLookedAtAhead = on; }

std::int32_t scanFolder(const RunInputs& inputs, std::int16_t sourceIndex, const std::string& folderPath,
                        const std::string& sourcePath, bool recurse, const LibraryFiles& files,
                        std::int32_t musicFiles, bool* folderScanned) {
    return walkFolder(inputs, sourceIndex, folderPath, sourcePath, recurse, files, musicFiles, folderScanned, nullptr);
}

StepStatus scanSources(const RunInputs& inputs, const std::string& libraryPath, const std::string& playlistIndexPath,
                       const std::string& folderListPath, std::int32_t* musicFilesFound, FileStamps* songStamps) {
    const bool recurse = inputs.searchSubFolders();

    std::unique_ptr<std::FILE, FileCloser> library(std::fopen(libraryPath.c_str(), "wb"));
    if (!library) return kStepFailure;
    std::unique_ptr<std::FILE, FileCloser> playlistIndex(std::fopen(playlistIndexPath.c_str(), "wb"));
    if (!playlistIndex) return kStepFailure;
    std::unique_ptr<std::FILE, FileCloser> folderList(std::fopen(folderListPath.c_str(), "wb"));
    if (!folderList) return kStepFailure;
    const LibraryFiles files{library.get(), playlistIndex.get(), folderList.get()};
    // The library file takes a few hundred bytes a song: in the system's
    // default pieces of a block that is a write call every dozen songs.
    for (std::FILE* file : {files.library, files.playlistIndex, files.folderList})
        std::setvbuf(file, nullptr, _IOFBF, kLibraryFileBuffer);

    // Asked once: the cache is taken at the start and left at the end.
    std::optional<CacheUse> cache;
    if (inputs.incremental()) {
        cache.emplace();
        // A missing cache (the first incremental scan) is no news; a damaged
        // one is worth a line, since the scan takes longer than the user expects.
        const ScanCacheLoad load = loadScanCache(settingsFile(kScanCacheFileName), cache->previous);
        if (load == ScanCacheLoad::Unusable) logProgress(false, "   Scan cache not usable; every song is read");
        cache->takePrevious(load);
        cache->stamps = songStamps;
    } else {
        // This scan reads every song; a cache left from before could hold a
        // read it has just seen contradicted by a file rewritten with its
        // size and time kept, and would bring that back next time.
        removeScanCache(settingsFile(kScanCacheFileName));
    }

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
        musicFiles = walkFolder(inputs, sourceIndex, line, line, recurse, files, musicFiles, &scanned,
                                cache ? &*cache : nullptr);
        if (!scanned) {
            everySourceScanned = false;
            // A path too long for the walk has had its own error line.
            if (fitsPathBuffer(joinName(line, "*.*")))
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
    if (cache) keepScanCache(*cache, everySourceScanned && !abortRequested);
    return everySourceScanned ? kStepSuccess : kStepFailure;
}
