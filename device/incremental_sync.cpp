#include "device/incremental_sync.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "base/crash_point.h"
#include "base/file_handle.h"
#include "base/message_pump.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/text_file.h"
#include "base/run_flags.h"
#include "device/drive_room.h"
#include "device/page_writer.h"
#include "device/rename_journal.h"
#include "device/room_change.h"
#include "device/song_copy.h"
#include "formats/drive_layout.h"
#include "platform/platform.h"

namespace {

using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// A page on its way in: written whole under this name, which then changes
// places with the old page's, so that the player never finds half a page.
// Not a name the tree gives a page, so a leftover one is deleted as a page
// the tree lacks.
constexpr std::string_view kPageTemporaryName = "sorvpage.tmp";
// The manifest on its way in; a leftover one is simply written over.
constexpr std::string_view kManifestTemporaryName = "sorvanel.man.new";

// The files of a folder (no sub-folders) with their sizes and times.
std::map<std::string, platform::FileStamp> listFiles(const std::string& folder) {
    std::map<std::string, platform::FileStamp> files;
    std::vector<platform::ListedFile> listed;
    if (!platform::listFilesWithStamps(folder, listed)) return files;
    for (platform::ListedFile& file : listed) files.emplace(std::move(file.name), file.stamp);
    return files;
}

// Writes the bytes to a file created anew; false, and nothing left of the
// file, when that fails.
bool writeNewFile(const std::string& path, std::string_view bytes) {
    crashPoint();
    FileHandle file(platform::openFileForWriting(path, "wb"));
    if (!file) return false;
    const bool written = platform::writeToFile(file.get(), bytes);
    if (!platform::closeFile(file.release()) || !written) {
        platform::removeFile(path);
        return false;
    }
    return true;
}

bool writeManifest(const std::string& contentFolder, const DriveManifest& manifest, RunCounts& counts) {
    // What the manifest vouches for (the songs copied and moved, the manifest's
    // own bytes) reaches the drive before the manifest takes its name, so that
    // a power cut cannot leave it describing files the drive never got. Where
    // the system cannot flush a drive, only a killed run is covered.
    const std::string temporary = joinName(contentFolder, kManifestTemporaryName);
    if (writeNewFile(temporary, formatManifest(manifest))) {
        platform::flushDrive(contentFolder);
        crashPoint();
        if (platform::renameFile(temporary, joinName(contentFolder, kManifestFileName))) return true;
        platform::removeFile(temporary);
    }
    logProgress(false, "   ERROR: Could not write the manifest '%s' (%s)",
                joinName(contentFolder, kManifestFileName).c_str(), platform::lastFileError().c_str());
    ++counts.driveOrSettingsErrors;
    return false;
}

bool removeFile(const std::string& path) {
    crashPoint();
    return platform::removeFile(path) || platform::pathKind(path) == platform::PathKind::Missing;
}

// The manifest the run finds on the drive; none, and a line in the log, when
// it is missing or damaged.
std::optional<DriveManifest> readManifest(const std::string& contentFolder) {
    const std::optional<std::string> file = readWholeFile(joinName(contentFolder, kManifestFileName));
    if (!file) {
        logProgress(false, "   No manifest on the player's drive: every song and menu page is written anew");
        return std::nullopt;
    }
    std::optional<DriveManifest> manifest = parseManifest(*file);
    if (!manifest)
        logProgress(false, "   The manifest on the player's drive is damaged or of another version: "
                           "every song and menu page is written anew");
    return manifest;
}

// The journal a killed run left on the drive; none when there is none, and a
// line in the log when it is damaged.
std::optional<RenameJournal> readJournal(const std::string& contentFolder, bool& onDrive) {
    const std::optional<std::string> file = readWholeFile(joinName(contentFolder, kRenameJournalName));
    onDrive = file.has_value();
    if (!file) return std::nullopt;
    std::optional<RenameJournal> journal = parseRenameJournal(*file);
    if (!journal)
        logProgress(false, "   The rename journal on the player's drive is damaged: the songs it moved are copied again");
    return journal;
}

// The run's songs off the player's drive, by content file name.
std::map<std::string, SongOffDrive> wantedSongs(const std::string& contentFolder,
                                                const std::vector<std::string>& titleLines,
                                                const ConvertedMp3s& converted) {
    // Made in a list and sorted once: the title lines come in title order.
    std::vector<std::pair<std::string, SongOffDrive>> listed;
    for (const SongOffDrive& song : songsOffDrive(contentFolder, titleLines, converted))
        listed.emplace_back(contentFileName(song.recordNumber), song);
    // The first of two lines of one record number is the one kept.
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::map<std::string, SongOffDrive> songs;
    for (auto& [name, song] : listed)
        if (songs.empty() || songs.rbegin()->first != name) songs.emplace_hint(songs.end(), std::move(name), song);
    return songs;
}

// The source each wanted content file is to hold: the song's path with the
// stamp of what it copies, as the scan took it (songStamps, when it did) or
// taken now. For a song converted to MP3 that is the MP3's, which the scan
// read: a source converted anew gives a new file, which is copied again.
WantedContent wantedContent(const std::map<std::string, SongOffDrive>& songs, const FileStamps* songStamps) {
    WantedContent wanted;
    for (const auto& [name, song] : songs) {
        const std::string path(song.path);
        platform::FileStamp stamp;
        // songStamps are the sources' own: a converted song's is its MP3's.
        const auto scanned = songStamps && !song.converted ? songStamps->find(path) : FileStamps::const_iterator{};
        if (song.converted && song.converted->stamp)
            stamp = *song.converted->stamp;
        else if (songStamps && !song.converted && scanned != songStamps->end())
            stamp = scanned->second;
        // A song that cannot be looked at matches no content file; its copy
        // fails and is reported as a full run's would be.
        else if (!platform::fileStamp(std::string(song.copyFrom), stamp))
            stamp = platform::FileStamp{-1, -1};
        wanted.emplace_hint(wanted.end(), name, SourceKey{path, stamp});
    }
    return wanted;
}

// The first pass: every page's size and digest, nothing written.
class RecordingSink final : public PageSink {
public:
    bool begin(const std::string&) override { return true; }
    void finish(const std::string& pageName, std::string_view pageBytes) override {
        records[pageName] = pageRecordOf(pageBytes);
        if (++made % 64 == 0) pumpMessages(0);
    }
    std::map<std::string, PageRecord> records;
    long made = 0;
};

std::map<std::string, PageRecord> madePageRecords(const std::string& pageFolder, const std::string& treePath,
                                                  const ConvertedMp3s& converted,
                                                  std::vector<std::string>& entryLimitLines) {
    RecordingSink pages;
    entryLimitLines = makeMenuPages(pageFolder, treePath, converted, pages, false);
    return std::move(pages.records);
}

// The second pass: the pages the plan writes. Each is written whole into the
// temporary, which then takes the page's name in one step. Where the drive
// can exchange two names, the old page goes under the temporary's name and
// the next page is written over its blocks: there may be as many changed
// pages as songs, and freeing a page's blocks and taking new ones can cost
// many times the writing (on ext4 mounted with discard, 22000 pages took
// 4.2 s renamed over the old ones, 0.5 s exchanged). Elsewhere the temporary
// is renamed over the old page and the next page starts a new file.
//
// Blocks written over reach the disk in no order that the file system keeps
// with its names: after a power cut a name may show the bytes of any page of
// the old or the new tree. So before the first old page is written over, the
// clearing and the interim manifest are flushed to the drive (any page's
// bytes then name only kept or free content files, and no manifest vouches
// for them); and before the step ends, the pages are: the content step then
// gives the freed names to other songs, and the final manifest vouches for
// the pages.
class ChangedPageSink final : public PageSink {
public:
    ChangedPageSink(const std::string& pageFolder, const std::vector<std::string>& toWrite,
                    std::map<std::string, PageOnDrive>& written, RunCounts& counts)
        : pageFolder_(pageFolder), temporary_(joinName(pageFolder, kPageTemporaryName)),
          toWrite_(toWrite.begin(), toWrite.end()), written_(written), counts_(counts) {}

