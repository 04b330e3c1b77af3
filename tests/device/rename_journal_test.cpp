#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/content_plan.h"
#include "device/rename_journal.h"
#include "formats/drive_layout.h"

namespace {

using Described = std::map<std::string, ContentRecord>;

ContentRecord song(const std::string& path, std::int64_t fileTime) {
    return ContentRecord{SourceKey{path, {4000, 17}}, platform::FileStamp{4000, fileTime}};
}

RenameJournal twoRenames() {
    RenameJournal journal;
    journal["00000001.trm"] = JournalRename{"sorvmove-0.tmp", song("/m/a\ttab%.mp3", -5)};
    journal["00000002.trm"] = JournalRename{"sorvmove-1.tmp", song("/m/b.mp3", 1700000000123456789)};
    return journal;
}

TEST(RenameJournalFile, WholeFileAsWritten) {
    const std::string body = "r\t00000001.trm\tsorvmove-0.tmp\t/m/a%09tab%25.mp3\t4000\t17\t4000\t-5\n"
                             "r\t00000002.trm\tsorvmove-1.tmp\t/m/b.mp3\t4000\t17\t4000\t1700000000123456789\n";
    const std::string file = formatRenameJournal(twoRenames());
    EXPECT_EQ(file.substr(0, file.find("sha256\t")), "sorvanel-renames 1\n" + body);
    const std::optional<RenameJournal> read = parseRenameJournal(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, twoRenames());
}

TEST(RenameJournalFile, AnythingButTheWholeFileIsNoJournal) {
    const std::string file = formatRenameJournal(twoRenames());
    EXPECT_FALSE(parseRenameJournal(""));
    EXPECT_FALSE(parseRenameJournal(file.substr(0, file.size() - 1)));
    std::string flipped = file;
    flipped[25] ^= 0x20;
    EXPECT_FALSE(parseRenameJournal(flipped));
    // Sealed as it should be, a name of another form is refused with the
    // whole file: it could lead outside the folder, or name a file no run makes.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"../00000001.trm", "sorvmove-0.tmp"},
             {"00000001.trm", "../sorvmove-0.tmp"},
             {"0000000A.trm", "sorvmove-0.tmp"},
             {"00000001.trm", "00000002.trm"},
             {"sorvmove-0.tmp", "sorvmove-1.tmp"},
             {"song.trm", "sorvmove-0.tmp"},
         }) {
        RenameJournal foreign;
        foreign[from] = JournalRename{to, song("/m/a.mp3", 1)};
        EXPECT_FALSE(parseRenameJournal(formatRenameJournal(foreign))) << from << " -> " << to;
    }
    RenameJournal filling;
    filling["sorvmove-12.tmp"] = JournalRename{"0000ff00.trm", song("/m/a.mp3", 1)};
    EXPECT_TRUE(parseRenameJournal(formatRenameJournal(filling)));
}

// One rename, "00000001.trm" to "sorvmove-0.tmp", of a song the manifest
// described under its old name.
TEST(RenameJournalFold, ARecordMovesOnlyWithARenameMadeOfWhatTheManifestVouchedFor) {
    const ContentRecord a = song("/m/a.mp3", 100);
    const ContentRecord other = song("/m/other.mp3", 100);
    RenameJournal journal;
    journal["00000001.trm"] = JournalRename{"sorvmove-0.tmp", a};
    const platform::FileStamp stamp = a.file;
    struct Case {
        const char* what;
        Described described;
        ContentListing listing;
        Described expected;
    };
    const Case cases[] = {
        {"made", {{"00000001.trm", a}}, {{"sorvmove-0.tmp", stamp}}, {{"sorvmove-0.tmp", a}}},
        {"not made yet", {{"00000001.trm", a}}, {{"00000001.trm", stamp}}, {{"00000001.trm", a}}},
        {"both names listed", {{"00000001.trm", a}}, {{"00000001.trm", stamp}, {"sorvmove-0.tmp", stamp}},
         {{"00000001.trm", a}}},
        {"a later manifest gives the name another song", {{"00000001.trm", other}}, {{"sorvmove-0.tmp", stamp}},
         {{"00000001.trm", other}}},
        {"no manifest record to move", {}, {{"sorvmove-0.tmp", stamp}}, {}},
        {"the target already described otherwise", {{"00000001.trm", a}, {"sorvmove-0.tmp", other}},
         {{"sorvmove-0.tmp", stamp}}, {{"00000001.trm", a}, {"sorvmove-0.tmp", other}}},
    };
    for (const Case& c : cases) {
        Described described = c.described;
        const bool moved = foldRenameJournal(journal, c.listing, described);
        EXPECT_EQ(described, c.expected) << c.what;
        EXPECT_EQ(moved, !(described == c.described)) << c.what;
    }
}

// A run stopped after any number of the renames of either phase: the next
// plan, from the manifest on the drive and the journal, copies only what the
// stopped run was to copy.
TEST(RenameJournalFold, APlanAfterAnyStopAmongTheRenamesCopiesNoMovedSong) {
    // Six songs on the drive; the first record goes, so each of the others
    // moves down one number, and one new song is copied.
    constexpr int kSongs = 6;
    Described described;
    ContentListing listing;
    for (int number = 0; number < kSongs; ++number) {
        const ContentRecord record = song("/m/" + std::to_string(number) + ".mp3", 100 + number);
        described[contentFileName(static_cast<std::int16_t>(number))] = record;
        listing[contentFileName(static_cast<std::int16_t>(number))] = record.file;
    }
    WantedContent wanted;
    for (int number = 1; number <= kSongs; ++number)
        wanted[contentFileName(static_cast<std::int16_t>(number - 1))] =
            SourceKey{"/m/" + std::to_string(number) + ".mp3", {4000, 17}};
    const ContentPlan plan = planContent(wanted, described, listing);
    const RenameJournal clearing = journalOf(plan.clearing);
    const RenameJournal filling = journalOf(plan.filling);
    ASSERT_EQ(clearing.size(), static_cast<std::size_t>(kSongs - 1));
    ASSERT_EQ(filling.size(), clearing.size());

    const auto copies = [](const ContentPlan& made) {
        int count = 0;
        for (const ContentOperation& operation : made.filling) count += operation.kind == ContentOperation::Kind::Copy;
        return count;
    };
    // The drive as the renames of one phase leave it, stopped before the made-th.
    const auto stoppedAt = [](const std::vector<ContentOperation>& operations, std::size_t made,
                              ContentListing drive) {
        for (const ContentOperation& operation : operations) {
            if (operation.kind == ContentOperation::Kind::Delete) drive.erase(operation.name);
            if (operation.kind != ContentOperation::Kind::Rename) continue;
            if (made-- == 0) break;
            drive[operation.name] = drive.at(operation.from);
            drive.erase(operation.from);
        }
        return drive;
    };
    ContentListing cleared = stoppedAt(plan.clearing, plan.clearing.size(), listing);
    for (std::size_t made = 0; made <= clearing.size(); ++made) {
        // In the clearing the manifest is the old one; in the filling, the interim.
        for (const bool inFilling : {false, true}) {
            const ContentListing drive =
                inFilling ? stoppedAt(plan.filling, made, cleared) : stoppedAt(plan.clearing, made, listing);
            Described next = inFilling ? plan.interim : described;
            foldRenameJournal(inFilling ? filling : clearing, drive, next);
            EXPECT_EQ(copies(planContent(wanted, next, drive)), copies(plan)) << made << (inFilling ? " filling" : "");
        }
    }
}

}  // namespace
