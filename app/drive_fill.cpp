#include "app/drive_fill.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "app/tree_reuse.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "base/text_file.h"
#include "device/drive_room.h"
#include "device/fill_plan.h"
#include "device/page_writer.h"
#include "device/song_copy.h"
#include "formats/drive_manifest.h"
#include "formats/library_format.h"
#include "menu/song_priority.h"
#include "menu/tree_builder.h"
#include "platform/platform.h"

namespace {

constexpr unsigned long long kMegabyte = 1024ull * 1024;

// Every folder a path lies below, each ending in its separator.
void addFoldersOf(std::string_view path, std::unordered_set<std::string_view>& folders) {
    for (std::size_t at = path.find(platform::kPathSeparator); at != std::string_view::npos;
         at = path.find(platform::kPathSeparator, at + 1))
        folders.insert(path.substr(0, at + 1));
}

// The library files of the songs taken: their records in the walk's order,
// each numbered by the songs the walk met before it less those left off, and
// the folder lines but those of sub-folders whose songs are all left off.
// Songs the record numbers cannot reach are not written (notWritten).
// numbers, when given, receives each song's record number (-1: not written).
// folderList is the folder list as the scan wrote it.
bool writeTakenLibrary(const FillFiles& files, const std::vector<LibrarySong>& songs, const std::vector<bool>& taken,
                       const std::string& folderList, const std::vector<std::string>& sources, int& notWritten,
                       std::vector<std::int32_t>* numbers = nullptr) {
    if (numbers) numbers->assign(songs.size(), -1);
    std::vector<std::string> library;
    std::unordered_set<std::string_view> allFolders, takenFolders;
    std::int32_t leftOffBefore = 0;
    for (std::size_t k = 0; k < songs.size(); ++k) {
        addFoldersOf(songs[k].path, allFolders);
        if (!taken[k]) {
            ++leftOffBefore;
            continue;
        }
        const std::int32_t recordNumber = songs[k].walkNumber - leftOffBefore;
        if (recordNumber >= kMaxRecords) {
            ++notWritten;
            continue;
        }
        addFoldersOf(songs[k].path, takenFolders);
        library.push_back(renumberedRecord(songs[k], recordNumber));
        if (numbers) (*numbers)[k] = recordNumber;
    }
    std::set<std::string> sourceFolders;
    for (const std::string& source : sources) {
        if (source.empty()) continue;
        sourceFolders.insert(source.back() == platform::kPathSeparator ? source : source + platform::kPathSeparator);
    }
    std::string keptLines;
    for (std::size_t start = 0; start < folderList.size();) {
        std::size_t end = folderList.find('\n', start);
        end = end == std::string::npos ? folderList.size() : end + 1;
        const std::string_view line = std::string_view(folderList).substr(start, end - start);
        start = end;
        // The folder as the folder menus read the line; one that holds no
        // song of the library is none of the fill's business.
        const std::optional<FolderLine> folder = parseFolderLine(withoutLineEnd(line));
        const bool ofSongs = folder && folder->hasFullPath && allFolders.count(folder->fullPath);
        // A source's own line stands whatever it holds, as the scan writes it.
        if (ofSongs && !takenFolders.count(folder->fullPath) && !sourceFolders.count(std::string(folder->fullPath)))
            continue;
        keptLines += line;
    }
    return writeLibraryFile(files.libraryPath, library) && platform::overwriteFile(files.folderListPath, keptLines);
}

// The tree of the library files as they stand, built unshown; its lines and
// what it could not write are kept for the run, whose tree it is unless the
// files change again.
bool buildUnshown(const RunInputs& inputs, const FillFiles& files, DriveFill& fill) {
    forgetBuiltTree();
    RunCounts buildCounts;
    TreeBuildOutcome build;
    const ProgressRecording recording;
    {
        const ProgressSilence silence;
        if (stepFailed(buildMenuTree(inputs, files.libraryPath, files.playlistIndexPath, files.folderListPath,
                                     files.treePath, buildCounts, &build)))
            return false;
    }
    fill.buildLines = recording.lines;
    fill.buildCounts = buildCounts;
    fill.buildTroubled = build.troubleBeyondLimits;
    return true;
}

// The room of the songs and the pages of the library files as they stand:
// the tree is the last run's when that run copied only changes and nothing it
// was made from changed, or else built here, unshown. No figures when the
// system cannot tell the drive's room or the tree could not be built.
std::optional<RoomFigures> measuredRoom(const RunInputs& inputs, const FillFiles& files,
                                        const std::vector<std::string>& titleLines, DriveFill& fill) {
    const auto room = [&] { return roomOnDrive(files.pageFolder, files.contentFolder, titleLines, files.converted, files.treePath); };
    if (inputs.incremental()) {
        // As the tree step asks: the pages hold the device paths of songs on the drive.
        const std::optional<Sha256Digest> madeFrom = treeInputsDigest(
            inputs, files.libraryPath, files.playlistIndexPath, files.folderListPath, files.pageFolder, files.converted);
        if (madeFrom && reusableTree(*madeFrom)) return room();
    }
    if (!buildUnshown(inputs, files, fill)) return std::nullopt;
    return room();
}

}  // namespace