    bool begin(const std::string&) override { return true; }
    void finish(const std::string& pageName, std::string_view pageBytes) override {
        if (toWrite_.count(pageName) == 0 || failed_) return;
        pumpMessages(0);
        // A page made after an abort is cut short; the next run writes it whole.
        if (abortRequested) return;
        const std::string path = joinName(pageFolder_, pageName);
        if (putPage(path, pageBytes)) {
            ++writtenCount;
            // A page the manifest cannot give its size and time is written
            // again by the next run.
            const PageRecord record = pageRecordOf(pageBytes);
            platform::FileStamp stamp;
            if (platform::fileStamp(path, stamp) && stamp.size == record.size)
                written_[pageName] = PageOnDrive{record, stamp.modified};
            return;
        }
        if (failed_) return;
        logProgress(false, "   ERROR: Could not write menu page '%s'", path.c_str());
        ++counts_.pagesNotWritten;
        // The old page gives songs their old record numbers, which the content
        // step hands to other songs: it goes, as a full run leaves no page it
        // could not write.
        if (platform::pathKind(path) == platform::PathKind::RegularFile && !removeFile(path)) {
            logProgress(false, "   ERROR: Could not delete '%s'", path.c_str());
            ++counts_.driveOrSettingsErrors;
            failed_ = true;
        }
    }

