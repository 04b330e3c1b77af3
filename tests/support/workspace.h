#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A fresh working folder for one test: created under the system's temp folder,
// made the working directory, removed again at the end.
class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // An absolute path below the workspace, in this system's form.
    std::string path(std::string_view relative) const;

private:
    std::filesystem::path root_;
    std::filesystem::path previous_;
};

// Opens the main window (the real dialog on Windows, the model on POSIX) with
// handlers that do nothing, so tests can use its controls.
void openTestWindow();

std::string readFile(const std::string& path);
void writeFile(const std::string& path, std::string_view bytes);
bool fileExists(const std::string& path);
