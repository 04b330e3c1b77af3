/*
 * Turns a folder of the player's menu pages into linked HTML files that a browser can show, one
 * for each page it can read, plus a stylesheet, a script and an index.html. The two shared files
 * go out first, then the inherited walk drives the rest: one callback reads a page and hands back
 * the containers on it, another renders a menu's pages once its page total is known. The callbacks
 * share the outcome, a failure flag and the titles of menus seen so far. The first file that
 * cannot be written ends the run, and its path goes into the outcome.
 */
#include "device/menu_preview.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "base/paths.h"
#include "base/text_file.h"
#include "base/windows1252.h"
#include "device/menu_walk.h"
#include "device/page_writer.h"
#include "platform/platform.h"

namespace {

// The root's title has to be supplied here, since other menus take theirs from the container entry
// that leads to them.
constexpr std::string_view kRootTitle = "Main Menu";
// The rendered pages link to these two names with no folder, so both files must lie in the same
// folder as the pages.
constexpr std::string_view kStylesheetName = "preview.css";
constexpr std::string_view kScriptName = "preview.js";

// A list like the player's, one entry a row, small enough that a page of 25
// fits a 1280 x 800 screen; the player stays at the top.
constexpr std::string_view kStylesheet =
    "body { font: 15px/1.35 sans-serif; margin: 0 auto; max-width: 52em; background: #10141c; color: #e8e8e8; }\n"
    "header { position: sticky; top: 0; background: #10141c; padding: .6em 1em .4em; border-bottom: 1px solid #2a3140; }\n"
    "h1 { font-size: 1.3em; margin: 0; white-space: pre-wrap; }\n"
    ".page { color: #9aa4b8; margin: .1em 0 .3em; }\n"
    "nav a { margin-right: 1.2em; }\n"
    "a { color: #8fc1ff; }\n"
    ".player { display: flex; align-items: center; gap: .8em; margin-top: .3em; }\n"
    ".player audio { height: 2em; width: 24em; }\n"
    "#playing { color: #9aa4b8; white-space: pre; overflow: hidden; text-overflow: ellipsis; }\n"
    "ol { list-style: none; padding: 0 1em; margin: .3em 0; }\n"
    "li { display: grid; grid-template-columns: 2em 1fr 4.5em 5.5em; align-items: center; gap: .5em;\n"
    "     padding: 1px 0; border-bottom: 1px solid #2a3140; }\n"
    "li > .title, li > a { white-space: pre; overflow: hidden; text-overflow: ellipsis; }\n"
    "li.menu > a { grid-column: 2; }\n"
    ".count, .duration, .bitrate { color: #9aa4b8; text-align: right; }\n"
    "button.play { font-size: .8em; width: 1.9em; height: 1.5em; padding: 0; border: 1px solid #3a4458;\n"
    "     border-radius: 3px; background: #1c2230; color: #8fc1ff; cursor: pointer; }\n"
    "button.play:disabled { color: #3a4458; cursor: default; }\n";

// One player for the page: a song's button plays its file there. The title
// goes in as text, never as markup.
constexpr std::string_view kScript =
    "document.addEventListener('click', function (event) {\n"
    "  var button = event.target.closest('button.play');\n"
    "  if (!button || button.disabled) return;\n"
    "  var player = document.getElementById('player');\n"
    "  player.src = button.getAttribute('data-src');\n"
    "  document.getElementById('playing').textContent = button.parentNode.querySelector('.title').textContent;\n"
    "  player.play();\n"
    "});\n";

// The suffix is added, not swapped for the page's own extension: "0.000" becomes "0.000.html", so
// pages that differ only after the dot keep separate files.
std::string htmlName(const std::string& page) { return page + ".html"; }

// The page bitrate states bits per second; a person reads kilobits.
std::string bitrateText(const std::string& bitsPerSecond) {
    // Text that is empty, longer than nine characters or not all digits is returned as it came.
    // Nine digits reach at most 999999999, which fits even a 32-bit long, so the stol below cannot
    // throw.
    if (bitsPerSecond.empty() || bitsPerSecond.size() > 9 ||
        bitsPerSecond.find_first_not_of("0123456789") != std::string::npos)
        return bitsPerSecond;
    // Whole division drops the remainder: "128000" gives "128 kbps" and "192500" gives "192 kbps".
    return std::to_string(std::stol(bitsPerSecond) / 1000) + " kbps";
}

// The page count, the titles and the failure flag build up during a run and are not reset, so one
// object serves one run.
class PreviewWriter final : public MenuWalker {
public:
    PreviewWriter(const std::string& pageFolder, const std::string& outputFolder, const SongSource& songSource)
        : pageFolder_(pageFolder), outputFolder_(outputFolder), songSource_(songSource) {}