    int writtenCount = 0;   // pages put in place, described or not

    // The temporary goes, and the pages reach the drive. False when a page
    // may be left that gives songs their old numbers, or pages written over
    // may not have reached the drive: the content must then stay as it is.
    bool finishPages() {
        if (temporaryState_ != Temporary::Missing && !removeFile(temporary_)) {
            logProgress(false, "   ERROR: Could not delete '%s'", temporary_.c_str());
            ++counts_.driveOrSettingsErrors;
        }
        if (wroteOver_ && !failed_) flush();
        return !failed_;
    }

private:
    enum class Temporary { Unknown, Missing, OldPage };

    bool putPage(const std::string& path, std::string_view pageBytes) {
        // Only an old page this step put there is written over: a file left
        // by an earlier run holds bytes no flush has ordered.
        if (temporaryState_ == Temporary::Unknown) {
            if (!removeFile(temporary_)) return false;
            temporaryState_ = Temporary::Missing;
        }
        if (temporaryState_ == Temporary::OldPage && !wroteOver_) {
            if (!flush()) return false;
            wroteOver_ = true;
        }
        crashPoint();
        if (!platform::overwriteFile(temporary_, pageBytes)) {
            temporaryState_ = Temporary::Unknown;
            return false;
        }
        crashPoint();
        if (platform::exchangeFiles(temporary_, path)) {
            temporaryState_ = Temporary::OldPage;
            return true;
        }
        temporaryState_ = Temporary::Unknown;
        if (!platform::renameFile(temporary_, path)) return false;
        temporaryState_ = Temporary::Missing;
        return true;
    }

    bool flush() {
        if (platform::flushDrive(pageFolder_)) return true;
        logProgress(false, "   ERROR: Could not flush the menu pages to the player's drive '%s'", pageFolder_.c_str());
        ++counts_.driveOrSettingsErrors;
        failed_ = true;
        return false;
    }

    const std::string& pageFolder_;
    const std::string temporary_;
    std::set<std::string> toWrite_;
    std::map<std::string, PageOnDrive>& written_;
    RunCounts& counts_;
    Temporary temporaryState_ = Temporary::Unknown;
    bool wroteOver_ = false;   // a page was written over an old one's blocks
    bool failed_ = false;
};

}  // namespace

