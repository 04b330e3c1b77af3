#include "base/file_handle.h"
#include "support/device_oracle.h"

#include <array>

#include <memory>
#include <string_view>

#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "base/text_lines.h"
#include "formats/drive_layout.h"
#include "formats/tree_file.h"
#include "device/xml_escape.h"
#include "platform/platform.h"

namespace oracle {

// The tree reader as first written: fgets into a buffer of 998 characters and
// a terminating NUL.
bool readTreePiece(std::FILE* tree, std::string& line) {
    std::array<char, kTreeLineCapacity + 1> buffer;
    if (!std::fgets(buffer.data(), static_cast<int>(buffer.size()), tree)) {
        line.clear();
        return false;
    }
    line.assign(buffer.data());
    return true;
}

namespace {

using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

constexpr int kEntriesPerPage = 25;

constexpr std::string_view kPageHeader =
    "<upnp:BrowseResponse xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
    "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\"><Result><DIDL-Lite>\n";

void put(std::FILE* page, std::string_view text) { std::fwrite(text.data(), 1, text.size(), page); }

// The texts that the player shows, and the values in attributes, stand escaped on a page.
void putText(std::FILE* page, std::string_view text) {
    std::string escaped;
    appendPageText(escaped, text);
    put(page, escaped);
}

void putAttribute(std::FILE* page, std::string_view text) {
    std::string escaped;
    appendPageAttribute(escaped, text);
    put(page, escaped);
}

std::string hex4(std::uint16_t number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04hx", static_cast<unsigned short>(number));
    return digits;
}

// The id of a menu's container, and the parentID of everything on its pages.
std::string parentIdOf(std::uint16_t menuNumber, int depth) {
    return depth == 0 ? std::string("0") : "menu" + hex4(menuNumber);
}

std::string pageFileName(const std::string& pageFolder, const std::string& parentId, int page) {
    char number[16];
    std::snprintf(number, sizeof number, "%03hd", static_cast<short>(page));
    return joinDestPath(pageFolder, parentId + "." + number);
}

struct PendingContainer {
    bool pending = false;
    std::uint16_t menuNumber = 0;
    std::string title;
};

void writeContainer(std::FILE* page, const PendingContainer& container, const std::string& parentId,
                    int childCount) {
    put(page, "<container id=\"menu" + hex4(container.menuNumber) + "\" parentID=\"" + parentId +
                  "\" childCount=\"" + std::to_string(childCount) +
                  "\" restricted=\"false\" searchable=\"false\"><dc:title>");
    putText(page, container.title);
    put(page, "</dc:title><upnp:class>object.container.mediaLibrary</upnp:class></container>\n");
}

void writeItem(std::FILE* page, const FileLineValues& song, const std::string& parentId,
               const std::string& pageFolder) {
    char itemId[16];
    std::snprintf(itemId, sizeof itemId, "%08hx", static_cast<unsigned short>(song.recordNumber));
    put(page, std::string("<item id=\"") + itemId + "\" parentID=\"" + parentId +
                  "\" restricted=\"false\"><dc:title>");
    putText(page, song.displayText);
    put(page, "</dc:title><res protocolInfo=\"file:*:audio/mpeg:*\" ");
    put(page, "size=\"");
    putAttribute(page, song.fileSize);
    put(page, "\" duration=\"");
    putAttribute(page, song.playingTime);
    put(page, "\" bitrate=\"");
    putAttribute(page, song.bitrate);
    put(page, "\">");
    // A song already on the player's drive is not copied; the page points at it where it lies.
    if (platform::onDestinationDrive(pageFolder, song.path)) {
        put(page, "file:");
        put(page, escapeXml(platform::deviceSongPath(pageFolder, song.path)));
    } else {
        put(page, "file://usr/content/");
        put(page, contentFileName(song.recordNumber));
    }
    put(page, "</res><upnp:class>object.item.audioItem.musicTrack</upnp:class>");
    put(page, "<upnp:artist>");
    putText(page, song.artist);
    put(page, "</upnp:artist></item>\n");
}

// The entries of the menu whose level starts at the current position: the
// lines of exactly `depth` TABs before the first line of fewer.
int countLevelEntries(std::FILE* tree, int depth) {
    int entries = 0;
    std::string line;
    while (readTreePiece(tree, line)) {
        const int tabs = treeLineDepth(line);
        if (tabs < depth) break;
        if (tabs == depth) ++entries;
    }
    return entries;
}

}  // namespace

bool writeMenuPage(std::FILE* tree, const std::string& pageFolder, std::uint16_t menuNumber,
                   std::int16_t depth, std::int16_t page) {
    const long levelStart = std::ftell(tree);
    const std::string parentId = parentIdOf(menuNumber, depth);

    const std::string pageName = pageFileName(pageFolder, parentId, page);
    FileHandle pageFile(std::fopen(pageName.c_str(), "wb"));
    if (!pageFile) {
        logProgress(false, "   ERROR: Could not write menu page '%s'", pageName.c_str());
        std::fseek(tree, levelStart, SEEK_SET);
        return false;
    }

    const int totalMatches = countLevelEntries(tree, depth);
    std::fseek(tree, levelStart, SEEK_SET);
    put(pageFile.get(), kPageHeader);

    // Every line of the menu's own depth takes a place on the page, also one
    // that writes nothing, so that pages neither repeat nor skip a line; only
    // the entries written count as returned.
    int toPassOver = page * kEntriesPerPage;
    int placesTaken = 0;
    int entriesWritten = 0;
    int childCount = 0;
    PendingContainer container;

    std::string line;
    while (readTreePiece(tree, line)) {
        if (abortRequested) break;
        const int tabs = treeLineDepth(line);
        if (tabs == depth + 1) ++childCount;
        if (tabs < depth) break;
        if (tabs > depth) continue;
        if (placesTaken == kEntriesPerPage) break;
        if (toPassOver > 0) {
            --toPassOver;
            continue;
        }
        if (container.pending) {
            writeContainer(pageFile.get(), container, parentId, childCount);
            container.pending = false;
        }
        ++placesTaken;

        const TreeLineKind kind = treeLineKind(line);
        if (kind == TreeLineKind::Menu) {
            const auto menu = parseMenuLine(line);
            if (!menu) continue;
            container.pending = true;
            container.menuNumber = menu->menuNumber;
            container.title = std::string(menu->title);
            ++entriesWritten;
            childCount = 0;
            logProgress(false, "   Writing Menu '%s'", container.title.c_str());
            // Each sub-menu page leaves the tree right after this MENU line, so
            // reading on passes over the sub-menu's lines and counts its entries.
            for (std::int16_t subPage = 0;
                 writeMenuPage(tree, pageFolder, menu->menuNumber, static_cast<std::int16_t>(depth + 1), subPage);
                 ++subPage) {
            }
        } else if (kind == TreeLineKind::File) {
            const auto song = parseFileLine(line);
            if (!song) continue;
            writeItem(pageFile.get(), *song, parentId, pageFolder);
            ++entriesWritten;
        }
    }

    if (container.pending) writeContainer(pageFile.get(), container, parentId, childCount);
    put(pageFile.get(), "</DIDL-Lite></Result><NumberReturned>" + std::to_string(entriesWritten) +
                            "</NumberReturned><TotalMatches>" + std::to_string(totalMatches) +
                            "</TotalMatches><UpdateID>0</UpdateID></upnp:BrowseResponse>");
    // A full drive must not leave a cut page behind unnoticed.
    const bool writeFailed = std::ferror(pageFile.get()) != 0;
    if (std::fclose(pageFile.release()) != 0 || writeFailed)
        logProgress(false, "   ERROR: Could not write menu page '%s'", pageName.c_str());
    std::fseek(tree, levelStart, SEEK_SET);
    return page * kEntriesPerPage + placesTaken < totalMatches;
}

StepStatus writeMenuPages(const std::string& pageFolder, const std::string& treePath) {
    FileHandle tree(std::fopen(treePath.c_str(), "rb"));
    if (!tree) return kStepSuccess;
    for (std::int16_t page = 0; writeMenuPage(tree.get(), pageFolder, 0, 0, page) && !abortRequested; ++page) {
    }
    return kStepSuccess;
}

}  // namespace oracle
