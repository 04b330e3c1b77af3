#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "formats/drive_layout.h"
#include "device/content_plan.h"

// Failures name the songs instead of dumping bytes.
void PrintTo(const SourceKey& key, std::ostream* out) {
    *out << "{" << key.path << ", " << key.stamp.size << ", " << key.stamp.modified << "}";
}
void PrintTo(const ContentRecord& record, std::ostream* out) {
    PrintTo(record.source, out);
    *out << " in {" << record.file.size << ", " << record.file.modified << "}";
}

namespace {

// ---- A drive in memory -------------------------------------------------------

struct DriveFile {
    SourceKey holds;   // the song inside, or a junk key
    platform::FileStamp stamp;
};

// A file written now: a time no file had before.
platform::FileStamp writtenNow(std::int64_t size) {
    static std::int64_t clock = 1000000;
    return platform::FileStamp{size, ++clock};
}

struct Drive {
    std::map<std::string, DriveFile> files;                      // the content folder
    std::optional<std::map<std::string, ContentRecord>> manifest;
    std::map<std::string, std::set<SourceKey>> claims;           // what the pages on the drive give each name
};

ContentListing listingOf(const Drive& drive) {
    ContentListing listing;
    for (const auto& [name, file] : drive.files) listing[name] = file.stamp;
    return listing;
}

bool isPlanned(const std::string& name) {
    return isContentFileName(name) || isMoveTemporaryName(name);
}

SourceKey junk(int number) {
    return SourceKey{"junk " + std::to_string(number), {0, 0}};
}

// No manifest on the drive describes a file of the described size and time as
// holding anything but the described song.
void expectManifestTruthful(const Drive& drive, const std::string& when) {
    if (!drive.manifest) return;
    for (const auto& [name, record] : *drive.manifest) {
        const auto file = drive.files.find(name);
        if (file == drive.files.end() || !(file->second.stamp == record.file)) continue;
        EXPECT_EQ(file->second.holds, record.source) << name << " " << when;
    }
}

// No page on the drive names a content file that holds another song.
void expectPagesTruthful(const Drive& drive, const std::string& when) {
    for (const auto& [name, file] : drive.files) {
        if (!isContentFileName(name)) continue;
        const auto claims = drive.claims.find(name);
        if (claims == drive.claims.end()) continue;
        for (const SourceKey& claimed : claims->second) EXPECT_EQ(claimed, file.holds) << name << " " << when;
    }
}

// One run over the drive, the page step and the manifests included as the
// plan's header orders them. Stops before step `crashAt`, leaving a copy cut
// short there when `tornCopy`. True when the run got to its end.
bool runPlan(Drive& drive, const WantedContent& wanted, std::size_t crashAt, bool tornCopy) {
    const ContentPlan plan =
        planContent(wanted, drive.manifest ? *drive.manifest : std::map<std::string, ContentRecord>(), listingOf(drive));

    enum class Step { Operation, Interim, PagesBegin, PagesEnd, Final };
    std::vector<std::pair<Step, const ContentOperation*>> steps;
    for (const ContentOperation& operation : plan.clearing) steps.emplace_back(Step::Operation, &operation);
    steps.emplace_back(Step::Interim, nullptr);
    steps.emplace_back(Step::PagesBegin, nullptr);
    steps.emplace_back(Step::PagesEnd, nullptr);
    for (const ContentOperation& operation : plan.filling) steps.emplace_back(Step::Operation, &operation);
    steps.emplace_back(Step::Final, nullptr);

    bool pagesBegun = false;
    for (std::size_t at = 0; at < steps.size(); ++at) {
        const auto [step, operation] = steps[at];
        const std::string when = "at step " + std::to_string(at);
        if (at == crashAt) {
            if (tornCopy && operation && operation->kind == ContentOperation::Kind::Copy &&
                drive.files.count(operation->name) == 0)
                drive.files[operation->name] = {junk(-1), writtenNow(operation->result.file.size)};
            return false;
        }
        switch (step) {
        case Step::Operation: {
            const std::string& name = operation->name;
            if (operation->kind == ContentOperation::Kind::Delete) {
                EXPECT_EQ(drive.files.erase(name), 1u) << "delete of a missing " << name << " " << when;
                break;
            }
            // Nothing is ever overwritten.
            if (drive.files.count(name) != 0) {
                ADD_FAILURE() << name << " exists " << when;
                return false;
            }
            DriveFile made{operation->result.source, writtenNow(operation->result.file.size)};
            if (operation->kind == ContentOperation::Kind::Rename) {
                const auto from = drive.files.find(operation->from);
                if (from == drive.files.end()) {
                    ADD_FAILURE() << "rename of a missing " << operation->from << " " << when;
                    return false;
                }
                EXPECT_EQ(from->second.holds, operation->result.source) << operation->from << " " << when;
                EXPECT_EQ(from->second.stamp, operation->result.file) << operation->from << " " << when;
                made = from->second;
                drive.files.erase(from);
            }
            EXPECT_FALSE(drive.manifest && drive.manifest->count(name) != 0)
                << name << " is made while a manifest describes it " << when;
            drive.files[name] = made;
            break;
        }
        case Step::Interim:
            drive.manifest = plan.interim;
            break;
        case Step::PagesBegin:
            // The new pages may now appear: every content file left holds the
            // song they give its name.
            for (const auto& [name, file] : drive.files) {
                if (!isContentFileName(name)) continue;
                const auto want = wanted.find(name);
                EXPECT_TRUE(want != wanted.end() && want->second == file.holds) << name << " " << when;
            }
            for (const auto& [name, source] : wanted) drive.claims[name].insert(source);
            pagesBegun = true;
            break;
        case Step::PagesEnd:
            drive.claims.clear();
            for (const auto& [name, source] : wanted) drive.claims[name].insert(source);
            break;
        case Step::Final: {
            // A copy is described as it was made.
            std::map<std::string, ContentRecord> records = plan.kept;
            for (const ContentOperation& filled : plan.filling)
                records[filled.name] = ContentRecord{filled.result.source, drive.files.at(filled.name).stamp};
            drive.manifest = records;
            break;
        }
        }
        expectManifestTruthful(drive, when);
        if (pagesBegun) expectPagesTruthful(drive, when);
    }
    return true;
}

// Every wanted name holds its song at the song's size, nothing else is left,
// and the manifest describes each file as it is.
void expectWantedState(const Drive& drive, const WantedContent& wanted) {
    std::map<std::string, SourceKey> held;
    std::map<std::string, ContentRecord> found;
    for (const auto& [name, file] : drive.files) {
        if (!isPlanned(name)) continue;
        held[name] = file.holds;
        found[name] = ContentRecord{file.holds, file.stamp};
        EXPECT_EQ(file.stamp.size, file.holds.stamp.size) << name;
    }
    EXPECT_EQ(held, (std::map<std::string, SourceKey>(wanted.begin(), wanted.end())));
    ASSERT_TRUE(drive.manifest);
    EXPECT_EQ(*drive.manifest, found);
}

// ---- Random drives and libraries ----------------------------------------------

struct Case {
    Drive drive;
    std::vector<SourceKey> previous;   // the songs of the last run, by record number
    WantedContent wanted;
};

class CaseMaker {
public:
    explicit CaseMaker(unsigned seed) : random_(seed) {}

