// What an incremental run does to the player's content folder: which content
// files stay, which move to the name their song now has, which go, and which
// songs are copied. Planned from values only (the songs wanted, the manifest,
// a listing of the folder), so that every case can be tried without a drive.
//
// The one rule behind the order: no page may ever name a content file that
// holds another song, and no manifest on the drive may describe a file as
// holding a song it does not hold. A run applies a plan in five steps:
//
//   1. `clearing`, in order: deletes what is not wanted, and moves every file
//      that is wanted under another name to a temporary name (not "*.trm").
//      After it, every content name on the drive is one of `kept` and holds
//      the song that both the old and the new pages give it; every other
//      content name is free.
//   2. The interim manifest: `interim` as its content records, which describe
//      the kept files and the temporaries, and no page records but those of
//      pages the page step will leave as they are. A page rewritten at the
//      same size would otherwise pass for the old one.
//   3. The page step: the changed pages written, the pages the new tree lacks
//      deleted. It must have finished before step 4: until then some page may
//      still give a free content name its old song. A run whose page step
//      failed stops here and leaves the rest to the next run.
//   4. `filling`, in order: the temporaries renamed to their new names, then
//      the copies. Every name filled is free, is described by no manifest on
//      the drive, and every page on the drive gives it the song put there.
//   5. The final manifest: the kept records, the result of every filling
//      operation that succeeded (a copy with the size it wrote), and the page
//      records of the pages now on the drive.
//
// Killed at any point, the drive is repaired by the next run: in step 1 the
// old manifest describes files that hold what it says or are gone; from step
// 2 on the interim manifest does; files it does not describe (a temporary of
// step 1, a file filled in step 4, a copy cut short) are deleted and made
// again, unless the rename journal written before the renames of steps 1
// and 4 (device/rename_journal.h) tells the next run that a rename was made:
// a renamed file is then trusted under its new name. Step 2 may be left out
// only when steps 1 and 4 have nothing to do and the page step writes no
// page. Both manifests are written to a temporary file and renamed over the
// old one (a temporary left by a killed write is simply written over the next
// time). A full run removes the manifest and the rename journal before it
// deletes or copies anything, and deletes any temporaries it finds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/drive_manifest.h"
#include "platform/platform.h"

// "*.trm" in any case: the names of content files.
bool isContentFileName(std::string_view name);

// "sorvmove-<decimal>.tmp" in any case: a content file on its way to a new name.
bool isMoveTemporaryName(std::string_view name);
std::string moveTemporaryName(std::uint32_t number);

struct ContentOperation {
    enum class Kind { Delete, Rename, Copy };
    Kind kind = Kind::Delete;
    std::string name;       // the file deleted, or the name made
    std::string from;       // Rename: the file renamed
    // Rename, Copy: what `name` then holds. A copy's size is its source's, and
    // its time is known only once it is made.
    ContentRecord result;
};

struct ContentPlan {
    std::map<std::string, ContentRecord> kept;      // wanted names that are right as they stand
    std::vector<ContentOperation> clearing;         // step 1: Delete, Rename to temporaries
    std::map<std::string, ContentRecord> interim;   // step 2: the manifest's content records
    std::vector<ContentOperation> filling;          // step 4: Rename from temporaries, then Copy
    // The name each copy goes in under before it is renamed into place: one
    // that no file holds, no manifest describes and no move takes, so that a
    // copy cut short is never taken for a song.
    std::string copyTemporary;
};

// The content file each song to be copied needs: name -> source.
using WantedContent = std::map<std::string, SourceKey>;
// The content folder as listed: name -> size and time, files only. Names that
// are neither content files nor temporaries (the manifest among them) are left
// alone.
using ContentListing = std::map<std::string, platform::FileStamp>;

// A listed file is trusted when the manifest describes it and its size and
// time are the ones described: a file changed since, even at its size, is not. It is kept when its name is wanted for its source, moved when
// another name wants its source, and deleted otherwise, as is every file not
// trusted. A name wanted and not filled by a move is copied. No operation
// overwrites a file: each Rename and Copy target is free when it runs.
ContentPlan planContent(const WantedContent& wanted, const std::map<std::string, ContentRecord>& described,
                        const ContentListing& listing);
