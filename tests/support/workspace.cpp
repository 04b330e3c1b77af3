/*
 * Tests get an isolated folder here, and byte-exact helpers to read and write files in it. The
 * constructor changes process-wide state, the current directory, and the destructor puts the old
 * one back, so two workspaces alive at once must end in reverse order. The helpers raise no
 * exception for a file that cannot be opened: readFile then gives an empty string.
 */
#include "support/workspace.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/platform.h"

namespace fs = std::filesystem;

Workspace::Workspace() {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    const std::string name = "sorvanel-test-" + std::to_string(seed()) + "-" + std::to_string(counter++);
    root_ = fs::temp_directory_path() / name;
    fs::create_directories(root_);
    previous_ = fs::current_path();
    fs::current_path(root_);
}

Workspace::~Workspace() {
    std::error_code ignored;
    // Leaving comes first because Windows will not remove a process's current directory; the owner
    // rights added next let remove_all get at entries a test had locked.
    fs::current_path(previous_, ignored);
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto& entry : fs::recursive_directory_iterator(root_, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

std::string Workspace::path(std::string_view relative) const {
    std::string result = root_.string();
    if (!relative.empty()) {
        result += platform::kPathSeparator;
        result += platform::nativePath(relative);
    }
    return result;
}

void openTestWindow() {
    platform::WindowHandlers handlers;
    handlers.onInit = [] {};
    handlers.onMessage = [](platform::MessageKind, int) {};
    platform::createMainWindow(handlers);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}
