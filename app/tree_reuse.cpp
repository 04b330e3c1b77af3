#include "app/tree_reuse.h"

#include <cstdio>
#include <utility>

#include "base/crash_point.h"
#include "base/paths.h"
#include "base/text_file.h"
#include "platform/platform.h"

std::optional<BuiltTree> reusableTree(const Sha256Digest& inputs) {
    const std::optional<std::string> file = readWholeFile(settingsFile(kBuiltTreeFileName));
    if (!file) return std::nullopt;
    std::optional<BuiltTree> built = parseBuiltTree(*file);
    if (!built || built->inputs != inputs || built->outputs.empty()) return std::nullopt;
    for (const auto& [path, stamp] : built->outputs) {
        platform::FileStamp now;
        if (!platform::fileStamp(path, now) || !(now == stamp)) return std::nullopt;
    }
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
        platform::FileStamp stamp;
        if (!platform::fileStamp(path, stamp)) return;
        built.outputs.emplace(path, stamp);
    }
    replaceFileWhole(settingsFile(kBuiltTreeFileName), settingsFile(kBuiltTreeTempName), formatBuiltTree(built));
}
