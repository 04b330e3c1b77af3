// The record reader over a fuzzed record file. Where the records can be held
// in memory (every line short enough), the store must hold exactly the
// records that the filter's line reader reads, and write them back as the
// filter would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/file_handle.h"
#include "base/text_lines.h"
#include "fuzz_support.h"
#include "menu/list_extraction.h"
#include "menu/record_filter.h"
#include "menu/record_store.h"
#include "formats/library_format.h"

namespace {

constexpr const char* kRecordPath = "records.txt";

std::string recordsAsText(const RecordSet& records) {
    std::string text;
    for (const RecordLines& record : records) {
        text += record.separator + "\n";
        for (const std::string& field : record.fields) text += field + "\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    createFuzzWorkspace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InWorkspace inWorkspace;
    writeWholeFile(kRecordPath, std::string_view(reinterpret_cast<const char*>(data), size));

    const std::optional<RecordSet> filterRecords = readRecordSet(kRecordPath);
    if (!filterRecords) reportMismatch("record file cannot be read", "records", "none");
    for (const RecordLines& record : *filterRecords) {
        if (const auto values = parseTitleLine(record.fields[kFieldTitleLine])) {
            if (values->title.size() > record.fields[kFieldTitleLine].size())
                reportMismatch("title longer than its line", record.fields[kFieldTitleLine], values->title);
        }
    }

    // The list's reader takes longer pieces; it must still end.
    {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(kRecordPath, "rb"));
        RecordLines record;
        std::size_t records = 0;
        while (readRecord(file.get(), record, kListLineCapacity) != RecordRead::End) ++records;
        if (records > size) reportMismatch("more records than bytes", std::to_string(size), std::to_string(records));
    }

    RecordStore store;
    RecordIds ids;
    if (store.load(kRecordPath, ids)) {
        if (ids.size() != filterRecords->size())
            reportMismatch("store and filter read different record counts", std::to_string(filterRecords->size()),
                           std::to_string(ids.size()));
        const std::string expected = recordsAsText(*filterRecords);
        const std::string held = store.recordText(ids);
        if (held != expected) reportMismatch("store holds other records than the filter reads", expected, held);
        // Each record's groups must find the record again.
        for (const RecordId id : ids)
            for (const std::int16_t field : {kFieldPlaylist, kFieldArtist, kFieldAlbum, kFieldGenre})
                if (store.groupOf(field, store.fields(id)[static_cast<std::size_t>(field)]) != store.group(id, field))
                    reportMismatch("a record's field does not find its own group", "", store.fields(id)[static_cast<std::size_t>(field)]);
    }
    return 0;
}
