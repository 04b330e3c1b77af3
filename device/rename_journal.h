// The renames an incremental run is about to make in the content folder, kept
// on the drive while it makes them, so that a run killed half-way leaves the
// next one able to trust each moved song under whichever name it then has:
// a rename keeps a file's size and modification time, the stamp at which the
// manifest trusts it, and changes only its name.
//
// The file ("sorvanel.jnl" in the content folder, never a "*.trm" name) reads
//
//   sorvanel-renames 1
//   r <from> <to> <source path> <source size> <source time> <content size> <content time>
//   ...
//   sha256 <sha256 of every byte before this line>
//
// one tab between fields, a line feed after each line, in ascending byte order
// of the names renamed from, with no name twice; texts escaped as
// sealed_text.h describes, numbers decimal. Each line is one rename of one
// phase: a content file to a temporary (the clearing) or a temporary to a
// content file (the filling), with what the file holds, as the manifest
// describes it. Every name is one the run itself makes, "%08x.trm" or
// "sorvmove-N.tmp", so none leads out of the folder. Any other file, a
// cut-short or damaged one included, is no journal at all.
//
// A journal holds one phase only: a temporary of the clearing is a name that
// no file had, so its presence says its rename was made; the content name a
// temporary goes to in the filling is free only once the clearing is over.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/content_plan.h"
#include "formats/drive_manifest.h"

constexpr std::string_view kRenameJournalName = "sorvanel.jnl";
// The journal on its way in; a leftover one is simply written over.
constexpr std::string_view kRenameJournalTemporaryName = "sorvanel.jnl.new";

struct JournalRename {
    std::string to;
    ContentRecord record;   // what the file holds, under either name
};
bool operator==(const JournalRename& a, const JournalRename& b);

// By the name renamed from.
using RenameJournal = std::map<std::string, JournalRename>;

// The renames among a phase's operations.
RenameJournal journalOf(const std::vector<ContentOperation>& operations);

std::string formatRenameJournal(const RenameJournal& journal);
// No result for a missing (empty), damaged or other-version file.
std::optional<RenameJournal> parseRenameJournal(std::string_view file);

// What the manifest's content records say once the journal's renames that
// were made are taken into account: a rename was made when its target is
// listed and its source is not, and it moves the source's record to the
// target only when the manifest gives the source the record the journal
// names. So the journal never vouches for more than the manifest on the drive
// did, and one left beside a later manifest changes nothing. True when a
// record moved.
bool foldRenameJournal(const RenameJournal& journal, const ContentListing& listing,
                       std::map<std::string, ContentRecord>& described);