StepStatus fillDrive(const RunInputs& inputs, const FillFiles& files, DriveFill& fill, RunCounts& counts) {
    fill = DriveFill{};
    const std::optional<std::string> libraryText = readWholeFile(files.libraryPath);
    const std::optional<std::string> playlistIndex = readWholeFile(files.playlistIndexPath);
    const std::optional<std::string> folderList = readWholeFile(files.folderListPath);
    if (!libraryText || !folderList) {
        logProgress(false, "   ERROR: Cannot read the library files: %s", files.libraryPath.c_str());
        return kStepFailure;
    }
    const std::vector<LibrarySong> songs = librarySongs(*libraryText);
    std::vector<std::string> titleLines;
    std::vector<std::string_view> paths;
    titleLines.reserve(songs.size());
    paths.reserve(songs.size());
    for (const LibrarySong& song : songs) {
        titleLines.emplace_back(song.titleLine);
        paths.push_back(song.path);
    }
    const std::vector<std::size_t> order = songPriority(paths, playlistIndex ? *playlistIndex : std::string());
    const std::vector<std::string> sources = inputs.sourceFolders();

    // Past the record numbers, the room is measured with the songs that could be taken at most.
    std::vector<bool> candidates(songs.size(), true);
    std::vector<std::int32_t> candidateNumbers(songs.size());   // the record numbers the tree gives them
    for (std::size_t k = 0; k < songs.size(); ++k) candidateNumbers[k] = songs[k].walkNumber;
    if (songs.size() > static_cast<std::size_t>(kMaxRecords)) {
        for (std::size_t k = kMaxRecords; k < order.size(); ++k) candidates[order[k]] = false;
        int notWritten = 0;
        if (!writeTakenLibrary(files, songs, candidates, *folderList, sources, notWritten, &candidateNumbers)) {
            logProgress(false, "   ERROR: Cannot write the library files: %s", files.libraryPath.c_str());
            return kStepFailure;
        }
    }
    std::vector<std::string> candidateLines;
    for (std::size_t k = 0; k < songs.size(); ++k)
        if (candidates[k]) candidateLines.push_back(titleLines[k]);
    const std::optional<RoomFigures> room = measuredRoom(inputs, files, candidateLines, fill);
    if (abortRequested) return kStepSuccess;
    const bool everySong = songs.size() <= static_cast<std::size_t>(kMaxRecords);
    // The run without the option: it fits, or its own check tells why not.
    if (everySong && (!room || room->needed <= room->available)) return kStepSuccess;

    FillRoom shared{std::numeric_limits<unsigned long long>::max(), 0, 0};
    std::vector<unsigned long long> songBytes(songs.size(), 0);   // in the walk's order
    MenuPages pages;
    if (room) {
        // The manifest a run that copies only changes keeps is written anew
        // (or removed by a full run): the choice must not hang on its room.
        unsigned long long manifestBytes = 0;
        platform::fileSize(joinName(files.contentFolder, kManifestFileName), manifestBytes);
        shared = FillRoom{room->available + roomOnDisk(manifestBytes, room->clusterBytes), room->driveBytes,
                          pageRoomOnDisk(room->clusterBytes)};
        // The menus of the songs as the tree of the candidates has them, by
        // the songs' places in the order.
        std::vector<std::size_t> placeInOrder(songs.size());
        for (std::size_t k = 0; k < order.size(); ++k) placeInOrder[order[k]] = k;
        std::vector<std::int32_t> songOfNumber(0x10000, -1);
        for (std::size_t k = 0; k < songs.size(); ++k)
            if (candidates[k] && candidateNumbers[k] >= 0)
                songOfNumber[static_cast<std::uint16_t>(candidateNumbers[k] & 0xFFFF)] = static_cast<std::int32_t>(k);
        const std::optional<std::string> tree = readWholeFile(files.treePath);
        std::optional<MenuPages> model =
            tree ? menuPagesOfTree(*tree, [&](std::int16_t recordNumber) -> std::optional<std::size_t> {
                       const std::int32_t song = songOfNumber[static_cast<std::uint16_t>(recordNumber)];
                       if (song < 0) return std::nullopt;
                       return placeInOrder[static_cast<std::size_t>(song)];
                   })
                 : std::nullopt;
        if (!model) {
            logProgress(false, "   ERROR: Cannot read the menu tree: %s", files.treePath.c_str());
            return kStepFailure;
        }
        pages = std::move(*model);
        for (const SongOffDrive& song : songsOffDrive(files.contentFolder, titleLines, files.converted)) {
            std::optional<unsigned long long> size = song.listedBytes;
            unsigned long long lying = 0;
            if (!size && platform::fileSize(std::string(song.copyFrom), lying)) size = lying;
            songBytes[song.position] = roomOnDisk(size.value_or(0), room->clusterBytes);
        }
    }
    std::vector<unsigned long long> bytesInOrder;
    bytesInOrder.reserve(order.size());
    for (const std::size_t place : order) bytesInOrder.push_back(songBytes[place]);
    // The tree of the songs taken is the run's. Where it has pages the model
    // could not see (a menu a tree of fewer songs keeps, a source's folder,
    // say), the plan is made again with them set aside; should it still not
    // fit, the last songs taken give way.
    const unsigned long long margin = fillMargin(shared.driveBytes);
    const unsigned long long songsRoomLimit = shared.available > margin ? shared.available - margin : 0;
    std::vector<bool> takenInOrder;
    int notWritten = 0;
    constexpr int kMostRounds = 6;
    for (int round = 0;; ++round) {
        if (round < kMostRounds) {
            const FillPlan plan = planFill(bytesInOrder, shared, static_cast<std::size_t>(kMaxRecords), pages);
            takenInOrder = plan.taken;
            fill.plannedPages = plan.pages + shared.unseenPages;
        }
        std::vector<bool> taken(songs.size(), false);
        unsigned long long songsRoom = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (!takenInOrder[k]) continue;
            taken[order[k]] = true;
            songsRoom += bytesInOrder[k];
        }
        notWritten = 0;
        if (!writeTakenLibrary(files, songs, taken, *folderList, sources, notWritten)) {
            logProgress(false, "   ERROR: Cannot write the library files: %s", files.libraryPath.c_str());
            return kStepFailure;
        }
        if (!buildUnshown(inputs, files, fill) || abortRequested) {
            fill.buildLines.reset();   // the run's own build tells why
            break;
        }
        if (!room) break;
        const long treePages = std::max(0L, countMenuPages(files.treePath));
        const unsigned long long needed = songsRoom + static_cast<unsigned long long>(treePages) * shared.pageBytes;
        if (needed <= songsRoomLimit || round == 2 * kMostRounds) break;
        if (round + 1 < kMostRounds) {
            shared.unseenPages = std::max(shared.unseenPages + 1, shared.unseenPages + treePages - fill.plannedPages);
            continue;
        }
        // The last songs taken, until their room covers what is short.
        unsigned long long freed = 0;
        for (std::size_t k = order.size(); k-- > 0 && freed < needed - songsRoomLimit;) {
            if (!takenInOrder[k]) continue;
            takenInOrder[k] = false;
            freed += std::max(bytesInOrder[k], shared.pageBytes / 4);
        }
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (takenInOrder[k]) continue;
        fill.leftOff.emplace_back(songs[order[k]].path);
        fill.bytesLeftOff += bytesInOrder[k];
    }
    fill.leftSongsOff = true;
    counts.songsNotWritten += notWritten;
    counts.songsLeftOff = static_cast<int>(fill.leftOff.size());
    counts.bytesLeftOff = fill.bytesLeftOff;
    return kStepSuccess;
}

void logSongsLeftOff(const DriveFill& fill, bool verbose) {
    if (!fill.leftSongsOff || fill.leftOff.empty()) return;
    logProgress(false, "   Left off for room: %d songs (%lld MB); the first is %s", static_cast<int>(fill.leftOff.size()),
                static_cast<long long>((fill.bytesLeftOff + kMegabyte - 1) / kMegabyte), fill.leftOff.front().c_str());
    if (!verbose) return;
    for (const std::string& path : fill.leftOff) logProgress(false, "      Left off: %s", path.c_str());
}