    // Sizes are few, so that many songs share one: a size check alone would
    // take one for another.
    SourceKey newSong() {
        const int number = songs_++;
        return SourceKey{"/m/song " + std::to_string(number) + ".mp3", {sizeOfSong(), 1000 + number}};
    }

    WantedContent wantedOf(const std::vector<SourceKey>& songs) {
        WantedContent wanted;
        for (std::size_t k = 0; k < songs.size(); ++k)
            wanted[contentFileName(static_cast<std::int16_t>(k))] = songs[k];
        // A song on the player's drive itself has no content file.
        if (!wanted.empty() && chance(8) == 0) wanted.erase(std::next(wanted.begin(), chance(wanted.size())));
        return wanted;
    }

    std::vector<SourceKey> changed(std::vector<SourceKey> songs) {
        const int changes = 1 + chance(3);
        for (int k = 0; k < changes; ++k) {
            const std::size_t size = songs.size();
            switch (chance(8)) {
            case 0: {   // songs added before others: every later number shifts
                const std::size_t at = chance(size + 1);
                const std::size_t count = 1 + chance(3);
                for (std::size_t n = 0; n < count; ++n) songs.insert(songs.begin() + at, newSong());
                break;
            }
            case 1:     // songs removed: the later numbers shift back
                if (size > 0) {
                    const std::size_t at = chance(size);
                    songs.erase(songs.begin() + at, songs.begin() + std::min(size, at + 1 + chance(3)));
                }
                break;
            case 2:
                if (size > 1) std::swap(songs[chance(size)], songs[chance(size)]);
                break;
            case 3:     // a cycle of renames
                if (size > 2) {
                    const std::size_t first = chance(size - 2);
                    const std::size_t last = first + 2 + chance(size - first - 2);
                    std::rotate(songs.begin() + first, songs.begin() + first + 1, songs.begin() + last + 1);
                }
                break;
            case 4:     // two records of one source
                if (size > 1) songs[chance(size)] = songs[chance(size)];
                break;
            case 5:     // retagged: same path, new time, often the same size
                if (size > 0) songs[chance(size)].stamp.modified += 1;
                break;
            case 6:
                if (size > 0) songs[chance(size)] = newSong();
                break;
            default:
                break;
            }
        }
        return songs;
    }

