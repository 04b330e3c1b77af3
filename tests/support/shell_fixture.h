#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/workspace.h"

// First starts as on the system the defaults were made for: its default source
// folder exists, so the default text stays whatever the user's own music folder.
// On POSIX the text names a folder of the working directory (the workspace).
void makeDefaultSourceFolder();

// A workspace with the real main window (settings loaded as at start-up) and
// scripted answers to its questions.
class ShellTest : public ::testing::Test {
protected:
    ShellTest();
    ~ShellTest() override;

    struct Question {
        std::string title;
        std::string text;
    };

    // Answers for the Yes/No questions, in order; a question beyond them gets No.
    std::vector<bool> answers;
    std::vector<Question> questions;   // every Yes/No question asked
    std::vector<Question> okBoxes;     // every OK box shown
    platform::FolderPick folderPick = platform::FolderPick::Cancelled;
    std::string pickedFolder;

    Workspace workspace;

    // The lines of the log file, without their "\r\n".
    std::vector<std::string> logLines() const;
};
