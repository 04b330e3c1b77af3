/*
 * Sets up and tears down the state around a test of the main window. The constructor resets the
 * global flags and installs the question policy before it creates the window, so that questions
 * asked from then on reach the scripted answers and are recorded. Both ends drain the message
 * queue.
 */
#include "base/message_pump.h"
#include "support/shell_fixture.h"

#include <filesystem>

#include "app/main_window.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "app/settings_store.h"

ShellTest::ShellTest() {
    syncInProgress = abortRequested = silentMode = false;
    clearQuitRequestedDuringPump();
    setProgressObserver(nullptr);
    platform::QuestionPolicy policy;
    policy.yesNo = [this](std::string_view title, std::string_view text) {
        // Taken before the push, so it is this question's own position: with answers {true}, the
        // first question gets Yes and the second No.
        const std::size_t index = questions.size();
        questions.push_back({std::string(title), std::string(text)});
        return index < answers.size() && answers[index];
    };
    policy.ok = [this](std::string_view title, std::string_view text) {
        okBoxes.push_back({std::string(title), std::string(text)});
    };
    policy.folder = [this](std::string_view, std::string& folder) {
        if (folderPick == platform::FolderPick::Picked) folder = pickedFolder;
        return folderPick;
    };
    platform::setQuestionPolicy(policy);
    makeDefaultSourceFolder();
    platform::createMainWindow(mainWindowHandlers());
    while (platform::dispatchPendingMessages()) {}
}

ShellTest::~ShellTest() {
    setProgressObserver(nullptr);
    // The policy's functions hold this fixture's address, so they must be gone before it is.
    platform::setQuestionPolicy({});
    syncInProgress = abortRequested = silentMode = false;
    while (platform::dispatchPendingMessages()) {}
}

std::vector<std::string> ShellTest::logLines() const {
    const std::string text = readFile(settingsFile("sorv_log.txt"));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            // Marks a last line without its break: "a\r\nb" gives "a" and "b<no line end>".
            lines.push_back(text.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void makeDefaultSourceFolder() {
    std::error_code ignored;
    // The error code form reports a failure without throwing.
    std::filesystem::create_directories(std::string(kDefaultSourceFolders), ignored);
}
