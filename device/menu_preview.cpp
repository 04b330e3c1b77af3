#include "device/menu_preview.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <vector>

#include "base/paths.h"
#include "base/text_file.h"
#include "base/windows1252.h"
#include "device/page_writer.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view kRootTitle = "Main Menu";
constexpr std::string_view kStylesheetName = "preview.css";

// A list like the player's: large type, one entry a row.
constexpr std::string_view kStylesheet =
    "body { font: 22px/1.4 sans-serif; margin: 1.5em auto; max-width: 44em; background: #10141c; color: #e8e8e8; }\n"
    "h1 { font-size: 1.6em; margin: 0; white-space: pre-wrap; }\n"
    ".page { color: #9aa4b8; margin: 0 0 .6em; }\n"
    "nav a { margin-right: 1.2em; }\n"
    "a { color: #8fc1ff; }\n"
    "ol { list-style: none; padding: 0; }\n"
    "li { padding: .35em .6em; border-bottom: 1px solid #2a3140; white-space: pre-wrap; }\n"
    ".count, .artist, .duration, .bitrate { color: #9aa4b8; margin-left: .8em; }\n"
    "audio { display: block; width: 100%; height: 2em; margin-top: .3em; }\n";

std::string htmlName(const std::string& page) { return page + ".html"; }

// A menu reached from a container (or the root): its title and the page the
// container stands on, where "Up" leads.
struct MenuLead {
    std::string menuId;
    std::string title;
    std::string parentPage;  // empty for the root
    std::string parentTitle;
};

class PreviewWriter {
public:
    PreviewWriter(const std::string& pageFolder, const std::string& outputFolder, const SongSource& songSource)
        : pageFolder_(pageFolder), outputFolder_(outputFolder), songSource_(songSource) {}

    PreviewOutcome run() {
        if (!write(joinName(outputFolder_, std::string(kStylesheetName)), kStylesheet)) return outcome_;
        std::deque<MenuLead> leads{{"0", std::string(kRootTitle), "", ""}};
        std::set<std::string> walked{"0"};
        while (!leads.empty()) {
            const MenuLead lead = std::move(leads.front());
            leads.pop_front();
            if (!renderMenu(lead, leads, walked)) return outcome_;
        }
        outcome_.written = outcome_.pages > 0;
        if (!outcome_.written) outcome_.problem = "The menus have no root page: " + joinName(pageFolder_, "0.000");
        return outcome_;
    }

private:
    bool write(const std::string& path, std::string_view bytes) {
        if (platform::overwriteFile(path, bytes)) return true;
        outcome_.problem = "Could not write the preview file " + path;
        return false;
    }

    std::optional<MenuPage> readPage(const std::string& path) {
        const std::optional<std::string> bytes = readWholeFile(path);
        if (!bytes) return std::nullopt;
        PageRead read = pageReader_.read(*bytes);
        if (!read.wellFormed) return std::nullopt;
        return std::move(read.page);
    }

    bool renderMenu(const MenuLead& lead, std::deque<MenuLead>& leads, std::set<std::string>& walked) {
        const std::optional<MenuPage> first = readPage(joinName(pageFolder_, pageFileName(lead.menuId, 0)));
        if (!first) return true;  // the container leads nowhere; its link shows that
        const long total = pageCount(first->totalMatches);
        const long pageTotal = std::clamp(total <= 0 ? 1L : (total + kEntriesPerPage - 1) / kEntriesPerPage, 1L,
                                          kMaxMenuPages);
        for (long number = 0; number < pageTotal; ++number) {
            const std::string name = pageFileName(lead.menuId, number);
            const std::optional<MenuPage> page = number == 0 ? first : readPage(joinName(pageFolder_, name));
            if (!page) continue;
            for (const PageEntry& entry : page->entries) {
                if (!entry.isContainer || !walked.insert(entry.container.id).second) continue;
                leads.push_back({entry.container.id, entry.container.title, name, lead.title});
            }
            const std::string html = renderPage(lead, number, pageTotal, *page);
            if (!write(joinName(outputFolder_, htmlName(name)), html)) return false;
            if (lead.menuId == "0" && number == 0 && !write(joinName(outputFolder_, "index.html"), html)) return false;
            ++outcome_.pages;
        }
        return true;
    }