    Case make() {
        Case made;
        const std::size_t count = chance(30);
        for (std::size_t k = 0; k < count; ++k)
            made.previous.push_back(chance(6) == 0 && k > 0 ? made.previous[chance(k)] : newSong());

        // The drive as the last run left it ...
        Drive& drive = made.drive;
        drive.manifest.emplace();
        for (std::size_t k = 0; k < count; ++k) {
            const std::string name = contentFileName(static_cast<std::int16_t>(k));
            const SourceKey& song = made.previous[k];
            drive.files[name] = {song, writtenNow(song.stamp.size)};
            (*drive.manifest)[name] = {song, drive.files[name].stamp};
            drive.claims[name].insert(song);
        }
        // ... and what may have happened to it since.
        for (std::size_t k = 0; k < count; ++k) {
            const std::string name = contentFileName(static_cast<std::int16_t>(k));
            switch (chance(12)) {
            case 0:
                drive.files.erase(name);
                break;
            case 1:
                drive.files[name] = {junk(junks_++),
                                     writtenNow(drive.files[name].stamp.size + 1 + static_cast<std::int64_t>(chance(50)))};
                break;
            case 2:
                drive.manifest->erase(name);
                break;
            case 3:   // other bytes written over it at its size
                drive.files[name] = {junk(junks_++), writtenNow(drive.files[name].stamp.size)};
                break;
            default:
                break;
            }
        }
        for (int k = chance(3); k > 0; --k) {
            const std::string name = contentFileName(static_cast<std::int16_t>(count + chance(10)));
            drive.files[name] = {junk(junks_++), writtenNow(sizeOfSong())};
            if (chance(2) == 0) drive.claims[name].insert(newSong());
        }
        if (chance(4) == 0) drive.files["sorvmove-" + std::to_string(chance(4)) + ".tmp"] = {junk(junks_++), writtenNow(100)};
        if (chance(4) == 0) drive.files["SORVMOVE-1.TMP"] = {junk(junks_++), writtenNow(200)};
        if (chance(4) == 0 && count > 0) {
            // Set aside by a run that was stopped.
            const SourceKey song = made.previous[chance(count)];
            drive.files["sorvmove-2.tmp"] = {song, writtenNow(song.stamp.size)};
            (*drive.manifest)["sorvmove-2.tmp"] = {song, drive.files["sorvmove-2.tmp"].stamp};
        }
        drive.files["notes.txt"] = {junk(junks_++), writtenNow(5)};
        if (chance(10) == 0) drive.manifest.reset();

        made.wanted = wantedOf(chance(10) == 0 ? made.previous : changed(made.previous));
        return made;
    }

