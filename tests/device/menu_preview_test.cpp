#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "device/menu_preview.h"
#include "device/page_writer.h"
#include "platform/platform.h"
#include "support/progress_capture.h"
#include "support/workspace.h"

namespace {

namespace fs = std::filesystem;

TEST(HtmlText, EscapesMarkupAndControlsAndSpeaksUtf8) {
    struct Case {
        std::string page;
        std::string html;
    };
    // The text is read as Windows-1252, so 0x80 gives the euro sign; 0x01 and 0x7f become U+FFFD
    // while TAB stays. The literals are split because a hex escape takes in the hex digits after
    // it, such as the "b" after 0x01.
    const std::vector<Case> cases = {
        {"Plain", "Plain"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"Rock & Roll \"Live\" 'A'", "Rock &amp; Roll &quot;Live&quot; &#39;A&#39;"},
        {"a\x01" "b\x7f" "c\td", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\td"},
        {"Bj\xf6rk \x80", "Bj\xc3\xb6rk \xe2\x82\xac"},
    };
    for (const Case& c : cases) EXPECT_EQ(htmlText(c.page), c.html) << c.page;
}

class MenuPreview : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(pageFolder);
        fs::create_directories("preview");
    }
    Workspace workspace;
    ProgressCapture capture;
    std::string pageFolder = joinDestPath("drive", "usr\\db");
};

TEST_F(MenuPreview, PageIsRenderedWhole) {
    // 26 songs: the sub-menu has two pages.
    std::string tree = "MENU0001: Rock & <Roll>\n";
    // Song 24's title shows its length, as "$t ($d)" makes it.
    for (int song = 0; song < 26; ++song)
        tree += "\tFILE: Song " + std::to_string(song) + (song == 24 ? " (03:04)" : "") + " <" + std::to_string(song) +
                "> <1000> <03:0" + std::to_string(song % 10) + "> <128000> <Q:\\M\\" + std::to_string(song) +
                ".mp3> <Band>\n";
    writeFile("sorvtree.txt", tree);
    RunCounts counts;
    writeMenuPages(pageFolder, "sorvtree.txt", counts);
    std::vector<std::string> asked;
    const SongSource source = [&](const PageItem& item) {
        asked.push_back(item.id);
        return item.id == "00000019" ? std::string("/music/a b&c.mp3") : std::string();
    };
    const PreviewOutcome outcome = renderMenuPreview(pageFolder, "preview", source);
    ASSERT_TRUE(outcome.written) << outcome.problem;
    EXPECT_EQ(outcome.pages, 3);
    EXPECT_EQ(asked.size(), 26u);

    const std::string url = htmlText(platform::fileUrl("/music/a b&c.mp3"));
    EXPECT_EQ(readFile("preview/menu0001.001.html"),
              "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
              "<title>Rock &amp; &lt;Roll&gt; (page 2 of 2)</title>\n"
              "<link rel=\"stylesheet\" href=\"preview.css\">\n"
              "<script src=\"preview.js\" defer></script></head>\n<body>\n"
              "<header><h1>Rock &amp; &lt;Roll&gt;</h1>\n<p class=\"page\">page 2 of 2</p>\n"
              "<nav><a class=\"up\" href=\"0.000.html\">Up: Main Menu</a>"
              "<a class=\"previous\" href=\"menu0001.000.html\">Previous page</a></nav>\n"
              "<div class=\"player\"><audio id=\"player\" controls preload=\"none\"></audio>"
              "<span id=\"playing\"></span></div></header>\n<ol>\n"
              "<li class=\"song\"><button type=\"button\" class=\"play\" title=\"Play\" data-src=\"" + url +
                  "\">&#9654;</button><span class=\"title\" title=\"Band\">Song 25</span>"
              "<span class=\"duration\">03:05</span><span class=\"bitrate\">128 kbps</span></li>\n"
              "</ol>\n</body></html>\n");
    // A song without a file has a button that plays nothing; a title that
    // shows the length is not followed by it again.
    EXPECT_NE(readFile("preview/menu0001.000.html")
                  .find("<li class=\"song\"><button type=\"button\" class=\"play\" disabled>&#9654;</button>"
                        "<span class=\"title\" title=\"Band\">Song 24 (03:04)</span><span class=\"duration\"></span>"),
              std::string::npos);
    if (platform::kPathSeparator == '/') {
        EXPECT_EQ(url, "file:///music/a%20b%26c.mp3");
    }
    EXPECT_EQ(readFile("preview/index.html"), readFile("preview/0.000.html"));
    EXPECT_NE(readFile("preview/0.000.html").find("<li class=\"menu\"><a href=\"menu0001.000.html\">Rock &amp; &lt;Roll&gt;</a>"
                                                  "<span class=\"count\">26</span></li>"),
              std::string::npos);
    EXPECT_NE(readFile("preview/menu0001.000.html").find("<a class=\"next\" href=\"menu0001.001.html\">Next page</a>"),
              std::string::npos);
    EXPECT_FALSE(readFile("preview/preview.css").empty());
    EXPECT_NE(readFile("preview/preview.js").find("textContent"), std::string::npos);
}

TEST_F(MenuPreview, NoRootPageNoPreview) {
    // SetUp makes the page folder but puts no page in it, so "0.000" is missing.
    const PreviewOutcome outcome = renderMenuPreview(pageFolder, "preview", [](const PageItem&) { return ""; });
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.problem, "The menus have no root page: " + joinName(pageFolder, "0.000"));
}

}  // namespace
