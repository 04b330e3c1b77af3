// The tree reader and page writer over a fuzzed tree file. Every page written
// must be well-formed XML read as Windows-1252, and the pages and progress
// lines must be those of the streaming writer the indexed one replaced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/paths.h"
#include "device/page_writer.h"
#include "formats/tree_file.h"
#include "base/text_file.h"
#include "fuzz_support.h"
#include "support/device_oracle.h"
#include "xml_check.h"

namespace fs = std::filesystem;

namespace {

// The player's drive is the page folder less "usr/db": a song path below
// "kx40" lies on the drive and the page names it where it lies.
const std::string kPageFolder = joinDestPath("kx40", "usr\\db");
const std::string kTreePath = settingsFile("sorvtree.txt");

using Pages = std::map<std::string, std::string>;

template <typename Write>
Pages writePages(Write write, std::string& progress) {
    std::error_code ignored;
    fs::remove_all("kx40", ignored);
    fs::create_directories(kPageFolder);
    collectProgress();
    write(kPageFolder, kTreePath);
    for (const std::string& line : takeProgress()) progress += line + "\n";
    Pages pages;
    for (const fs::directory_entry& entry : fs::directory_iterator(kPageFolder))
        pages[entry.path().filename().string()] = readWholeFile(entry.path().string()).value_or("");
    return pages;
}

std::string listing(const Pages& pages) {
    std::string text;
    for (const auto& [name, page] : pages) text += name + " " + std::to_string(page.size()) + "\n";
    return text;
}

// A tree that holds one menu number twice names two menus by one page file:
// the pages of one are overwritten, in part, by the other's, and the two
// writers overwrite in different orders. The builder gives every menu its own
// number, so such a tree never comes from a run; it is only run, not checked.
bool repeatsMenuNumber(std::string_view tree) {
    TreePieces pieces;
    pieces.assign(std::string(tree));
    std::set<std::uint16_t> numbers;
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
        if (treeLineKind(pieces.text(piece)) != TreeLineKind::Menu) continue;
        const auto menu = parseMenuLine(pieces.text(piece));
        if (menu && !numbers.insert(menu->menuNumber).second) return true;
    }
    return false;
}

// Set while a known page fault is not mended yet, so that a run can look for
// other faults past it.
bool skipXmlCheck = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    skipXmlCheck = std::getenv("SORVANEL_FUZZ_SKIP_XML_CHECK") != nullptr;
    createFuzzWorkspace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InWorkspace inWorkspace;
    writeWholeFile(kTreePath, std::string_view(reinterpret_cast<const char*>(data), size));

    std::string expectedProgress;
    const Pages expected = writePages(oracle::writeMenuPages, expectedProgress);
    std::string progress;
    const Pages pages = writePages(
        [](const std::string& folder, const std::string& tree) {
            RunCounts counts;
            return ::writeMenuPages(folder, tree, counts);
        },
        progress);

    const std::string_view tree(reinterpret_cast<const char*>(data), size);
    if (repeatsMenuNumber(tree)) return 0;
    if (listing(pages) != listing(expected)) reportMismatch("page files differ", listing(expected), listing(pages));
    for (const auto& [name, page] : pages) {
        const std::string& oraclePage = expected.at(name);
        if (page != oraclePage) reportMismatch(("page " + name + " differs").c_str(), oraclePage, page);
    }
    if (progress != expectedProgress) reportMismatch("progress lines differ", expectedProgress, progress);

    if (skipXmlCheck) return 0;
    for (const auto& [name, page] : pages) {
        const XmlCheck check = checkWellFormed(page);
        if (!check.wellFormed) {
            const std::size_t from = check.offset > 80 ? check.offset - 80 : 0;
            const std::string what = "page " + name + " is not well-formed: " + check.reason + " at byte " +
                                     std::to_string(check.offset);
            reportFault(what.c_str(), std::string_view(page).substr(from, 160));
        }
    }
    return 0;
}
