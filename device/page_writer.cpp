#include "device/page_writer.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "base/crash_point.h"
#include "base/file_handle.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "base/text_lines.h"
#include "formats/drive_layout.h"
#include "formats/tree_file.h"
#include "device/song_copy.h"
#include "device/xml_escape.h"
#include "platform/platform.h"

namespace {

using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::string_view kPageHeader =
    "<upnp:BrowseResponse xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
    "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\"><Result><DIDL-Lite>\n";

// The counts on a menu's pages stop at its last page, so that the player
// never asks for a page that is not there.
constexpr int kLastPageNumber = static_cast<int>(kMaxMenuPages) - 1;
constexpr int kMaxMenuEntries = (kLastPageNumber + 1) * kEntriesPerPage;  // 819200
constexpr const char* kEntryLimitStart = "   ERROR: Menu '";
constexpr const char* kEntryLimitEnd = "' has more than 819200 entries; later entries are not shown";
static_assert(kMaxMenuEntries == 819200, "the limit's line names the entries a menu shows");

void put(std::string& page, std::string_view text) { page.append(text.data(), text.size()); }

std::string hex4(std::uint16_t number) {
    std::string digits;
    appendHex(digits, number, 4);
    return digits;
}

// The id of a menu's container, and the parentID of everything on its pages.
std::string parentIdOf(std::uint16_t menuNumber, int depth) {
    return depth == 0 ? std::string("0") : "menu" + hex4(menuNumber);
}


struct PendingContainer {
    bool pending = false;
    std::uint16_t menuNumber = 0;
    std::string title;
    std::size_t piece = 0;  // its MENU line, whose entries are the container's childCount
};

void writeContainer(std::string& page, const PendingContainer& container, const std::string& parentId,
                    int childCount) {
    put(page, "<container id=\"menu" + hex4(container.menuNumber) + "\" parentID=\"" + parentId +
                  "\" childCount=\"" + std::to_string(childCount) +
                  "\" restricted=\"false\" searchable=\"false\"><dc:title>");
    appendPageText(page, container.title);
    put(page, "</dc:title><upnp:class>object.container.mediaLibrary</upnp:class></container>\n");
}

void writeItem(std::string& page, const FileLineValues& song, const std::string& parentId,
               const std::string& pageFolder, const ConvertedMp3s& converted) {
    put(page, "<item id=\"");
    appendHex(page, static_cast<std::uint16_t>(song.recordNumber), 8);
    put(page, "\" parentID=\"");
    put(page, parentId);
    put(page, "\" restricted=\"false\"><dc:title>");
    appendPageText(page, song.displayText);
    put(page, "</dc:title><res protocolInfo=\"file:*:audio/mpeg:*\" ");
    put(page, "size=\"");
    appendPageAttribute(page, song.fileSize);
    put(page, "\" duration=\"");
    appendPageAttribute(page, song.playingTime);
    put(page, "\" bitrate=\"");
    appendPageAttribute(page, song.bitrate);
    put(page, "\">");
    // A song the player plays where it lies is pointed at there.
    if (playedFile(song.path, pageFolder, converted).whereItLies) {
        put(page, "file:");
        put(page, escapeXml(platform::deviceSongPath(pageFolder, song.path)));
    } else {
        put(page, kContentResource);
        put(page, contentFileName(song.recordNumber));
    }
    put(page, "</res><upnp:class>object.item.audioItem.musicTrack</upnp:class>");
    put(page, "<upnp:artist>");
    appendPageText(page, song.artist);
    put(page, "</upnp:artist></item>\n");
}

// The menus' levels, found in one pass over the pieces. The entries of a
// piece are the pieces of exactly one TAB more that follow it before the next
// piece of its own depth or less: for a MENU line, its sub-menu's entries,
// which are the childCount of its container and the TotalMatches of its
// pages. The top level holds the pieces of the writer's depth before the
// first piece of less; nothing after that piece is ever read.
class MenuLevels {
public:
    // False when the index cannot be held in memory.
    bool build(const TreePieces& pieces, int topDepth);