    std::int64_t sizeOfSong() {
        return 100 * (1 + static_cast<std::int64_t>(chance(3)));
    }

    std::size_t chance(std::size_t range) {
        return range == 0 ? 0 : random_() % range;
    }

private:
    std::mt19937 random_;
    int songs_ = 0;
    int junks_ = 0;
};

// Copies are needed only for the records that outnumber the trusted files of their source.
std::size_t fewestCopies(const Drive& drive, const WantedContent& wanted) {
    std::map<SourceKey, long> spare;
    for (const auto& [name, file] : drive.files) {
        if (!isPlanned(name) || !drive.manifest) continue;
        const auto record = drive.manifest->find(name);
        if (record != drive.manifest->end() && record->second.file == file.stamp) ++spare[record->second.source];
    }
    std::size_t copies = 0;
    for (const auto& [name, source] : wanted)
        if (spare[source]-- <= 0) ++copies;
    return copies;
}

std::string planText(const ContentPlan& plan) {
    std::string text;
    for (const auto* operations : {&plan.clearing, &plan.filling}) {
        for (const ContentOperation& operation : *operations) {
            switch (operation.kind) {
            case ContentOperation::Kind::Delete:
                text += "delete " + operation.name + "\n";
                break;
            case ContentOperation::Kind::Rename:
                text += "rename " + operation.from + " " + operation.name + "\n";
                break;
            case ContentOperation::Kind::Copy:
                text += "copy " + operation.result.source.path + " " + operation.name + "\n";
                break;
            }
        }
        text += "--\n";
    }
    return text;
}

// ---- Tests ----------------------------------------------------------------------

TEST(ContentNames, ContentFilesAndTemporaries) {
    for (const char* name : {"00000000.trm", "0000001A.TRM", "x.Trm"}) EXPECT_TRUE(isContentFileName(name)) << name;
    for (const char* name : {"00000000.trm.tmp", "trm", "00000000.tr", "sorvmove-1.tmp", "sorvanel.man"})
        EXPECT_FALSE(isContentFileName(name)) << name;
    EXPECT_EQ(moveTemporaryName(0), "sorvmove-0.tmp");
    EXPECT_EQ(moveTemporaryName(4294967295u), "sorvmove-4294967295.tmp");
    for (const char* name : {"sorvmove-0.tmp", "SORVMOVE-12.TMP", "sorvmove-007.tmp"})
        EXPECT_TRUE(isMoveTemporaryName(name)) << name;
    for (const char* name : {"sorvmove-.tmp", "sorvmove-1a.tmp", "sorvmove-1.trm", "xsorvmove-1.tmp", "sorvmove-1.tmpx"})
        EXPECT_FALSE(isMoveTemporaryName(name)) << name;
}

TEST(ContentPlan, WorkedExample) {
    const SourceKey a{"/m/a.mp3", 100, 1}, b{"/m/b.mp3", 100, 2}, c{"/m/c.mp3", 300, 3}, d{"/m/d.mp3", 400, 4};
    using Stamp = platform::FileStamp;
    const WantedContent wanted = {{"00000000.trm", b}, {"00000001.trm", a}, {"00000002.trm", c}, {"00000004.trm", d}};
    const std::map<std::string, ContentRecord> described = {
        {"00000000.trm", {a, {100, 50}}}, {"00000001.trm", {b, {100, 51}}}, {"00000003.trm", {d, {400, 53}}},
        {"00000004.trm", {d, {400, 54}}}, {"00000005.trm", {c, {300, 55}}}, {"00000006.trm", {c, {300, 56}}},
        {"sorvmove-1.tmp", {a, {100, 41}}}};
    const ContentListing listing = {
        {"00000000.trm", Stamp{100, 50}}, {"00000001.trm", Stamp{100, 51}}, {"00000003.trm", Stamp{400, 53}},
        {"00000004.trm", Stamp{400, 54}},
        {"00000005.trm", Stamp{299, 55}},    // cut short
        {"00000006.trm", Stamp{300, 57}},    // written over at its size
        {"00000009.trm", Stamp{10, 59}},     // not described
        {"sorvmove-0.tmp", Stamp{5, 40}},    // a copy cut short
        {"sorvmove-1.tmp", Stamp{100, 41}}, {"sorvanel.man", Stamp{700, 60}}};
    const ContentPlan plan = planContent(wanted, described, listing);
    // 00000000.trm goes: the temporary left by a stopped run holds its song
    // already aside. No file holds c as described: it is copied.
    EXPECT_EQ(planText(plan),
              "delete 00000000.trm\n"
              "delete 00000003.trm\n"
              "delete 00000005.trm\n"
              "delete 00000006.trm\n"
              "delete 00000009.trm\n"
              "delete sorvmove-0.tmp\n"
              "rename 00000001.trm sorvmove-2.tmp\n"
              "--\n"
              "rename sorvmove-2.tmp 00000000.trm\n"
              "rename sorvmove-1.tmp 00000001.trm\n"
              "copy /m/c.mp3 00000002.trm\n"
              "--\n");
    EXPECT_EQ(plan.kept, (std::map<std::string, ContentRecord>{{"00000004.trm", {d, {400, 54}}}}));
    EXPECT_EQ(plan.interim, (std::map<std::string, ContentRecord>{{"00000004.trm", {d, {400, 54}}},
                                                                  {"sorvmove-1.tmp", {a, {100, 41}}},
                                                                  {"sorvmove-2.tmp", {b, {100, 51}}}}));
    // A move keeps the file and its time; a copy's time is known once made.
    EXPECT_EQ(plan.filling[0].result, (ContentRecord{b, {100, 51}}));
    EXPECT_EQ(plan.filling[2].result, (ContentRecord{c, {300, 0}}));
}

// A temporary takes neither a listed name, in any case (a drive that ignores
// case holds one file for both), nor a name the manifest vouches for.
TEST(ContentPlan, TemporariesTakeNoNameInUse) {
    const SourceKey a{"/m/a.mp3", 100, 1}, b{"/m/b.mp3", 100, 2};
    const ContentPlan plan =
        planContent({{"00000001.trm", a}}, {{"00000000.trm", {a, {100, 9}}}, {"sorvmove-1.tmp", {b, {100, 9}}}},
                    {{"00000000.trm", platform::FileStamp{100, 9}}, {"SORVMOVE-0.TMP", platform::FileStamp{7, 9}}});
    EXPECT_EQ(planText(plan),
              "delete SORVMOVE-0.TMP\n"
              "rename 00000000.trm sorvmove-2.tmp\n"
              "--\n"
              "rename sorvmove-2.tmp 00000001.trm\n"
              "--\n");
}

TEST(ContentPlan, UnchangedDriveNeedsNothing) {
    WantedContent wanted;
    std::map<std::string, ContentRecord> described;
    ContentListing listing;
    for (std::int16_t k = 0; k < 50; ++k) {
        const SourceKey song{"/m/" + std::to_string(k) + ".mp3", 100 + k, k};
        wanted[contentFileName(k)] = song;
        described[contentFileName(k)] = {song, {song.stamp.size, 5000 + k}};
        listing[contentFileName(k)] = {song.stamp.size, 5000 + k};
    }
    listing["sorvanel.man"] = {4000, 1};
    const ContentPlan plan = planContent(wanted, described, listing);
    EXPECT_EQ(plan.kept, described);
    EXPECT_EQ(planText(plan), "--\n--\n");
}

TEST(ContentPlan, AllNumbersShiftedIsRenamesOnly) {
    std::vector<SourceKey> songs;
    for (int k = 0; k < 40; ++k) songs.push_back({"/m/" + std::to_string(k) + ".mp3", 100, k});
    Drive drive;
    drive.manifest.emplace();
    for (std::int16_t k = 1; k < 40; ++k) {   // the first song was removed
        drive.files[contentFileName(k)] = {songs[k], writtenNow(100)};
        (*drive.manifest)[contentFileName(k)] = {songs[k], drive.files[contentFileName(k)].stamp};
        drive.claims[contentFileName(k)].insert(songs[k]);
    }
    WantedContent wanted;
    for (std::int16_t k = 1; k < 40; ++k) wanted[contentFileName(k - 1)] = songs[k];
    const ContentPlan plan = planContent(wanted, *drive.manifest, listingOf(drive));
    EXPECT_EQ(plan.clearing.size(), 39u);
    EXPECT_EQ(plan.filling.size(), 39u);
    for (const ContentOperation& operation : plan.filling) EXPECT_EQ(operation.kind, ContentOperation::Kind::Rename);
    ASSERT_TRUE(runPlan(drive, wanted, SIZE_MAX, false));
    expectWantedState(drive, wanted);
}

TEST(ContentPlan, RandomDrivesEndInTheWantedStateWithFewestCopies) {
    for (unsigned seed = 1; seed <= 600; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CaseMaker maker(seed);
        Case made = maker.make();
        const std::size_t copiesNeeded = fewestCopies(made.drive, made.wanted);
        const ContentPlan plan = planContent(made.wanted, made.drive.manifest.value_or(std::map<std::string, ContentRecord>()),
                                             listingOf(made.drive));
        const std::size_t copies = static_cast<std::size_t>(
            std::count_if(plan.filling.begin(), plan.filling.end(),
                          [](const ContentOperation& op) { return op.kind == ContentOperation::Kind::Copy; }));
        EXPECT_EQ(copies, copiesNeeded);
        const DriveFile notes = made.drive.files.at("notes.txt");
        ASSERT_TRUE(runPlan(made.drive, made.wanted, SIZE_MAX, false));
        expectWantedState(made.drive, made.wanted);
        EXPECT_EQ(made.drive.files.at("notes.txt").holds, notes.holds);
        if (HasFailure()) return;
    }
}

// A run killed before any of its steps, a copy cut short or not, leaves a
// drive that one more run makes right: for the same songs, for the songs of
// the run before (a size check alone would be fooled there), or for others.
TEST(ContentPlan, RunKilledAnywhereIsRepairedByTheNext) {
    for (unsigned seed = 1; seed <= 100; ++seed) {
        CaseMaker maker(1000 + seed);
        const Case made = maker.make();
        const WantedContent wantedAfter[3] = {made.wanted, maker.wantedOf(made.previous),
                                              maker.wantedOf(maker.changed(made.previous))};
        for (std::size_t crashAt = 0;; ++crashAt) {
            bool finished = false;
            for (const bool tornCopy : {false, true}) {
                for (const WantedContent& next : wantedAfter) {
                    SCOPED_TRACE("seed " + std::to_string(seed) + ", killed before step " + std::to_string(crashAt) +
                                 (tornCopy ? ", copy cut short" : ""));
                    Drive drive = made.drive;
                    finished = runPlan(drive, made.wanted, crashAt, tornCopy);
                    ASSERT_TRUE(runPlan(drive, next, SIZE_MAX, false));
                    expectWantedState(drive, next);
                    if (HasFailure()) return;
                }
            }
            if (finished) break;
        }
    }
}

}  // namespace
