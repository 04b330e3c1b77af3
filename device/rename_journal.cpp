/*
 * Turns the renames of a phase into a sealed text, reads such a text back, and applies it to the
 * manifest's content records. journalOf and formatRenameJournal serve the writing side,
 * parseRenameJournal and foldRenameJournal the reading side. All of it works on values handed in,
 * so reading and writing the file itself is the caller's part.
 */
#include "device/rename_journal.h"


#include "formats/drive_layout.h"
#include "formats/sealed_text.h"

namespace {

constexpr std::string_view kRenameJournalHeader = "sorvanel-renames 1";
constexpr std::size_t kFieldCount = 8;
constexpr std::size_t kRecordNumberDigits = 8;   // as contentFileName writes them

// "%08x.trm" in lower case, the only content names a run makes.
bool isMadeContentName(std::string_view name) {
    // The length is tested first: substr throws when its start lies past the end, and the loop
    // below indexes the first eight characters unchecked.
    if (name.size() != kRecordNumberDigits + kContentExtension.size() ||
        name.substr(kRecordNumberDigits) != kContentExtension)
        return false;
    for (std::size_t i = 0; i < kRecordNumberDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Every rename goes to or from a temporary; a name of another form could
// lead outside the folder.
bool isJournalRename(std::string_view from, std::string_view to) {
    return (isMadeContentName(from) && isMoveTemporaryName(to)) ||
           (isMoveTemporaryName(from) && isMadeContentName(to));
}

// Handed to parseSealedMap as the reader of one line. The results are filled in only after all
// checks have passed, so a refused line leaves from and rename as they were.
bool parseEntry(const std::vector<std::string_view>& fields, std::string& from, JournalRename& rename) {
    if (fields.size() != kFieldCount || fields[0] != "r") return false;
    std::optional<std::string> fromName = unescaped(fields[1]);
    std::optional<std::string> toName = unescaped(fields[2]);
    std::optional<std::string> path = unescaped(fields[3]);
    const std::optional<platform::FileStamp> source = parseStampFields(fields[4], fields[5]);
    const std::optional<platform::FileStamp> file = parseStampFields(fields[6], fields[7]);
    if (!fromName || !toName || !path || !source || !file) return false;
    if (!isJournalRename(*fromName, *toName)) return false;
    from = std::move(*fromName);
    rename.to = std::move(*toName);
    rename.record = ContentRecord{SourceKey{std::move(*path), *source}, *file};
    return true;
}

}  // namespace

bool operator==(const JournalRename& a, const JournalRename& b) {
    return a.to == b.to && a.record == b.record;
}

RenameJournal journalOf(const std::vector<ContentOperation>& operations) {
    RenameJournal journal;
    // Operations of other kinds are passed over. emplace keeps the first entry should two renames
    // start from the same name.
    for (const ContentOperation& operation : operations)
        if (operation.kind == ContentOperation::Kind::Rename)
            journal.emplace(operation.from, JournalRename{operation.name, operation.result});
    return journal;
}

std::string formatRenameJournal(const RenameJournal& journal) {
    std::string body;
    body.reserve(journal.size() * 112);
    // Walking the map gives the ascending order of names that the format asks for. The fields must
    // go out in the order parseEntry takes them: "r", two names, the source path, then two stamps
    // of two fields each, eight in all.
    for (const auto& [from, rename] : journal) {
        body.push_back('r');
        appendField(body, from);
        appendField(body, rename.to);
        appendField(body, rename.record.source.path);
        appendStampFields(body, rename.record.source.stamp);
        appendStampFields(body, rename.record.file);
        body.push_back('\n');
    }
    return sealedText(kRenameJournalHeader, body);
}

std::optional<RenameJournal> parseRenameJournal(std::string_view file) {
    RenameJournal journal;
    if (!parseSealedMap(file, kRenameJournalHeader, journal, parseEntry)) return std::nullopt;
    return journal;
}

// With a rename from 0000002a.trm to sorvmove-1.tmp, a listing that holds just the temporary moves
// the record to sorvmove-1.tmp. If 0000002a.trm is still listed, the record stays where it is.
bool foldRenameJournal(const RenameJournal& journal, const ContentListing& listing,
                       std::map<std::string, ContentRecord>& described) {
    bool moved = false;
    for (const auto& [from, rename] : journal) {
        const auto record = described.find(from);
        if (record == described.end() || !(record->second == rename.record)) continue;
        if (listing.count(rename.to) == 0 || listing.count(from) != 0) continue;
        const auto target = described.find(rename.to);
        // A target the manifest already describes differently is left alone. When it has the same
        // record, dropping the source's entry is the real change.
        if (target != described.end() && !(target->second == rename.record)) continue;
        described.erase(record);
        described[rename.to] = rename.record;
        moved = true;
    }
    return moved;
}