    std::size_t top() const { return top_; }
    std::size_t entryCount(std::size_t owner) const { return entryBegin_[owner + 1] - entryBegin_[owner]; }
    // The entries its pages show: all of them up to the last page number.
    int shownCount(std::size_t owner) const {
        return static_cast<int>(std::min<std::size_t>(entryCount(owner), kMaxMenuEntries));
    }
    std::size_t entry(std::size_t owner, std::size_t number) const { return entries_[entryBegin_[owner] + number]; }

private:
    std::size_t top_ = 0;                    // the owner of the top level: one past the last piece
    std::vector<std::uint32_t> entryBegin_;  // per owner, where its entries start in entries_; one more at the end
    std::vector<std::uint32_t> entries_;     // piece numbers, grouped by owner, in tree order
};

bool MenuLevels::build(const TreePieces& pieces, int topDepth) {
    std::size_t levelEnd = 0;
    while (levelEnd < pieces.size() && pieces.depth(levelEnd) >= topDepth) ++levelEnd;
    if (levelEnd >= std::numeric_limits<std::uint32_t>::max() - 1) return false;
    top_ = levelEnd;
    try {
        constexpr std::uint32_t kNoOwner = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> ownerOf(levelEnd, kNoOwner);
        entryBegin_.assign(levelEnd + 2, 0);
        // The pieces still open, by strictly growing depth: the nearest piece of
        // less depth than the current one is the last of them (or the top).
        std::vector<std::uint32_t> open;
        for (std::size_t at = 0; at < levelEnd; ++at) {
            const int depth = pieces.depth(at);
            while (!open.empty() && pieces.depth(open.back()) >= depth) open.pop_back();
            const std::size_t owner = open.empty() ? top_ : open.back();
            const int ownerDepth = open.empty() ? topDepth - 1 : pieces.depth(owner);
            if (ownerDepth + 1 == depth) {
                ownerOf[at] = static_cast<std::uint32_t>(owner);
                ++entryBegin_[owner + 1];
            }
            open.push_back(static_cast<std::uint32_t>(at));
        }
        for (std::size_t owner = 1; owner < entryBegin_.size(); ++owner) entryBegin_[owner] += entryBegin_[owner - 1];
        entries_.assign(entryBegin_.back(), 0);
        // Filling moves each owner's start on to its end, the next owner's start ...
        for (std::size_t at = 0; at < levelEnd; ++at)
            if (ownerOf[at] != kNoOwner) entries_[entryBegin_[ownerOf[at]]++] = static_cast<std::uint32_t>(at);
        // ... so one step back gives the starts again.
        for (std::size_t owner = entryBegin_.size() - 1; owner > 0; --owner) entryBegin_[owner] = entryBegin_[owner - 1];
        entryBegin_[0] = 0;
        return true;
    } catch (const std::bad_alloc&) {
        entryBegin_.clear();
        entries_.clear();
        return false;
    }
}

struct PageRun {
    const TreePieces& pieces;
    const MenuLevels& levels;
    const std::string& pageFolder;
    const ConvertedMp3s& converted;
    PageSink& sink;
    bool logMenus;
    std::vector<std::string>* entryLimitLines = nullptr;   // each line logged for a menu past the page limit
};

// Pages straight into the page folder, each created when it is begun, as the
// full run has always written them.
class FolderPageSink final : public PageSink {
public:
    explicit FolderPageSink(const std::string& pageFolder) : pageFolder_(pageFolder) {}

    int notWritten = 0;  // the pages that could not be created or written

    bool begin(const std::string& pageName) override {
        const std::string path = joinDestPath(pageFolder_, pageName);
        crashPoint();
        FileHandle file(platform::openFileForWriting(path, "wb"));
        if (!file) {
            logProgress(false, "   ERROR: Could not write menu page '%s'", path.c_str());
            ++notWritten;
            return false;
        }
        // The page goes to the disk in one write: there are as many pages as songs.
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
        open_.push_back(std::move(file));
        return true;
    }

