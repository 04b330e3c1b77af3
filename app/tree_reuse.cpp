#include "app/tree_reuse.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "base/crash_point.h"
#include "base/file_handle.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/text_file.h"
#include "device/page_writer.h"
#include "menu/tree_builder.h"
#include "platform/platform.h"

namespace {

// Each part with its length before it, so that no two sets of parts run
// together into the same bytes.
void digestPart(Sha256& digest, std::string_view part) {
    const std::string length = std::to_string(part.size()) + ":";
    digest.update(length);
    digest.update(part);
}

// A file's bytes, read piece by piece: the library of a large collection runs
// to many megabytes. Its size goes first, as digestPart's lengths do.
bool digestFile(Sha256& digest, const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    platform::FileStamp stamp;
    if (!file || !platform::fileStamp(path, stamp)) return false;
    digest.update(std::to_string(stamp.size) + ":");
    std::vector<char> piece(1 << 16);
    std::int64_t total = 0;
    for (std::size_t got; (got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0;) {
        digest.update(piece.data(), got);
        total += static_cast<std::int64_t>(got);
    }
    // A file that changed while it was read is not the file that was digested.
    return std::ferror(file.get()) == 0 && total == stamp.size;
}

}  // namespace

std::optional<Sha256Digest> treeInputsDigest(const RunInputs& inputs, const std::string& libraryPath,
                                             const std::string& playlistIndexPath,
                                             const std::string& folderListPath, std::string_view madeFrom,
                                             const ConvertedMp3s& converted) {
    Sha256 digest;
    // The builder's own version: a build that makes other bytes must not take
    // an older one's tree.
    digestPart(digest, "tree 2");
    const std::vector<std::string> templateLines = inputs.menuTemplate();
    digestPart(digest, std::to_string(templateLines.size()));
    for (const std::string& line : templateLines) digestPart(digest, line);
    digestPart(digest, inputs.verboseLog() ? "verbose" : "quiet");
    for (const std::string* path : {&libraryPath, &playlistIndexPath, &folderListPath}) {
        if (!digestFile(digest, *path)) return std::nullopt;
    }
    digestPart(digest, madeFrom);
    // A song on the player's drive is pointed at where it lies, unless it was
    // converted: its pages' bytes depend on which songs were. (Nothing is
    // added without conversions, so such a digest stays what it was.)
    for (const auto& [source, mp3] : converted) {
        digestPart(digest, source);
        digestPart(digest, mp3.path);
    }
    return digest.finish();
}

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
    platform::removeFile(settingsFile(kBuiltTreeFileName));
}

bool keepBuiltTree(const Sha256Digest& inputs, const std::vector<std::string>& buildFiles,
                   std::vector<std::string> progressLines, const std::map<std::string, PageRecord>& pages) {
    BuiltTree built{inputs, {}, std::move(progressLines), pages};
    for (const std::string& path : buildFiles) {
        platform::FileStamp stamp;
        if (!platform::fileStamp(path, stamp)) return true;
        built.outputs.emplace(path, stamp);
    }
    if (replaceFileWhole(settingsFile(kBuiltTreeFileName), settingsFile(kBuiltTreeTempName), formatBuiltTree(built)))
        return true;
    logProgress(false, "   ERROR: Cannot write the record of the last tree build: %s (%s)",
                settingsFile(kBuiltTreeFileName).c_str(), platform::lastFileError().c_str());
    return false;
}