    std::string renderPage(const MenuLead& lead, long number, long pageTotal, const MenuPage& page) const {
        const std::string title = htmlText(lead.title);
        const std::string pageLine = "page " + std::to_string(number + 1) + " of " + std::to_string(pageTotal);
        std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" + title + " (" + pageLine +
                           ")</title>\n<link rel=\"stylesheet\" href=\"" + std::string(kStylesheetName) +
                           "\"></head>\n<body>\n<h1>" + title + "</h1>\n<p class=\"page\">" + pageLine +
                           "</p>\n<nav>";
        if (!lead.parentPage.empty())
            html += "<a class=\"up\" href=\"" + htmlName(lead.parentPage) + "\">Up: " + htmlText(lead.parentTitle) + "</a>";
        if (number > 0) html += "<a class=\"previous\" href=\"" + htmlName(pageFileName(lead.menuId, number - 1)) + "\">Previous page</a>";
        if (number + 1 < pageTotal) html += "<a class=\"next\" href=\"" + htmlName(pageFileName(lead.menuId, number + 1)) + "\">Next page</a>";
        html += "</nav>\n<ol>\n";
        for (const PageEntry& entry : page.entries) html += entry.isContainer ? container(entry.container) : item(entry.item);
        html += "</ol>\n</body></html>\n";
        return html;
    }

    static std::string container(const PageContainer& menu) {
        return "<li class=\"menu\"><a href=\"" + htmlText(htmlName(pageFileName(menu.id, 0))) + "\">" +
               htmlText(menu.title) + "</a><span class=\"count\">" + htmlText(menu.childCount) + "</span></li>\n";
    }

    // The page states bits per second; a person reads kilobits.
    static std::string bitrateText(const std::string& bitsPerSecond) {
        if (bitsPerSecond.empty() || bitsPerSecond.size() > 9 ||
            bitsPerSecond.find_first_not_of("0123456789") != std::string::npos)
            return bitsPerSecond;
        return std::to_string(std::stol(bitsPerSecond) / 1000) + " kbps";
    }

    std::string item(const PageItem& song) const {
        std::string html = "<li class=\"song\"><span class=\"title\">" + htmlText(song.title) +
                           "</span><span class=\"artist\">" + htmlText(song.artist) + "</span><span class=\"duration\">" +
                           htmlText(song.duration) + "</span><span class=\"bitrate\">" + htmlText(bitrateText(song.bitrate)) +
                           "</span>";
        const std::string source = songSource_(song);
        if (!source.empty())
            html += "<audio controls preload=\"none\" src=\"" + htmlText(platform::fileUrl(source)) + "\"></audio>";
        return html + "</li>\n";
    }

    const std::string pageFolder_;
    const std::string outputFolder_;
    const SongSource& songSource_;
    PreviewOutcome outcome_;
    PageReader pageReader_;  // one parser for every page of the preview
};

}  // namespace

PreviewOutcome renderMenuPreview(const std::string& pageFolder, const std::string& outputFolder,
                                 const SongSource& songSource) {
    return PreviewWriter(pageFolder, outputFolder, songSource).run();
}

std::string htmlText(std::string_view pageText) {
    std::string escaped;
    escaped.reserve(pageText.size());
    for (const char c : pageText) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t') escaped += '\x7f';  // marked, made U+FFFD below
                else escaped += c;
        }
    }
    std::string utf8 = windows1252ToUtf8(escaped);
    for (std::size_t at = 0; (at = utf8.find('\x7f', at)) != std::string::npos;) utf8.replace(at, 1, "\xEF\xBF\xBD");
    return utf8;
}