    void finish(const std::string& pageName, std::string_view pageBytes) override {
        const std::string path = joinDestPath(pageFolder_, pageName);
        // Pages are finished in the reverse order of their beginning: a
        // sub-menu's before the page that lists it. A tree that gives two
        // menus one number has both pages of a name open at once, as files
        // of their own.
        FileHandle file = std::move(open_.back());
        open_.pop_back();
        // A full drive must not leave a cut page behind unnoticed.
        const bool writeFailed = !platform::writeToFile(file.get(), pageBytes);
        if (!platform::closeFile(file.release()) || writeFailed) {
            logProgress(false, "   ERROR: Could not write menu page '%s'", path.c_str());
            ++notWritten;
            // No page at all rather than a cut one the player cannot read.
            platform::removeFile(path);
        }
    }

private:
    const std::string& pageFolder_;
    std::vector<FileHandle> open_;   // the pages begun, one per open menu level
};

// One page of the menu whose entries `level` owns, and the pages of the
// sub-menus on it. Pages, counts and the order of files and progress lines are
// those of a reader that streams the tree and counts and passes over the
// level from its start for every page; the index lets a page start at its
// first entry and knows every count in advance.
bool writeLevelPage(const PageRun& run, std::size_t level, std::uint16_t menuNumber, std::string_view title,
                    std::int16_t depth, std::int16_t page) {
    const std::string parentId = parentIdOf(menuNumber, depth);
    const std::string pageName = pageFileName(parentId, page);
    if (!run.sink.begin(pageName)) return false;
    std::string text;
    text.reserve(16 * 1024);  // a page of 25 songs is about 6 KB

    const int totalMatches = run.levels.shownCount(level);
    put(text, kPageHeader);

    // Every line of the menu's own depth takes a place on the page, also one
    // that writes nothing, so that pages neither repeat nor skip a line; only
    // the entries written count as returned.
    int placesTaken = 0;
    int entriesWritten = 0;
    PendingContainer container;
    // The flag changes only while progress is logged, that is while a
    // sub-menu is written; a stream reader that finds it set stops before its
    // next line, and so before counting the sub-menu's lines.
    bool aborted = abortRequested;

    const int firstEntry = page * kEntriesPerPage > 0 ? page * kEntriesPerPage : 0;
    for (int entry = firstEntry; !aborted && entry < totalMatches; ++entry) {
        if (placesTaken == kEntriesPerPage) break;
        if (container.pending) {
            writeContainer(text, container, parentId, run.levels.shownCount(container.piece));
            container.pending = false;
        }
        ++placesTaken;

        const std::size_t piece = run.levels.entry(level, static_cast<std::size_t>(entry));
        const std::string_view line = run.pieces.text(piece);
        const TreeLineKind kind = treeLineKind(line);
        if (kind == TreeLineKind::Menu) {
            const auto menu = parseMenuLine(line);
            if (!menu) continue;
            container.pending = true;
            container.menuNumber = menu->menuNumber;
            container.title = std::string(menu->title);
            container.piece = piece;
            ++entriesWritten;
            if (run.logMenus) logProgress(false, "   Writing Menu '%s'", container.title.c_str());
            for (std::int16_t subPage = 0;
                 writeLevelPage(run, piece, menu->menuNumber, container.title, static_cast<std::int16_t>(depth + 1),
                                subPage);
                 ++subPage) {
            }
            aborted = abortRequested;
        } else if (kind == TreeLineKind::File) {
            const auto song = parseFileLine(line);
            if (!song) continue;
            writeItem(text, *song, parentId, run.pageFolder, run.converted);
            ++entriesWritten;
        }
    }

    if (container.pending)
        writeContainer(text, container, parentId, aborted ? 0 : run.levels.shownCount(container.piece));
    put(text, "</DIDL-Lite></Result><NumberReturned>" + std::to_string(entriesWritten) + "</NumberReturned><TotalMatches>" +
                  std::to_string(totalMatches) + "</TotalMatches><UpdateID>0</UpdateID></upnp:BrowseResponse>");
    run.sink.finish(pageName, text);
    if (page == kLastPageNumber && !aborted && run.levels.entryCount(level) > static_cast<std::size_t>(kMaxMenuEntries)) {
        const std::string line = kEntryLimitStart + std::string(title) + kEntryLimitEnd;
        logProgress(false, "%s", line.c_str());
        if (run.entryLimitLines) run.entryLimitLines->push_back(line);
    }
    // Whole pages make menuPageCount's number; a page an abort cut short is
    // followed by the empty ones up to where the menu's entries would end.
    return page * kEntriesPerPage + placesTaken < totalMatches;
}

// Holds the tree from the file's current position on, and its levels for a
// walk that starts at `depth`.
bool loadTree(std::FILE* tree, int depth, TreePieces& pieces, MenuLevels& levels) {
    if (pieces.load(tree) && levels.build(pieces, depth)) return true;
    logProgress(false, "   ERROR: Menu tree too large to write its pages");
    return false;
}

}  // namespace

