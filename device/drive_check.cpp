#include "device/drive_check.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "base/ascii_case.h"
#include "base/paths.h"
#include "base/text_file.h"
#include "device/menu_walk.h"
#include "device/page_reader.h"
#include "device/page_writer.h"
#include "formats/drive_layout.h"
#include "platform/platform.h"

namespace {

bool endsWithTrm(const std::string& name) { return endsWithNoCase(name, kContentExtension); }

// What the check takes from a page: its counts, its containers and where its
// items' songs are; the titles it leaves, so that the pages of a whole drive
// can be held at once.
struct PageSummary {
    std::string fault;  // empty when well-formed
    std::string numberReturned;
    std::string totalMatches;
    struct Entry {
        bool isContainer = false;
        std::string id;
        std::string countOrSize;  // a container's childCount, an item's size
        std::string resource;
    };
    std::vector<Entry> entries;
};

// A page that cannot be read or parsed comes back with only its fault set, so callers must look at
// the fault before using the counts or entries.
PageSummary summarisePage(PageReader& reader, const std::string& path) {
    PageSummary summary;
    const std::optional<std::string> bytes = readWholeFile(path);
    if (!bytes) {
        summary.fault = "cannot be read";
        return summary;
    }
    PageRead read = reader.read(*bytes);
    if (!read.wellFormed) {
        // An empty fault stands for a well-formed page, so a failed read that brings no text of
        // its own has to be given one.
        summary.fault = read.fault.empty() ? "unreadable" : read.fault;
        return summary;
    }
    summary.numberReturned = std::move(read.page.numberReturned);
    summary.totalMatches = std::move(read.page.totalMatches);
    summary.entries.reserve(read.page.entries.size());
    for (PageEntry& entry : read.page.entries) {
        if (entry.isContainer)
            summary.entries.push_back({true, std::move(entry.container.id), std::move(entry.container.childCount), {}});
        else
            summary.entries.push_back({false, std::move(entry.item.id), std::move(entry.item.size),
                                       std::move(entry.item.resource)});
    }
    return summary;
}

// Threads that read the pages: a drive holds tens of thousands, each read and
// parsed on its own.
constexpr unsigned kPageReaders = 4;

// A file an item names, checked once however many menus list its song.
struct NamedSong {
    std::string pagePath;  // the first page that names it
    std::string itemId;
    std::string size;
};

class DriveWalk final : public MenuWalker {
public:
    explicit DriveWalk(const std::string& destination)
        : destination_(destination),
          pageFolder_(pageFolderOf(destination)),
          contentFolder_(contentFolderOf(destination)) {}

    DriveCheck run() {
        if (!platform::folderExists(destination_)) return check_;
        if (platform::pathKind(pageFolder_) != platform::PathKind::Missing) {
            std::vector<platform::ListedFile> files;
            if (!platform::listFilesWithStamps(pageFolder_, files)) return check_;
            for (const platform::ListedFile& file : files) pagesPresent_.insert(file.name);
        }
        check_.readable = true;
        summariseAllPages();
        const std::string rootControl = joinDestPath(destination_, "usr\\root.xml");
        if (platform::pathKind(rootControl) != platform::PathKind::RegularFile)
            problem(rootControl + ": missing, the player has no root control file");
        walk();
        for (const std::string& name : pagesPresent_)
            if (!reached_.count(name)) problem(joinName(pageFolder_, name) + ": no container leads to this page");
        checkSongs();
        return check_;
    }

private:
    void problem(std::string line) { check_.problems.push_back("ERROR: " + line); }

    void summariseAllPages() {
        const std::vector<std::string> names(pagesPresent_.begin(), pagesPresent_.end());
        std::vector<PageSummary> summaries(names.size());
        std::atomic<std::size_t> next{0};
        auto read = [&] {
            PageReader reader;
            // The atomic counter hands out each index once and the vector already has its full
            // size, so the threads write to separate elements and need no lock. The shared map is
            // filled only after all of them have joined.
            for (std::size_t at; (at = next++) < names.size();)
                summaries[at] = summarisePage(reader, joinName(pageFolder_, names[at]));
        };
        std::vector<std::thread> readers;
        // Counting starts at 1 because the calling thread is a reader too: with kPageReaders at 4,
        // three threads are started and the call below is the fourth.
        for (unsigned reader = 1; reader < kPageReaders; ++reader) readers.emplace_back(read);
        read();
        for (std::thread& reader : readers) reader.join();
        for (std::size_t at = 0; at < names.size(); ++at) summaries_.emplace(names[at], std::move(summaries[at]));
    }

    PageFound lookAt(const std::string& name, std::string& totalMatches, std::vector<MenuLead>& containers) override {
        const auto found = summaries_.find(name);
        if (found == summaries_.end()) return PageFound::Missing;
        reached_.insert(name);
        ++check_.pages;
        const std::string path = joinName(pageFolder_, name);
        const PageSummary& page = found->second;
        if (!page.fault.empty()) {
            problem(path + ": not well-formed XML (" + page.fault + ")");
            return PageFound::Unreadable;
        }
        totalMatches = page.totalMatches;
        for (const PageSummary::Entry& entry : page.entries) {
            if (entry.isContainer) containers.push_back({entry.id, "", "", "", entry.countOrSize});
            else nameSong(entry, path);
        }
        return PageFound::Read;
    }

