/*
 * Turns records into a sorted list of display texts without duplicates. ListFormat builds an entry
 * from a record by filling in the codes of the format, and ListBuilder collects pointers to such
 * entries. Once all are added, finish merges name lists by their key, sorts, drops repeats and
 * trims; extractList runs this whole path over a file. Entries are views into EntryStorage or into
 * the caller's memory, so that memory must last as long as the finished list is read.
 */
#include "menu/list_extraction.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/decimal_text.h"
#include "base/file_handle.h"
#include "base/progress_log.h"
#include "base/text_lines.h"
#include "menu/template_language.h"
#include "formats/library_format.h"

namespace {


// The closing bracket is left out because the replaced range stops before it, so the group's own
// bracket stays in place.
constexpr std::string_view kVariousGroup = "<Various";
constexpr std::string_view kAlbumSongsFormat = "$n $t";

// Entries of these lists get a key and bracketed groups in prepare, which mergeByKey later uses;
// the test relies on the name fields having indexes between playlist and genre.
bool isNameList(std::int16_t listIndex) { return listIndex >= kFieldPlaylist && listIndex <= kFieldGenre; }
bool isSongList(std::int16_t listIndex) { return listIndex == kFieldTitleLine || listIndex == kListAlbumSongs; }

// The decimal value at the start of a field, as atol reads it, held to 32 bits.
std::int32_t decimalValue(std::string_view field) {
    // strtoll needs a terminated text, which a view does not promise. A field without leading
    // digits gives 0.
    const std::string text(field);
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// Pairs the bracketed groups after the two keys; a group of b that differs
// from a's becomes "<Various>".
void markDifferingGroups(std::string_view a, std::size_t aKeyEnd, std::string& b, std::size_t bKeyEnd) {
    // The search starts behind the keys, which are known to be equal. With "<Abba> <Gold>" as a
    // and "<Abba> <Arrival>" as b, b becomes "<Abba> <Various>".
    std::size_t aGroup = a.find('<', aKeyEnd);
    std::size_t bGroup = b.find('<', bKeyEnd);
    while (aGroup != std::string::npos && bGroup != std::string::npos) {
        const std::size_t aEnd = a.find('>', aGroup);
        const std::size_t bEnd = b.find('>', bGroup);
        if (aEnd != std::string::npos && bEnd != std::string::npos) {
            const std::string_view aText(a.data() + aGroup, aEnd - aGroup);
            const std::string_view bText(b.data() + bGroup, bEnd - bGroup);
            if (aText.size() != bText.size() || compareNoCase(aText, bText) != 0)
                b.replace(bGroup, bEnd - bGroup, kVariousGroup);
        }
        aGroup = a.find('<', aGroup + 1);
        // A replacement may change the length of b but leaves its opening bracket at bGroup, so
        // searching from the next character still finds the following group.
        bGroup = b.find('<', bGroup + 1);
    }
}

// Equal keys: the texts before the first ">" are as long and equal without
// regard to case.
bool sameKey(const PreparedEntry& a, const PreparedEntry& b, std::size_t& aKeyEnd, std::size_t& bKeyEnd) {
    // An entry without ">" has no key and equals no other. The two positions are of use to the
    // caller only when the result is true.
    aKeyEnd = a.text.find('>');
    bKeyEnd = b.text.find('>');
    if (aKeyEnd == std::string::npos || bKeyEnd == std::string::npos || aKeyEnd != bKeyEnd) return false;
    return compareNoCase(a.text.substr(0, aKeyEnd), b.text.substr(0, bKeyEnd)) == 0;
}

// Two entries can have the same text and yet begin their payload at different places, so the
// formatted length has to match as well.
bool identicalEntries(const PreparedEntry* a, const PreparedEntry* b) {
    if (a->formattedLength != b->formattedLength || a->text.size() != b->text.size()) return false;
    return a->text.data() == b->text.data() || a->text == b->text;
}

// sortTable's order (which of two equal entries ends later decides what the
// merging and de-duplication keep), reached without its quadratic cases.
void sortEntries(std::vector<const PreparedEntry*>& entries) {
    // The three arrays run in parallel: texts[i] and heads[i] must belong to entries[i] when the
    // sort starts.
    std::vector<std::string_view> texts;
    std::vector<std::uint64_t> heads;
    texts.reserve(entries.size());
    heads.reserve(entries.size());
    for (const PreparedEntry* entry : entries) {
        texts.push_back(entry->text);
        heads.push_back(entry->head);
    }
    sortByHeadExactly(entries, texts, heads, identicalEntries);
}

bool equalNoCase(const PreparedEntry& a, const PreparedEntry& b) {
    // Different heads settle the matter without reading the texts. This holds only while
    // foldedHead gives the same value to texts that differ in case alone.
    if (a.head != b.head) return false;
    if (a.text.data() == b.text.data() && a.text.size() == b.text.size()) return true;
    return compareNoCase(a.text, b.text) == 0;
}

}  // namespace

// ---- EntryStorage ------------------------------------------------------------

EntryStorage::EntryStorage() = default;
EntryStorage::~EntryStorage() = default;

char* EntryStorage::room(std::size_t size) {
    // A text is kept in one piece: with 65000 bytes used, a request for 1000 exceeds 65536 and
    // opens a new block, leaving the rest unused. A request larger than a block gets one of its
    // own size. Growth of blocks_ moves the pointers, not the characters, so earlier views stay
    // valid.
    if (blocks_.empty() || used_ + size > size_) {
        size_ = std::max(kEntryBlockSize, size);
        blocks_.push_back(std::make_unique<char[]>(size_));
        used_ = 0;
    }
    char* const start = blocks_.back().get() + used_;
    used_ += size;
    return start;
}

std::string_view EntryStorage::keep(std::string_view text) {
    if (text.empty()) return {};
    char* const start = room(text.size());
    std::copy(text.begin(), text.end(), start);
    return std::string_view(start, text.size());
}

PreparedEntry EntryStorage::entry(std::string_view text, std::size_t formattedLength, bool ownText) {
    PreparedEntry prepared;
    prepared.text = ownText ? keep(text) : text;
    prepared.head = foldedHead(text);
    prepared.formattedLength = formattedLength;
    return prepared;
}

// ---- ListFormat ----------------------------------------------------------------

ListFormat::ListFormat(std::int16_t listIndex, std::string_view templateBody)
    : listIndex_(listIndex), format_(formatAttribute(templateBody)) {
    // An FMT attribute takes precedence. Because the default begins with "$n", finish strips
    // leading zeros from these entries too.
    if (!format_ && listIndex == kListAlbumSongs) format_ = kAlbumSongsFormat;
}

// Must be true before prepare is called, since prepare indexes the record's fields with the list
// index unchecked.
bool ListFormat::listsAField() const { return listIndex_ >= kFieldTitleLine && listIndex_ <= kListAlbumSongs; }

// The scratch strings are reused from call to call to save allocations, so one ListFormat must not
// prepare entries on two threads at once.
PreparedEntry ListFormat::prepare(const RecordFields& fields, EntryStorage& storage, bool fieldsStay) const {
    if (!format_) {
        // The songs of an album always have a format; their field is the title line.
        const int field = listIndex_ == kListAlbumSongs ? kFieldTitleLine : listIndex_;
        PreparedEntry entry = storage.entry(fields[static_cast<std::size_t>(field)],
                                            fields[static_cast<std::size_t>(field)].size(), !fieldsStay);
        entry.usesPlaylist = field == kFieldPlaylist;
        return entry;
    }
    std::string& text = scratch_;
    text.assign(formatText(*format_));
    const TitleLineParts title = splitTitleLine(fields[kFieldTitleLine]);
    const bool titleFound = substituteCode(text, "$t", title.title, false, false);

    // The brackets mark the values that may differ between entries of one key. For an artist list
    // with "$a - $l", Abba and Gold give "<Abba> <Abba> - <Gold>"; the front copy is the key.
    const bool brackets = isNameList(listIndex_);
    const bool usesPlaylist =
        substituteCode(text, "$p", fields[kFieldPlaylist], listIndex_ == kFieldPlaylist, brackets);
    substituteCode(text, "$a", fields[kFieldArtist], listIndex_ == kFieldArtist, brackets);
    substituteCode(text, "$l", fields[kFieldAlbum], listIndex_ == kFieldAlbum, brackets);
    substituteCode(text, "$g", fields[kFieldGenre], listIndex_ == kFieldGenre, brackets);

    // The number texts are made only for an entry that still holds the code.
    if (text.find("$n") != std::string::npos) {
        numberText_.clear();
        appendTwoDigits(numberText_, decimalValue(fields[kFieldTrack]));
        substituteCode(text, "$n", numberText_, false, false);
    }
    if (text.find("$d") != std::string::npos) {
        // The length is divided by 1000 and the remainder dropped: 245999 gives 245 seconds, hence
        // 4 minutes and 5 seconds.
        const std::int32_t seconds = decimalValue(fields[kFieldLength]) / 1000;
        numberText_.clear();
        appendTwoDigits(numberText_, seconds / 60);
        numberText_.push_back(':');
        appendTwoDigits(numberText_, seconds % 60);
        substituteCode(text, "$d", numberText_, false, false);
    }

    // The payload goes behind the finished text: a path holding "$l" must not
    // have the album written into it.
    const std::size_t formattedLength = text.size();
    // A song format without "$t" gets no payload. Since the payload is part of the text, songs
    // that look alike but differ in payload remain separate entries in finish.
    if (titleFound && isSongList(listIndex_) && title.hasPayload) {
        text.push_back(' ');
        text.append(title.payload);
    }
    PreparedEntry entry = storage.entry(text, formattedLength, true);
    entry.usesPlaylist = usesPlaylist;
    return entry;
}

// ---- ListBuilder ---------------------------------------------------------------

bool substituteCode(std::string& entry, std::string_view code, std::string_view value, bool keyFlag,
                    bool bracketFlag) {
    std::size_t position = entry.find(code);
    if (position == std::string::npos) return false;
    std::string copied;
    std::string_view shaped = trimmedLineEnds(value);
    // A value taken from the entry itself must survive the entry's changes.
    if (shaped.data() >= entry.data() && shaped.data() < entry.data() + entry.size()) {
        copied.assign(shaped.begin(), shaped.end());
        shaped = copied;
    }

    // The key carries the full value, before any width.
    if (keyFlag) {
        // One insertion makes room for the value, two brackets and a blank. The filler is "<", so
        // the opening bracket is already there and only the rest is overwritten.
        entry.insert(0, shaped.size() + 3, '<');
        std::copy(shaped.begin(), shaped.end(), entry.begin() + 1);
        entry[shaped.size() + 1] = '>';
        entry[shaped.size() + 2] = ' ';
        // The code has moved right by the inserted length; the width digits and the replacement
        // below are found from the new position.
        position += shaped.size() + 3;
    }

    std::size_t codeLength = code.size();
    unsigned long width = 0;
    const std::size_t digits = readWidthDigits(std::string_view(entry).substr(position + code.size()), width);
    // With a width of 0 the digits are not counted as part of the code and stay in the text. For
    // "$a20", two digits extend the replaced range from 2 to 4 characters.
    if (digits > 0 && width != 0) {
        if (copied.empty()) copied.assign(shaped.begin(), shaped.end());
        applyWidth(copied, width, entry[position + code.size()] == '0');
        // applyWidth may have reallocated or resized the copy, so the view must be taken again.
        shaped = copied;
        codeLength += digits;
    }
    if (!bracketFlag) {
        entry.replace(position, codeLength, shaped);
    } else {
        entry.replace(position, codeLength, shaped.size() + 2, '<');
        std::copy(shaped.begin(), shaped.end(), entry.begin() + static_cast<std::ptrdiff_t>(position) + 1);
        entry[position + shaped.size() + 1] = '>';
    }
    return true;
}

ListBuilder::ListBuilder(std::int16_t listIndex, std::string_view templateBody, bool verbose)
    : format_(listIndex, templateBody), verbose_(verbose) {}

ListBuilder::~ListBuilder() = default;

// Passing false makes a plain entry copy its field, as the caller may reuse the record's buffers
// before finish.
void ListBuilder::add(const RecordFields& fields) { add(format_.prepare(fields, storage_, false)); }

// The entry is copied but its characters are not: the text it views must outlive the list. Holding
// it by pointer keeps its address fixed while owned_ grows.
void ListBuilder::add(const PreparedEntry& entry) {
    owned_.push_back(std::make_unique<PreparedEntry>(entry));
    entries_.push_back(owned_.back().get());
}

void ListBuilder::addKept(const PreparedEntry& entry) { entries_.push_back(&entry); }

// Changed text gets a new entry with a fresh head; the old one is left alone, as it may belong to
// the caller.
const PreparedEntry* ListBuilder::own(std::string_view text, std::size_t formattedLength) {
    owned_.push_back(std::make_unique<PreparedEntry>(storage_.entry(text, formattedLength, true)));
    return owned_.back().get();
}

void ListBuilder::mergeByKey() {
    // The key stands at the front, so sorting brings equal keys together and one pass over
    // neighbours is enough.
    sortEntries(entries_);
    std::vector<const PreparedEntry*> merged;
    std::string changed;
    for (const PreparedEntry* next : entries_) {
        std::size_t survivorKeyEnd = 0, nextKeyEnd = 0;
        if (!merged.empty() && sameKey(*merged.back(), *next, survivorKeyEnd, nextKeyEnd)) {
            if (merged.back()->text != next->text) {
                changed.assign(next->text.begin(), next->text.end());
                // A group once set to Various stays so, because the survivor carries it into the
                // comparison with the following entry of that key.
                markDifferingGroups(merged.back()->text, survivorKeyEnd, changed, nextKeyEnd);
                // This length may no longer fit the changed text; the loop below sets it anew, as
                // an entry merged by key has a ">".
                merged.back() = own(changed, next->formattedLength);
            } else {
                merged.back() = next;
            }
        } else {
            merged.push_back(next);
        }
    }
    // Only the key prefix keeps its brackets.
    for (const PreparedEntry*& entry : merged) {
        const std::size_t keyEnd = entry->text.find('>');
        if (keyEnd == std::string::npos) continue;
        changed.assign(entry->text.begin(), entry->text.begin() + static_cast<std::ptrdiff_t>(keyEnd) + 1);
        for (std::size_t k = keyEnd + 1; k < entry->text.size(); ++k)
            if (entry->text[k] != '<' && entry->text[k] != '>') changed.push_back(entry->text[k]);
        // Name lists carry no payload, so the whole text counts as formatted. "<Abba> <Abba> -
        // <Various>" ends as "<Abba> Abba - Various".
        entry = own(changed, changed.size());
    }
    entries_ = std::move(merged);
}

const std::vector<std::string_view>& ListBuilder::finish() {
    if (format_.hasFormat() && isNameList(format_.listIndex())) mergeByKey();
    // Merging has altered texts and removed brackets, so the earlier order may no longer hold, and
    // the next loop compares only neighbours.
    sortEntries(entries_);

    // Of two neighbours equal without regard to case, the later one stays.
    std::vector<const PreparedEntry*> distinct;
    distinct.reserve(entries_.size());
    for (const PreparedEntry* next : entries_) {
        if (!distinct.empty() && equalNoCase(*distinct.back(), *next))
            distinct.back() = next;
        else
            distinct.push_back(next);
    }

    // Leading zeros (under "$n" first) and blanks go from the formatted text only.
    const bool trimmed = format_.hasFormat();
    // Zeros are cut after sorting, so that 02 still comes before 10. In "00 Intro" the zeros move
    // the cut to 2 and the blank to 3, leaving "Intro".
    const bool zeros = trimmed && format_.format().substr(0, 2) == "$n";
    list_.clear();
    list_.reserve(distinct.size());
    for (const PreparedEntry* entry : distinct) {
        std::size_t cut = 0;
        if (zeros)
            while (cut < entry->formattedLength && entry->text[cut] == '0') ++cut;
        if (trimmed)
            while (cut < entry->formattedLength && entry->text[cut] == ' ') ++cut;
        list_.push_back(entry->text.substr(cut));
    }

    logListEntries(format_.listIndex(), list_, verbose_);
    return list_;
}

void logListEntries(std::int16_t listIndex, const std::vector<std::string_view>& entries, bool verbose) {
    if (!verbose) return;
    // The word "songs" stands for every kind of list.
    logProgress(false, "         Found %d songs in index %d", static_cast<int>(entries.size()), static_cast<int>(listIndex));
    // The views are not terminated, so the length goes along as the precision, which printf
    // formats take as an int.
    for (std::size_t k = 0; k < entries.size(); ++k)
        logProgress(false, "            %d) %.*s", static_cast<int>(k + 1), static_cast<int>(entries[k].size()),
                    entries[k].data());
}

std::optional<StringList> extractList(const std::string& recordFilePath, std::int16_t listIndex,
                                      std::string_view templateBody, bool verbose) {
    ListBuilder builder(listIndex, templateBody, verbose);
    // Tested before the file is opened and before prepare could index a field. A file that opens
    // but holds no records gives an empty list instead of no list.
    if (!builder.format().listsAField()) return std::nullopt;

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(recordFilePath.c_str(), "rb"));
    if (!file) return std::nullopt;
    RecordLines record;
    RecordFields fields;
    while (readRecord(file.get(), record, kListLineCapacity) != RecordRead::End) {
        for (std::size_t k = 0; k < fields.size(); ++k) fields[k] = record.fields[k];
        builder.add(fields);
    }
    file.reset();
    const std::vector<std::string_view>& entries = builder.finish();
    // The views die with the builder on return, so their texts are copied into strings.
    return StringList(entries.begin(), entries.end());
}