IncrementalSync::IncrementalSync(std::string pageFolder, std::string contentFolder, const ConvertedMp3s& converted,
                                 RunCounts& counts)
    : pageFolder_(std::move(pageFolder)), contentFolder_(std::move(contentFolder)), converted_(converted),
      counts_(counts) {}

StepStatus IncrementalSync::plan(const std::vector<std::string>& titleLines, const std::string& treePath,
                                 const std::map<std::string, PageRecord>* knownPages,
                                 const FileStamps* songStamps, bool roomChecked) {
    found_ = readManifest(contentFolder_);
    const std::optional<RenameJournal> journal = readJournal(contentFolder_, journalOnDrive_);
    static const DriveManifest kNothingDescribed;
    const DriveManifest& described = found_ ? *found_ : kNothingDescribed;

    // The drive's two folders are listed while the pages are made and the
    // songs looked at: each is a look at tens of thousands of files, and none
    // of them changes anything.
    std::thread pageLister([this] { pageListing_ = listFiles(pageFolder_); });
    std::thread contentLister([this] { contentListing_ = listFiles(contentFolder_); });
    pageRecords_ = knownPages ? *knownPages : madePageRecords(pageFolder_, treePath, converted_, entryLimitLines_);
    wanted_ = wantedSongs(contentFolder_, titleLines, converted_);
    const WantedContent wanted = wantedContent(wanted_, songStamps);
    pageLister.join();
    contentLister.join();

    // The songs a killed run was moving are trusted under the names they now have.
    if (journal && found_) journalFolded_ = foldRenameJournal(*journal, contentListing_, found_->content);
    pagePlan_ = planPages(pageRecords_, described.pages, pageListing_);
    contentPlan_ = planContent(wanted, described.content, contentListing_);
    room_ = roomForChanges(contentFolder_,
                           roomChangeOf(contentPlan_, contentListing_, pagePlan_, pageRecords_, pageListing_));
    return roomChecked ? reportRoom(room_) : kStepSuccess;
}

IncrementalSync::Counts IncrementalSync::plannedCounts() const {
    Counts counts;
    counts.songsKept = static_cast<int>(contentPlan_.kept.size());
    for (const ContentOperation& operation : contentPlan_.clearing)
        if (operation.kind == ContentOperation::Kind::Delete) ++counts.songsDeleted;
    for (const ContentOperation& operation : contentPlan_.filling) {
        if (operation.kind == ContentOperation::Kind::Rename) ++counts.songsRenamed;
        if (operation.kind != ContentOperation::Kind::Copy) continue;
        ++counts.songsCopied;
        counts.bytesCopied += static_cast<std::uint64_t>(operation.result.file.size);
    }
    counts.pagesKept = static_cast<int>(pagePlan_.unchanged.size());
    counts.pagesWritten = static_cast<int>(pagePlan_.written.size());
    counts.pagesDeleted = static_cast<int>(pagePlan_.removed.size());
    return counts;
}

bool IncrementalSync::removeJournal(std::string_view name) {
    const std::string path = joinName(contentFolder_, name);
    if (removeFile(path)) return true;
    logProgress(false, "   ERROR: Could not delete '%s'", path.c_str());
    ++counts_.driveOrSettingsErrors;
    return false;
}

bool IncrementalSync::settleFoundJournal() {
    if (contentListing_.count(std::string(kRenameJournalTemporaryName)) != 0 &&
        !removeJournal(kRenameJournalTemporaryName))
        return false;
    if (!journalOnDrive_) return true;
    if (journalFolded_ && !writeManifest(contentFolder_, *found_, counts_)) return false;
    if (!removeJournal(kRenameJournalName)) return false;
    journalOnDrive_ = false;
    return true;
}

