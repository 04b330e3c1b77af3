// The preview as a person sees it: the program writes it, headless Chromium
// opens it from disk, and the test follows its links from the root to a
// sub-menu and on to that menu's second page, comparing what the browser shows
// with the page files. Tag texts that would be markup show as text and run
// nothing (the preview's own script is the only one); every song's play
// button names a file that exists, and pressing one plays it in the page's
// one player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/windows1252.h"
#include "device/page_reader.h"
#include "support/scan_mp3_synth.h"
#include "support/workspace.h"

namespace {

namespace fs = std::filesystem;
using namespace synth;

constexpr int kSongs = 30;  // All Songs gets a second page
// Would mark the page if it ran: the dumped DOM would carry the attribute.
const std::string kHostileTitle = "<script>alert(1)</script>\"Q\" & 'A'\x01";
const std::string kHostileArtist = "<img src=x onerror=\"document.body.setAttribute('data-ran','1')\">&amp;";

std::string output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    if (!pipe) return text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, got);
    return text;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The DOM Chromium builds from a file, scripts run (the preview's own only).
// With filesTogether, pages from files may reach into each other, as a test
// page needs to press a preview's button.
std::string dumpDom(const std::string& profile, const std::string& url, bool filesTogether = false) {
    std::string command = "chromium --headless --disable-gpu --no-first-run --disable-background-networking "
                          "--disable-component-update --disable-sync --user-data-dir=" + quoted(profile);
    if (geteuid() == 0) command += " --no-sandbox";
    if (filesTogether) command += " --allow-file-access-from-files --autoplay-policy=no-user-gesture-required";
    return output(command + " --dump-dom " + quoted(url) + " 2>/dev/null");
}

// The one script a preview page holds: its own.
constexpr const char* kOwnScript = "<script src=\"preview.js\" defer=\"\"></script>";

// A page text as the DOM serialises it between tags.
std::string domText(const std::string& pageText) {
    std::string text;
    for (const char c : windows1252ToUtf8(pageText)) {
        if (c == '&') text += "&amp;";
        else if (c == '<') text += "&lt;";
        else if (c == '>') text += "&gt;";
        else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') text += "\xEF\xBF\xBD";
        else text += c;
    }
    return text;
}

std::string hrefOf(const std::string& dom, const std::string& linkClass) {
    std::smatch match;
    if (std::regex_search(dom, match, std::regex("<a class=\"" + linkClass + "\" href=\"([^\"]+)\"")))
        return match[1];
    return "";
}

std::string percentDecoded(const std::string& url) {
    std::string path;
    for (std::size_t at = 0; at < url.size(); ++at) {
        if (url[at] == '%' && at + 2 < url.size()) {
            path += static_cast<char>(std::stoi(url.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            path += url[at];
        }
    }
    return path;
}

// Every entry of a page file, shown in the DOM in its order.
void expectShows(const std::string& dom, const MenuPage& page, const std::string& title) {
    EXPECT_NE(dom.find("<h1>" + domText(title) + "</h1>"), std::string::npos) << title;
    std::size_t from = 0;
    for (const PageEntry& entry : page.entries) {
        // A song's length once: in its title when the template put it there.
        const bool titleShowsLength = entry.item.title.find(entry.item.duration) != std::string::npos;
        const std::string shown = entry.isContainer
            ? ">" + domText(entry.container.title) + "</a><span class=\"count\">" + entry.container.childCount + "<"
            : ">" + domText(entry.item.title) + "</span><span class=\"duration\">" +
                  (titleShowsLength ? "" : entry.item.duration) + "<";
        const std::size_t at = dom.find(shown, from);
        EXPECT_NE(at, std::string::npos) << shown;
        if (at != std::string::npos) from = at;
    }
}

TEST(PreviewInBrowser, LinksLeadThroughTheMenusAndTextsShowAsText) {
    if (output("command -v chromium").empty()) GTEST_SKIP() << "no chromium (scripts/setup installs it)";
    Workspace workspace;
    fs::create_directories("music");
    fs::create_directories("drive/usr");
    writeFile("drive/usr/root.xml", "<root/>");
    for (int song = 0; song < kSongs; ++song) {
        const std::string title = song == 0 ? kHostileTitle : "Song " + std::to_string(100 + song);
        const std::string artist = song == 0 ? kHostileArtist : "Band";
        writeFile("music/" + std::to_string(song) + ".mp3",
                  id3v2({textFrame("TIT2", title), textFrame("TPE1", artist), textFrame("TALB", "Album")}) +
                      frames(mpeg1Layer3(), 40));
    }
    fs::create_directories("sorvanel_files");
    writeFile("sorvanel_files/sorvsrce.txt", workspace.path("music"));
    writeFile("sorvanel_files/sorvdest.txt", workspace.path("drive"));
    const std::string printed = output(quoted(SORVANEL_PROGRAM) + " --preview");
    const std::string profile = workspace.path("chromium profile");
    const std::string preview = workspace.path("sorvanel_files/preview") + "/";
    // Where it is, and the address a browser opens it by.
    ASSERT_EQ(printed, preview + "index.html\nfile://" + preview + "index.html\n");
    auto pageOf = [&](const std::string& name) {
        return readMenuPage(readFile("sorvanel_files/preview/usr/db/" + name)).page;
    };

    const std::string root = dumpDom(profile, "file://" + preview + "index.html");
    ASSERT_NE(root.find("</html>"), std::string::npos) << "chromium gave no DOM";
    const MenuPage rootPage = pageOf("0.000");
    expectShows(root, rootPage, "Main Menu");
    EXPECT_NE(root.find("page 1 of 1"), std::string::npos);
    EXPECT_EQ(root.find("<script"), root.find(kOwnScript));

    const PageContainer allSongs = rootPage.entries.at(0).container;
    std::smatch link;
    ASSERT_TRUE(std::regex_search(root, link, std::regex("<li class=\"menu\"><a href=\"([^\"]+)\">")));
    EXPECT_EQ(link[1], allSongs.id + ".000.html");
    const std::string first = dumpDom(profile, "file://" + preview + std::string(link[1]));
    expectShows(first, pageOf(allSongs.id + ".000"), allSongs.title);
    EXPECT_NE(first.find("page 1 of 2"), std::string::npos);
    EXPECT_EQ(hrefOf(first, "up"), "0.000.html");

    ASSERT_EQ(hrefOf(first, "next"), allSongs.id + ".001.html");
    const std::string second = dumpDom(profile, "file://" + preview + hrefOf(first, "next"));
    const MenuPage secondPage = pageOf(allSongs.id + ".001");
    ASSERT_EQ(secondPage.entries.size(), 5u);
    expectShows(second, secondPage, allSongs.title);
    EXPECT_NE(second.find("page 2 of 2"), std::string::npos);
    EXPECT_EQ(hrefOf(second, "previous"), allSongs.id + ".000.html");

    // The hostile song's tags show as text, and nothing ran but the page's own script.
    for (const std::string* dom : {&root, &first, &second}) {
        EXPECT_EQ(dom->find("data-ran=\"1\""), std::string::npos);
        EXPECT_EQ(dom->find("<img"), std::string::npos);
        const std::size_t own = dom->find(kOwnScript);
        EXPECT_NE(own, std::string::npos);
        EXPECT_EQ(dom->find("<script"), own);
        EXPECT_EQ(dom->find("<script", own + 1), std::string::npos);
    }
    // What the scan's text cleaner leaves of them still holds markup bytes,
    // and expectShows found it shown as text.
    std::string hostile;
    for (const PageEntry& entry : secondPage.entries) hostile += entry.item.title + entry.item.artist;
    for (const char markup : {'<', '>', '&', '"'}) EXPECT_NE(hostile.find(markup), std::string::npos) << markup;

    // Every song plays its source file.
    const std::regex audio("<button type=\"button\" class=\"play\" title=\"Play\" data-src=\"file://([^\"]+)\">");
    int sources = 0;
    for (const std::string* dom : {&first, &second}) {
        for (auto at = std::sregex_iterator(dom->begin(), dom->end(), audio); at != std::sregex_iterator(); ++at) {
            ++sources;
            EXPECT_TRUE(fs::is_regular_file(percentDecoded((*at)[1]))) << (*at)[1];
        }
    }
    EXPECT_EQ(sources, kSongs);
    EXPECT_EQ(first.find("<audio"), first.rfind("<audio"));  // one player for the page

    // Pressing a song's button gives the page's player that song.
    writeFile(preview + "press.html",
              "<!DOCTYPE html><html><body><iframe id=\"page\" src=\"" + hrefOf(second, "previous") + "\"></iframe>"
              "<script>document.getElementById('page').onload = function () {"
              "  var page = this.contentDocument;"
              "  var button = page.querySelectorAll('button.play')[1];"
              "  button.click();"
              "  document.body.setAttribute('data-wanted', button.getAttribute('data-src'));"
              "  document.body.setAttribute('data-src', page.getElementById('player').getAttribute('src'));"
              "  document.body.setAttribute('data-playing', page.getElementById('playing').textContent);"
              "};</script></body></html>");
    const std::string pressed = dumpDom(profile, "file://" + preview + "press.html", true);
    std::smatch wanted;
    ASSERT_TRUE(std::regex_search(pressed, wanted, std::regex("data-wanted=\"(file://[^\"]+)\""))) << pressed;
    EXPECT_NE(pressed.find("data-src=\"" + std::string(wanted[1]) + "\""), std::string::npos) << pressed;
    EXPECT_NE(pressed.find("data-playing=\"" + domText(pageOf(allSongs.id + ".000").entries.at(1).item.title) + "\""),
              std::string::npos) << pressed;
    EXPECT_FALSE(fs::exists("drive/usr/db"));  // the drive was not touched
}

}  // namespace
