// A first start on a system without the default source folder: the source box
// offers $HOME/Music when there is one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/box_text.h"
#include "app/main_window.h"
#include "base/paths.h"
#include "app/settings_store.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/workspace.h"

namespace {

namespace fs = std::filesystem;

// Sets HOME for one test and puts the old value back.
class HomeVariable {
public:
    HomeVariable() {
        // Copied into a string because a later setenv or unsetenv may invalidate the pointer
        // getenv returned.
        if (const char* home = std::getenv("HOME")) saved_ = home;
    }
    ~HomeVariable() {
        // A HOME that was absent is removed again, since setting it to an empty string would still
        // leave it set.
        if (saved_) setenv("HOME", saved_->c_str(), 1);
        else unsetenv("HOME");
    }
    void set(const std::optional<std::string>& home) {
        if (home) setenv("HOME", home->c_str(), 1);
        else unsetenv("HOME");
    }

private:
    std::optional<std::string> saved_;
};

TEST(FirstStart, SourceFolderIsTheUsersMusicFolderWhereTheDefaultIsMissing) {
    enum class Music { Folder, Missing, File };
    struct Case {
        const char* name;
        Music music;
        // When true, the default wins even though a Music folder is there as well.
        bool defaultFolderExists;
        bool homeSet;
        const char* homeSuffix;  // after the home folder's path
        bool offersMusic;
    };
    const Case cases[] = {
        {"Music folder", Music::Folder, false, true, "", true},
        {"home ends in a slash", Music::Folder, false, true, "/", true},
        {"no Music folder", Music::Missing, false, true, "", false},
        {"Music is a file", Music::File, false, true, "", false},
        {"no HOME", Music::Folder, false, false, "", false},
        {"the default folder exists", Music::Folder, true, true, "", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Workspace workspace;
        // Declared after workspace, so it is destroyed first: each row puts HOME back before its
        // workspace goes.
        HomeVariable home;
        const std::string homeFolder = workspace.path("home");
        fs::create_directories(homeFolder);
        if (test.music == Music::Folder) fs::create_directories(homeFolder + "/Music");
        if (test.music == Music::File) writeFile(homeFolder + "/Music", "not a folder");
        if (test.defaultFolderExists) fs::create_directories(std::string(kDefaultSourceFolders));
        // With the suffix "/", HOME ends in "home/", yet the expected text stays "home/Music" with
        // a single slash. Without HOME, the Music folder exists on disk but nothing leads to it.
        home.set(test.homeSet ? std::optional<std::string>(homeFolder + test.homeSuffix) : std::nullopt);

        platform::createMainWindow(mainWindowHandlers());
        const std::string expected = test.offersMusic ? homeFolder + "/Music" : std::string(kDefaultSourceFolders);
        // The choice must already be in the settings file once the window is created, not just
        // shown in the box.
        EXPECT_EQ(readFile(settingsFile("sorvsrce.txt")), expected);
        EXPECT_EQ(getBoxText(IDC_SOURCE_FOLDERS), expected);
        // Only the first start chooses: a saved source list stays as it was.
        fs::remove_all(homeFolder + "/Music");
        // In the rows that offered Music, the folder is now gone, so choosing afresh would give
        // the default and fail the check below. The other rows expect the default both times.
        platform::createMainWindow(mainWindowHandlers());
        EXPECT_EQ(getBoxText(IDC_SOURCE_FOLDERS), expected);
    }
}

}  // namespace