    PreviewOutcome run() {
        if (!write(joinName(outputFolder_, std::string(kStylesheetName)), kStylesheet)) return outcome_;
        if (!write(joinName(outputFolder_, std::string(kScriptName)), kScript)) return outcome_;
        walk();
        // The walk's callbacks cannot return a write error, so it is picked up from the flag here,
        // before the page count is judged; otherwise a failure on the first page would have its
        // message replaced by the one below.
        if (failed_) return outcome_;
        outcome_.written = outcome_.pages > 0;
        if (!outcome_.written) outcome_.problem = "The menus have no root page: " + joinName(pageFolder_, "0.000");
        return outcome_;
    }

private:
    bool write(const std::string& path, std::string_view bytes) {
        if (platform::overwriteFile(path, bytes)) return true;
        outcome_.problem = "Could not write the preview file " + path;
        failed_ = true;
        return false;
    }

    // Sets found on every path: Missing when the file cannot be read, Unreadable when its bytes do
    // not parse, Read when a page is returned.
    std::optional<MenuPage> readPage(const std::string& name, PageFound& found) {
        const std::optional<std::string> bytes = readWholeFile(joinName(pageFolder_, name));
        found = PageFound::Missing;
        if (!bytes) return std::nullopt;
        PageRead read = pageReader_.read(*bytes);
        found = read.wellFormed ? PageFound::Read : PageFound::Unreadable;
        if (!read.wellFormed) return std::nullopt;
        return std::move(read.page);
    }

    // Passes on only the match total and the containers; songs are left out because they lead to
    // no further menu. The page itself is not kept, so rendering reads it again. The output
    // arguments stay untouched unless the page was read.
    PageFound lookAt(const std::string& name, std::string& totalMatches, std::vector<MenuLead>& containers) override {
        PageFound found = PageFound::Missing;
        if (failed_) return found;  // a file could not be written: the walk is over
        const std::optional<MenuPage> page = readPage(name, found);
        if (!page) return found;
        totalMatches = page->totalMatches;
        for (const PageEntry& entry : page->entries)
            if (entry.isContainer)
                containers.push_back({entry.container.id, "", "", entry.container.title, entry.container.childCount});
        return found;
    }

    void menuMissing(const MenuLead&) override {}  // the container leads nowhere; its link shows that

    void menuWalked(const MenuLead& lead, const std::vector<WalkedPage>& pages, long pageTotal) override {
        // Id "0" alone does not make the root: a container elsewhere that leads to menu 0 has a
        // page name in its lead and keeps its own title.
        const std::string title = lead.menuId == "0" && lead.pageName.empty() ? std::string(kRootTitle) : lead.title;
        // Stored before any page is rendered, so menus walked later can name this one as their
        // parent. emplace keeps the first title if the same id comes again.
        titles_.emplace(lead.menuId, title);
        for (const WalkedPage& walked : pages) {
            if (failed_) return;
            PageFound found = PageFound::Missing;
            const std::optional<MenuPage> page = walked.readable ? readPage(walked.name, found) : std::nullopt;
            // A page that cannot be read is skipped without ending the run; it gets no HTML file
            // and is not counted.
            if (!page) continue;
            const std::string html = renderPage(lead, title, walked.number, pageTotal, *page);
            if (!write(joinName(outputFolder_, htmlName(walked.name)), html)) return;
            // The first page of menu 0 is written a second time as index.html, which does not add
            // to the count.
            if (lead.menuId == "0" && walked.number == 0 && !write(joinName(outputFolder_, "index.html"), html)) return;
            ++outcome_.pages;
        }
    }

