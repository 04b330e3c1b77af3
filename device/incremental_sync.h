// A run that brings the player's drive to what a full run would leave there,
// touching only what differs: content files whose source is unchanged stay
// (or move to the name their song now has), pages whose bytes are already
// there stay, and the manifest in the content folder says what each file
// holds. It applies the content plan and the page plan in the order
// content_plan.h gives, spread over the run's steps:
//
//   after the tree build   the manifest (and a rename journal) read, both
//                          plans made, the room checked
//   menu page deletion     the found journal settled, the content clearing
//                          under its journal, the interim manifest, the
//                          pages the tree no longer has deleted
//   menu page writing      the changed pages, each through a temporary
//   content deletion       nothing is left to delete by then
//   copying                the moves into place under their journal, the
//                          copies (each through a temporary), the final
//                          manifest, the journal removed
#pragma once

#include "device/drive_room.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_stamps.h"
#include "base/step_status.h"
#include "device/content_plan.h"
#include "device/page_plan.h"
#include "device/rename_journal.h"
#include "base/run_counts.h"
#include "device/song_copy.h"
#include "formats/drive_manifest.h"

class IncrementalSync {
public:
    // What the run could not do is counted in counts. converted (the scan's,
    // held by the caller for the run) says which songs are copied as MP3s.
    IncrementalSync(std::string pageFolder, std::string contentFolder, const ConvertedMp3s& converted,
                    RunCounts& counts);

    // Reads the manifest (a missing or damaged one is logged and trusted for
    // nothing), makes every page of the tree in memory to plan the pages
    // (unless the caller knows them: knownPages), stamps the songs to plan
    // the content (taking those the scan took: songStamps), and checks that
    // what will be written fits (unless roomChecked is false: a run that
    // fills the drive has chosen its songs by the room). titleLines are the
    // library's title lines as the songs list sorts them.
    StepStatus plan(const std::vector<std::string>& titleLines, const std::string& treePath,
                    const std::map<std::string, PageRecord>* knownPages = nullptr,
                    const FileStamps* songStamps = nullptr, bool roomChecked = true);
    // What the plans will do, as fill and writePages will log it when every
    // operation succeeds; and the room they were checked against.
    struct Counts {
        int songsKept = 0, songsRenamed = 0, songsCopied = 0, songsDeleted = 0;
        std::uint64_t bytesCopied = 0;
        int pagesKept = 0, pagesWritten = 0, pagesDeleted = 0;
    };
    Counts plannedCounts() const;
    const std::optional<RoomFigures>& plannedRoom() const { return room_; }

    // Every page of the tree, by name, once planned.
    const std::map<std::string, PageRecord>& pageRecords() const { return pageRecords_; }
    // The lines the plan logged for menus past the page limit, when it made the pages.
    const std::vector<std::string>& entryLimitLines() const { return entryLimitLines_; }
    // Failure when a content file cannot be deleted or moved aside, or the
    // interim manifest cannot be written, or the journal a killed run left
    // cannot be folded into the manifest and removed: the pages must then
    // stay as they are.
    StepStatus clear();
    StepStatus writePages(const std::string& treePath);
    // The title lines the plan was given must still be there.
    StepStatus fill();

private:
    // The steps of fill: what the final manifest starts from (every file
    // as the clearing left it, every page now on the drive), the moves, the
    // copies; each adds what it put in place.
    DriveManifest manifestBeforeFilling() const;
    int renameIntoPlace(DriveManifest& result);
    int copyIntoPlace(DriveManifest& result);
    // The rename journal (rename_journal.h): one written before each phase
    // of renames (none when the phase has none); the one a killed run left,
    // once the manifest holds what it told, removed before this run changes
    // anything. A journal that cannot be written or removed is logged and counted.
    void writeJournal(const RenameJournal& journal);
    bool settleFoundJournal();
    bool removeJournal(std::string_view name);

    std::string pageFolder_;
    std::string contentFolder_;
    const ConvertedMp3s& converted_;
    std::vector<std::string> entryLimitLines_;
    RunCounts& counts_;
    std::optional<DriveManifest> found_;            // the manifest as read, the found journal folded in
    std::map<std::string, PageRecord> pageRecords_;
    PageListing pageListing_;
    ContentListing contentListing_;
    std::map<std::string, SongOffDrive> wanted_;    // views of the plan's title lines
    PagePlan pagePlan_;
    ContentPlan contentPlan_;
    std::map<std::string, PageOnDrive> pagesWritten_;   // with the times they were left at
    int songsDeleted_ = 0;
    bool journalOnDrive_ = false;   // a rename journal is in the content folder
    bool journalFolded_ = false;    // the found one moved records of found_
    std::optional<RoomFigures> room_;
};

// A full run replaces every file the manifest describes: before it deletes
// anything, the manifest, the rename journal and the temporaries of an
// incremental run go.
void removeManifest(const std::string& contentFolder);
