// Micro benchmarks of the functions that every song passes through: the text
// cleaner, the frame walk, the list extraction and the record filter, the
// record writer, one menu page, and the digest of pages and sealed files. Inputs are synthesised here; files go to a temporary folder.
//
//   micro-bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "device/page_writer.h"
#include "formats/library_format.h"
#include "menu/list_extraction.h"
#include "menu/record_filter.h"
#include "menu/record_store.h"
#include "scan/file_bytes.h"
#include "scan/frame_header.h"
#include "scan/text_cleaner.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own below the system's temporary folder, removed at exit.
const fs::path& workFolder() {
    static const struct Folder {
        Folder() : path(fs::temp_directory_path() / ("sorvanel-micro-bench-" + std::to_string(std::rand()))) {
            fs::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        fs::path path;
    } folder;
    return folder.path;
}

std::string writeWork(const std::string& name, const std::string& bytes) {
    const fs::path path = workFolder() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// ---- cleanText ---------------------------------------------------------------

void BM_CleanText(benchmark::State& state) {
    // A tag title with delimiters, quotes, control bytes and 8-bit letters.
    const std::string title = "  The \"Best\" (Live) - Caf\xE9 de l'Op\xE9ra / Bj\xF6rk & M\xF8ller\t# 2\x01";
    for (auto _ : state) {
        std::string text = title;
        cleanText(text);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(title.size()));
}
BENCHMARK(BM_CleanText);

// ---- The frame walk ----------------------------------------------------------

// MPEG-1 Layer III frames, 128 kbit/s at 44100 Hz: 417 bytes each.
std::string mpegFrames(int count) {
    constexpr std::size_t kFrameBytes = 417;
    std::string frame(kFrameBytes, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);
    frame[2] = static_cast<char>(0x90);
    frame[3] = static_cast<char>(0x40);
    std::string frames;
    for (int k = 0; k < count; ++k) frames += frame;
    return frames;
}

void BM_FrameWalk(benchmark::State& state) {
    // Some junk before the first frame, as a cut tag leaves.
    const std::string bytes = std::string(37, '\x55') + mpegFrames(static_cast<int>(state.range(0)));
    const FileBytes file(bytes);
    std::vector<std::string> lines;
    for (auto _ : state) {
        std::int32_t lengthMs = 0, bitrate = 0;
        lines.clear();
        benchmark::DoNotOptimize(walkFrameHeaders(file, 0, false, lengthMs, bitrate, lines));
        benchmark::DoNotOptimize(bitrate);
    }
}
BENCHMARK(BM_FrameWalk)->Arg(8)->Arg(30);

// ---- Record files ------------------------------------------------------------

// n songs by n / 10 artists on n / 8 albums in 30 genres, as the library
// file holds them.
std::string libraryText(int songs) {
    std::string text;
    for (int k = 0; k < songs; ++k) {
        const std::string artist = "Artist " + std::to_string(k % (songs / 10 + 1));
        const std::string title = "Song " + std::to_string(k * 7919 % songs);
        const std::string path = "/Music/" + artist + "/Album " + std::to_string(k % (songs / 8 + 1)) + "/" + title + ".mp3";
        char payload[64];
        std::snprintf(payload, sizeof payload, " <%d> <%d> <03:25> <128000> <", k, 3000000 + k);
        text += "----------\n" + title + payload + path + "> <" + artist + ">\n\n" + artist + "\nAlbum " +
                std::to_string(k % (songs / 8 + 1)) + "\nGenre " + std::to_string(k % 30) + "\n" +
                std::to_string(k % 14) + "\n205000\n" + path + "\n";
    }
    return text;
}

const std::string& libraryFile(int songs) {
    static std::vector<std::pair<int, std::string>> files;
    for (const auto& [count, path] : files)
        if (count == songs) return path;
    files.emplace_back(songs, writeWork("library-" + std::to_string(songs) + ".txt", libraryText(songs)));
    return files.back().second;
}

void BM_ExtractList(benchmark::State& state) {
    const std::string& library = libraryFile(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(extractList(library, kFieldTitleLine, "<FILES FMT=\"$a9 - $t ($d)\">", false));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ExtractList)->Arg(2048)->Arg(32768)->Unit(benchmark::kMillisecond);

// The same list over records the tree builder holds in memory.
void BM_ExtractListInMemory(benchmark::State& state) {
    RecordStore store;
    RecordIds records;
    store.load(libraryFile(static_cast<int>(state.range(0))), records);
    for (auto _ : state) {
        ListBuilder builder(kFieldTitleLine, "<FILES FMT=\"$a9 - $t ($d)\">", false);
        for (const RecordId id : records) builder.add(store.fields(id));
        benchmark::DoNotOptimize(builder.finish());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ExtractListInMemory)->Arg(2048)->Arg(32768)->Unit(benchmark::kMillisecond);

void BM_FilterRecords(benchmark::State& state) {
    const std::string& library = libraryFile(static_cast<int>(state.range(0)));
    const std::string output = (workFolder() / "sorvfile.000").string();
    for (auto _ : state) benchmark::DoNotOptimize(filterRecords(library, output, kFieldArtist, "Artist 7"));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FilterRecords)->Arg(2048)->Arg(32768)->Unit(benchmark::kMillisecond);

// What the tree builder does instead of one filter per entry: the records
// grouped once, each entry's records then taken from its group.
void BM_FilterByGroups(benchmark::State& state) {
    RecordStore store;
    RecordIds records;
    store.load(libraryFile(static_cast<int>(state.range(0))), records);
    RecordIds matching;
    for (auto _ : state) {
        const FieldGroups groups(store, records, kFieldArtist);
        groups.matching("Artist 7", matching);
        benchmark::DoNotOptimize(matching);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FilterByGroups)->Arg(2048)->Arg(32768)->Unit(benchmark::kMillisecond);

// ---- Writing records -------------------------------------------------------

// The records the scan writes for n songs, the head and the path line of each,
// as an unchanged incremental scan writes them from its cache.
std::vector<TrackRecord> trackRecords(int songs) {
    std::vector<TrackRecord> records(static_cast<std::size_t>(songs));
    for (int k = 0; k < songs; ++k) {
        TrackRecord& record = records[static_cast<std::size_t>(k)];
        record.artist = "Artist " + std::to_string(k % (songs / 10 + 1));
        record.title = "Song " + std::to_string(k * 7919 % songs);
        record.album = "Album " + std::to_string(k % (songs / 8 + 1));
        record.genre = "Genre " + std::to_string(k % 30);
        record.path = "/Music/" + record.artist + "/" + record.album + "/" + record.title + ".mp3";
        record.recordNumber = static_cast<std::int16_t>(k);
        record.trackNumber = static_cast<std::int16_t>(k % 14);
        record.fileSize = 3000000 + k;
        record.lengthMs = 205000 + k;
        record.bitrate = 128000;
    }
    return records;
}

void BM_WriteRecords(benchmark::State& state) {
    const std::vector<TrackRecord> records = trackRecords(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const TrackRecord& record : records) {
            const std::string head = recordHead(record);
            const std::string path = recordPathLine(record.path);
            bytes += head.size() + path.size();
            benchmark::DoNotOptimize(head.data());
            benchmark::DoNotOptimize(path.data());
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WriteRecords)->Arg(32768)->Unit(benchmark::kMillisecond);

// ---- One page ----------------------------------------------------------------

// The root menu with one sub-menu of 25 songs: the root page and that menu's page.
void BM_OnePage(benchmark::State& state) {
    std::string tree = "MENU0001: All Songs\n";
    for (int k = 0; k < kEntriesPerPage; ++k) {
        char line[160];
        std::snprintf(line, sizeof line, "\tFILE: Song %d <%d> <3000000> <03:25> <128000> </Music/Song %d.mp3> <Artist>\n",
                      k, k, k);
        tree += line;
    }
    const std::string treePath = writeWork("sorvtree.txt", tree);
    const fs::path pages = workFolder() / "db";
    fs::create_directories(pages);
    std::FILE* file = std::fopen(treePath.c_str(), "rb");
    if (!file) {
        state.SkipWithError("cannot open the tree file");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(writeMenuPage(file, pages.string(), 0, 0, 0));
    std::fclose(file);
}
BENCHMARK(BM_OnePage);

// ---- SHA-256 -----------------------------------------------------------------

// Bytes that are not all alike, so nothing can fold them away.
std::string digestInput(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

// 8 MiB in one piece, and one page-sized message as the page plan digests
// them; the second argument 1 takes the portable code even where the
// processor has SHA instructions.
void BM_Sha256(benchmark::State& state) {
    const std::string bytes = digestInput(static_cast<std::size_t>(state.range(0)));
    sha256ForcePortableForTests(state.range(1) != 0);
    state.SetLabel(sha256UsesShaInstructions() ? "SHA instructions" : "portable");
    for (auto _ : state) benchmark::DoNotOptimize(sha256(bytes));
    sha256ForcePortableForTests(false);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256)->ArgsProduct({{8 << 20, 6 << 10}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