    std::string renderPage(const MenuLead& lead, const std::string& menuTitle, long number, long pageTotal,
                           const MenuPage& page) const {
        const std::string title = htmlText(menuTitle);
        const std::string pageLine = "page " + std::to_string(number + 1) + " of " + std::to_string(pageTotal);
        std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" + title + " (" + pageLine +
                           ")</title>\n<link rel=\"stylesheet\" href=\"" + std::string(kStylesheetName) +
                           "\">\n<script src=\"" + std::string(kScriptName) + "\" defer></script></head>\n<body>\n"
                           "<header><h1>" + title + "</h1>\n<p class=\"page\">" + pageLine + "</p>\n<nav>";
        // An empty page name means nothing led here, so there is no way up. Otherwise the link
        // returns to the very page that lists this menu, which need not be its parent's first
        // page.
        if (!lead.pageName.empty()) {
            const auto parent = titles_.find(lead.parentId);
            const std::string parentTitle = parent == titles_.end() ? std::string() : parent->second;
            html += "<a class=\"up\" href=\"" + htmlText(htmlName(lead.pageName)) + "\">Up: " + htmlText(parentTitle) + "</a>";
        }
        if (number > 0) html += "<a class=\"previous\" href=\"" + htmlName(pageFileName(lead.menuId, number - 1)) + "\">Previous page</a>";
        // Numbers start at 0. With three pages, page 0 has only a next link, page 1 has both, and
        // page 2 has only a previous link, as 2 + 1 is not below 3.
        if (number + 1 < pageTotal) html += "<a class=\"next\" href=\"" + htmlName(pageFileName(lead.menuId, number + 1)) + "\">Next page</a>";
        html += "</nav>\n<div class=\"player\"><audio id=\"player\" controls preload=\"none\"></audio>"
                "<span id=\"playing\"></span></div></header>\n<ol>\n";
        for (const PageEntry& entry : page.entries) html += entry.isContainer ? container(entry.container) : item(entry.item);
        html += "</ol>\n</body></html>\n";
        return html;
    }

    static std::string container(const PageContainer& menu) {
        return "<li class=\"menu\"><a href=\"" + htmlText(htmlName(pageFileName(menu.id, 0))) + "\">" +
               htmlText(menu.title) + "</a><span class=\"count\">" + htmlText(menu.childCount) + "</span></li>\n";
    }

    // The title as the player shows it, which a template may have given the
    // length already ("$t ($d)"): the length is then not shown again.
    std::string item(const PageItem& song) const {
        // An empty source means there is no file to play: the button is still drawn, so the row
        // keeps its columns, but disabled, which the script checks before playing.
        const std::string source = songSource_(song);
        std::string html = "<li class=\"song\">";
        if (source.empty()) html += "<button type=\"button\" class=\"play\" disabled>&#9654;</button>";
        else
            html += "<button type=\"button\" class=\"play\" title=\"Play\" data-src=\"" +
                    htmlText(platform::fileUrl(source)) + "\">&#9654;</button>";
        const bool titleShowsLength = !song.duration.empty() && song.title.find(song.duration) != std::string::npos;
        // The duration span is written even when blank, because the row is a four-column grid and
        // the bitrate would otherwise slide into its place. The bitrate is escaped after
        // formatting, since text that is not a number passes through unchanged.
        html += "<span class=\"title\" title=\"" + htmlText(song.artist) + "\">" + htmlText(song.title) +
                "</span><span class=\"duration\">" + (titleShowsLength ? "" : htmlText(song.duration)) +
                "</span><span class=\"bitrate\">" + htmlText(bitrateText(song.bitrate)) + "</span></li>\n";
        return html;
    }

    const std::string pageFolder_;
    const std::string outputFolder_;
    const SongSource& songSource_;
    PreviewOutcome outcome_;
    bool failed_ = false;
    PageReader pageReader_;  // one parser for every page of the preview
    std::map<std::string, std::string> titles_;  // the menus walked, by id: what "Up" names
};

}  // namespace

PreviewOutcome renderMenuPreview(const std::string& pageFolder, const std::string& outputFolder,
                                 const SongSource& songSource) {
    return PreviewWriter(pageFolder, outputFolder, songSource).run();
}

// Takes Windows-1252 bytes and returns UTF-8 that fits both element text and quoted attributes, as
// both kinds of quote are escaped.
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
                // The cast matters where char is signed: an accented letter such as 0xE9 would be
                // negative, count as below 0x20 and be lost.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t') escaped += '\x7f';  // marked, made U+FFFD below
                else escaped += c;
        }
    }
    // The replacement character goes in only after this conversion; its three UTF-8 bytes would
    // otherwise be converted as three separate Windows-1252 characters. A 0x7F already in the
    // input is replaced too.
    std::string utf8 = windows1252ToUtf8(escaped);
    for (std::size_t at = 0; (at = utf8.find('\x7f', at)) != std::string::npos;) utf8.replace(at, 1, "\xEF\xBF\xBD");
    return utf8;
}