void IncrementalSync::writeJournal(const RenameJournal& journal) {
    if (journal.empty()) return;
    const std::string path = joinName(contentFolder_, kRenameJournalName);
    const std::string temporary = joinName(contentFolder_, kRenameJournalTemporaryName);
    if (writeNewFile(temporary, formatRenameJournal(journal))) {
        // What the drive held before (the interim manifest above all) reaches
        // it before the journal can be read beside it.
        platform::flushDrive(contentFolder_);
        crashPoint();
        if (platform::renameFile(temporary, path)) {
            journalOnDrive_ = true;
            return;
        }
        const int failure = platform::lastFileErrorNumber();
        platform::removeFile(temporary);
        platform::setLastFileErrorNumber(failure);
    }
    // The renames are made all the same: killed, the next run copies their songs.
    logProgress(false, "   ERROR: Could not write the rename journal '%s' (%s)", path.c_str(),
                platform::lastFileError().c_str());
    ++counts_.driveOrSettingsErrors;
}

StepStatus IncrementalSync::clear() {
    if (!settleFoundJournal()) return kStepFailure;
    writeJournal(journalOf(contentPlan_.clearing));
    for (const ContentOperation& operation : contentPlan_.clearing) {
        // Stopped here, the drive is what a run killed here leaves: the
        // manifest on it is still true of every file it describes.
        if (abortRequested) return kStepSuccess;
        const std::string path = joinName(contentFolder_, operation.kind == ContentOperation::Kind::Delete
                                                               ? operation.name
                                                               : operation.from);
        if (operation.kind == ContentOperation::Kind::Delete) {
            if (!removeFile(path)) {
                logProgress(false, "   ERROR: Could not delete '%s'", path.c_str());
                ++counts_.driveOrSettingsErrors;
                return kStepFailure;
            }
            ++songsDeleted_;
        } else {
            crashPoint();
            if (!platform::renameFile(path, joinName(contentFolder_, operation.name))) {
                logProgress(false, "   ERROR: Could not move '%s' aside", path.c_str());
                ++counts_.driveOrSettingsErrors;
                return kStepFailure;
            }
        }
    }
    const bool changes = !contentPlan_.clearing.empty() || !contentPlan_.filling.empty() || !pagePlan_.written.empty();
    if (changes && !writeManifest(contentFolder_, DriveManifest{contentPlan_.interim, pagePlan_.unchanged}, counts_))
        return kStepFailure;
    for (const std::string& name : pagePlan_.removed) {
        if (abortRequested) break;
        pumpMessages(0);
        // A page left over is not one a full run leaves: the next run deletes it.
        const std::string path = joinName(pageFolder_, name);
        if (!removeFile(path)) {
            logProgress(false, "   ERROR: Could not delete '%s'", path.c_str());
            ++counts_.driveOrSettingsErrors;
        }
    }
    return kStepSuccess;
}

StepStatus IncrementalSync::writePages(const std::string& treePath) {
    bool pagesSure = true;
    int written = 0;
    if (!pagePlan_.written.empty()) {
        ChangedPageSink sink(pageFolder_, pagePlan_.written, pagesWritten_, counts_);
        makeMenuPages(pageFolder_, treePath, converted_, sink, false);
        pagesSure = sink.finishPages();
        written = sink.writtenCount;
    }
    int deleted = 0;
    for (const std::string& name : pagePlan_.removed)
        if (platform::pathKind(joinName(pageFolder_, name)) == platform::PathKind::Missing) ++deleted;
    logProgress(false, "   Kept %d menu pages, wrote %d, deleted %d", static_cast<int>(pagePlan_.unchanged.size()),
                written, deleted);
    return pagesSure ? kStepSuccess : kStepFailure;
}

