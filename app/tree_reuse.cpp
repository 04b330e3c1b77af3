#include "app/tree_reuse.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "base/crash_point.h"
#include "base/file_handle.h"
#include "base/paths.h"
#include "base/text_file.h"
#include "platform/platform.h"

namespace {

std::optional<FileState> stateOf(const std::string& path) {
    platform::FileStamp stamp;
    if (!platform::fileStamp(path, stamp)) return std::nullopt;
    return FileState{stamp.size, stamp.modified};
}

}  // namespace

std::optional<BuiltTree> reusableTree(const Sha256Digest& inputs) {
    std::unique_ptr<std::FILE, FileCloser> file(platform::openRegularFile(settingsFile(kBuiltTreeFileName)));
    if (!file) return std::nullopt;
    std::optional<BuiltTree> built = parseBuiltTree(readRestOfFile(file.get()));
    if (!built || built->inputs != inputs || built->outputs.empty()) return std::nullopt;
    for (const auto& [path, state] : built->outputs)
        if (!(stateOf(path) == state)) return std::nullopt;
    return built;
}

void forgetBuiltTree() {
    crashPoint();
    std::remove(settingsFile(kBuiltTreeFileName).c_str());
}

void keepBuiltTree(const Sha256Digest& inputs, const std::vector<std::string>& buildFiles,
                   std::vector<std::string> progressLines, const std::map<std::string, PageRecord>& pages) {
    BuiltTree built{inputs, {}, std::move(progressLines), pages};
    for (const std::string& path : buildFiles) {
        const std::optional<FileState> state = stateOf(path);
        if (!state) return;
        built.outputs.emplace(path, *state);
    }
    const std::string text = formatBuiltTree(built);
    const std::string temporary = settingsFile(kBuiltTreeTempName);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    crashPoint();
    if (!written || !closed || !platform::renameFile(temporary, settingsFile(kBuiltTreeFileName)))
        std::remove(temporary.c_str());
}