long menuPageCount(long entries) {
    if (entries <= 0) return 1;
    return std::min((entries + kEntriesPerPage - 1) / kEntriesPerPage, kMaxMenuPages);
}

std::string pageFileName(const std::string& menuId, long page) {
    char number[16];
    std::snprintf(number, sizeof number, "%03hd", static_cast<short>(page));
    return menuId + "." + number;
}

bool writeMenuPage(std::FILE* tree, const std::string& pageFolder, std::uint16_t menuNumber,
                   std::int16_t depth, std::int16_t page) {
    const long levelStart = std::ftell(tree);
    TreePieces pieces;
    MenuLevels levels;
    const bool loaded = loadTree(tree, depth, pieces, levels);
    std::fseek(tree, levelStart, SEEK_SET);
    if (!loaded) return false;
    FolderPageSink sink(pageFolder);
    const PageRun run{pieces, levels, pageFolder, kNoConvertedMp3s, sink, true};
    return writeLevelPage(run, levels.top(), menuNumber, "", depth, page);
}

long countMenuPages(const std::string& treePath) {
    TreePieces pieces;
    MenuLevels levels;
    {
        FileHandle tree(std::fopen(treePath.c_str(), "rb"));
        if (!tree) return 0;
        if (!pieces.load(tree.get()) || !levels.build(pieces, 0)) return -1;
    }
    // The menus whose pages writeLevelPage writes: the top and every readable
    // MENU line among the entries of a menu written.
    long pages = 0;
    std::vector<std::size_t> menus{levels.top()};
    while (!menus.empty()) {
        const std::size_t level = menus.back();
        menus.pop_back();
        const int shown = levels.shownCount(level);
        pages += menuPageCount(shown);
        for (int entry = 0; entry < shown; ++entry) {
            const std::size_t piece = levels.entry(level, static_cast<std::size_t>(entry));
            const std::string_view line = pieces.text(piece);
            if (treeLineKind(line) == TreeLineKind::Menu && parseMenuLine(line)) menus.push_back(piece);
        }
    }
    return pages;
}

std::vector<std::string> makeMenuPages(const std::string& pageFolder, const std::string& treePath,
                                       const ConvertedMp3s& converted, PageSink& sink, bool logMenus) {
    TreePieces pieces;
    MenuLevels levels;
    std::vector<std::string> entryLimitLines;
    {
        FileHandle tree(std::fopen(treePath.c_str(), "rb"));
        if (!tree) return entryLimitLines;
        if (!loadTree(tree.get(), 0, pieces, levels)) return entryLimitLines;
    }
    const PageRun run{pieces, levels, pageFolder, converted, sink, logMenus, &entryLimitLines};
    // The root has no title of its own.
    for (std::int16_t page = 0; writeLevelPage(run, levels.top(), 0, "", 0, page) && !abortRequested; ++page) {
    }
    return entryLimitLines;
}

StepStatus writeMenuPages(const std::string& pageFolder, const std::string& treePath, RunCounts& counts,
                          const ConvertedMp3s& converted) {
    FolderPageSink sink(pageFolder);
    makeMenuPages(pageFolder, treePath, converted, sink, true);
    counts.pagesNotWritten += sink.notWritten;
    return kStepSuccess;
}