DriveManifest IncrementalSync::manifestBeforeFilling() const {
    DriveManifest result{contentPlan_.kept, pagePlan_.unchanged};
    result.pages.insert(pagesWritten_.begin(), pagesWritten_.end());
    // The temporaries stay described until they reach their names.
    for (const auto& [name, record] : contentPlan_.interim)
        if (contentPlan_.kept.count(name) == 0) result.content.emplace(name, record);
    return result;
}

int IncrementalSync::renameIntoPlace(DriveManifest& result) {
    int renamed = 0;
    for (const ContentOperation& operation : contentPlan_.filling) {
        if (operation.kind != ContentOperation::Kind::Rename) continue;
        if (abortRequested) break;
        crashPoint();
        const std::string from = joinName(contentFolder_, operation.from);
        if (!platform::renameFile(from, joinName(contentFolder_, operation.name))) {
            logProgress(false, "      ERROR: Could not move '%s'", from.c_str());
            ++counts_.songsNotWritten;
            continue;
        }
        result.content.erase(operation.from);
        result.content[operation.name] = operation.result;
        ++renamed;
    }
    return renamed;
}

int IncrementalSync::copyIntoPlace(DriveManifest& result) {
    std::map<std::string, const ContentOperation*> copies;
    for (const ContentOperation& operation : contentPlan_.filling)
        if (operation.kind == ContentOperation::Kind::Copy) copies.emplace(operation.name, &operation);
    // In the order of the title lines, as a full run copies.
    std::vector<SongOffDrive> songs;
    for (const auto& [name, operation] : copies) {
        const auto song = wanted_.find(name);
        if (song != wanted_.end()) songs.push_back(song->second);
    }
    std::sort(songs.begin(), songs.end(), [](const auto& a, const auto& b) { return a.position < b.position; });

    // Each copy goes in under the temporary and takes its name once whole.
    const std::string copyTemporary = joinName(contentFolder_, contentPlan_.copyTemporary);
    int copied = 0;
    counts_.songsNotWritten += copySongs(songs, [&](const SongOffDrive& song) {
        const ContentOperation& operation = *copies.at(contentFileName(song.recordNumber));
        platform::FileStamp stamp;
        bool done = platform::copyFileNoOverwrite(std::string(song.copyFrom), copyTemporary) &&
                    platform::fileStamp(copyTemporary, stamp);
        if (done) {
            crashPoint();
            done = platform::renameFile(copyTemporary, joinName(contentFolder_, operation.name));
        }
        if (!done) {
            platform::removeFile(copyTemporary);
            return false;
        }
        result.content[operation.name] = ContentRecord{operation.result.source, stamp};
        ++copied;
        return true;
    });
    return copied;
}

StepStatus IncrementalSync::fill() {
    DriveManifest result = manifestBeforeFilling();
    // Replaces the clearing's journal: its temporaries are now described.
    writeJournal(journalOf(contentPlan_.filling));
    const int renamed = renameIntoPlace(result);
    const int copied = copyIntoPlace(result);
    const bool described = (found_ && result == *found_) || writeManifest(contentFolder_, result, counts_);
    // Until the manifest says where each moved song went, the journal does.
    if (described && journalOnDrive_ && removeJournal(kRenameJournalName)) journalOnDrive_ = false;
    logProgress(false, "   Kept %d songs, renamed %d, copied %d, deleted %d",
                static_cast<int>(contentPlan_.kept.size()), renamed, copied, songsDeleted_);
    return kStepSuccess;
}

void removeManifest(const std::string& contentFolder) {
    std::vector<platform::DirEntry> entries;
    if (!platform::listFolder(joinDestPath(contentFolder, "*.*"), entries)) return;
    for (const platform::DirEntry& entry : entries) {
        if (entry.isFolder) continue;
        if (entry.name == kManifestFileName || entry.name == kManifestTemporaryName || entry.name == kRenameJournalName ||
            entry.name == kRenameJournalTemporaryName || isMoveTemporaryName(entry.name))
            removeFile(joinName(contentFolder, entry.name));
    }
}