    void menuMissing(const MenuLead& lead) override {
        const std::string firstPath = joinName(pageFolder_, pageFileName(lead.menuId, 0));
        if (lead.pageName.empty()) problem(firstPath + ": missing, the player has no root menu");
        else
            problem(joinName(pageFolder_, lead.pageName) + ": container " + lead.menuId + " leads to " + firstPath +
                    ", which is missing");
        entriesOfMenu_[lead.menuId] = -1;
    }

    // The counts of a menu whose pages could all be read.
    void menuWalked(const MenuLead& lead, const std::vector<WalkedPage>& pages, long) override {
        long& entries = entriesOfMenu_[lead.menuId];
        entries = -1;
        for (const WalkedPage& page : pages)
            if (!page.readable) return;
        entries = 0;
        for (const WalkedPage& page : pages) entries += static_cast<long>(summaries_.at(page.name).entries.size());
        for (const WalkedPage& walked : pages) {
            const PageSummary& page = summaries_.at(walked.name);
            const std::string path = joinName(pageFolder_, walked.name);
            const long onPage = static_cast<long>(page.entries.size());
            if (pageCount(page.numberReturned) != onPage)
                problem(path + ": NumberReturned is " + page.numberReturned + ", the page holds " +
                        std::to_string(onPage) + " entries");
            if (pageCount(page.totalMatches) != entries)
                problem(path + ": TotalMatches is " + page.totalMatches + ", the menu's pages hold " +
                        std::to_string(entries) + " entries");
        }
    }

    void containerMet(const MenuLead& lead) override {
        const long entries = entriesOfMenu_.at(lead.menuId);
        if (entries >= 0 && pageCount(lead.childCount) != entries)
            problem(joinName(pageFolder_, lead.pageName) + ": container " + lead.menuId + " has childCount " +
                    lead.childCount + ", its pages hold " + std::to_string(entries) + " entries");
    }

    void nameSong(const PageSummary::Entry& item, const std::string& pagePath) {
        // The first item to name a resource supplies the page, id and size used later; repeats are
        // dropped. songOrder_ keeps the order of the walk, which the unordered map does not.
        if (songs_.count(item.resource)) return;
        songs_.emplace(item.resource, NamedSong{pagePath, item.id, item.countOrSize});
        songOrder_.push_back(item.resource);
    }

    void checkSongs() {
        std::vector<platform::ListedFile> content;
        // The result is not looked at: if nothing is listed, each song is still looked up by its
        // own path below.
        platform::listFilesWithStamps(contentFolder_, content);
        std::unordered_map<std::string, long long> contentSizes;
        for (const platform::ListedFile& file : content) contentSizes.emplace(joinName(contentFolder_, file.name), file.stamp.size);

        std::set<std::string> named;
        for (const std::string& resource : songOrder_) {
            const NamedSong& song = songs_.at(resource);
            const std::string file = resourceFile(resource, destination_);
            // When no file path comes out of the resource, its own text is looked up and shown in
            // the problem line.
            const std::string path = file.empty() ? resource : file;
            named.insert(path);
            long long size = -1;
            // The listing answers for the content folder without a separate query per song; a path
            // it does not hold is asked for on its own. The size stays -1 when neither finds a
            // regular file.
            if (const auto listed = contentSizes.find(path); listed != contentSizes.end()) {
                size = listed->second;
            } else if (platform::pathKind(path) == platform::PathKind::RegularFile) {
                unsigned long long bytes = 0;
                if (platform::fileSize(path, bytes)) size = static_cast<long long>(bytes);
            }
            const std::string itemOn = song.pagePath + ": item " + song.itemId + " names " + path;
            if (size < 0) problem(itemOn + ", which is missing");
            else if (song.size != std::to_string(size))
                problem(itemOn + " of " + std::to_string(size) + " bytes, the page says " + song.size);
        }
        check_.songs = static_cast<long>(songOrder_.size());

        std::vector<std::string> unnamed;
        for (const platform::ListedFile& file : content) {
            const std::string path = joinName(contentFolder_, file.name);
            if (endsWithTrm(file.name) && !named.count(path)) unnamed.push_back(path);
        }
        // Sorted so that the report does not depend on the order in which the folder was listed.
        std::sort(unnamed.begin(), unnamed.end());
        for (const std::string& path : unnamed) problem(path + ": no page names this content file");
    }

    const std::string destination_;
    const std::string pageFolder_;
    const std::string contentFolder_;
    DriveCheck check_;
    std::set<std::string> pagesPresent_;  // sorted, so that unreached pages are told in name order
    std::set<std::string> reached_;
    std::map<std::string, PageSummary> summaries_;  // every page present, by name
    std::map<std::string, long> entriesOfMenu_;     // menus walked: their entries, -1 when unknown
    std::unordered_map<std::string, NamedSong> songs_;  // by resource
    std::vector<std::string> songOrder_;
};

}  // namespace

DriveCheck checkDrive(const std::string& destination) { return DriveWalk(destination).run(); }

std::string driveCheckSummary(const DriveCheck& check) {
    char line[128];
    // The fixed text takes 41 characters and each 64-bit number at most 20, so the longest line
    // has 101 and fits the buffer.
    std::snprintf(line, sizeof line, "Checked %ld menu pages and %ld songs: %zu problems", check.pages, check.songs,
                  check.problems.size());
    return line;
}
