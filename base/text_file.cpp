#include "base/text_file.h"

#include <memory>

#include "base/crash_point.h"
#include "base/file_handle.h"
#include "platform/platform.h"

std::string readRestOfFile(std::FILE* file) {
    std::string bytes;
    // One read into a text of the size left; a pipe or a file whose length
    // cannot be told is read in blocks only.
    const long position = std::ftell(file);
    const std::int64_t length = platform::fileLength(file);
    // With 1000 bytes and position 200, 800 are asked for at once; a failed ftell gives -1 and
    // skips this.
    if (position >= 0 && length > position) {
        bytes.resize(static_cast<std::size_t>(length - position));
        bytes.resize(std::fread(&bytes[0], 1, bytes.size(), file));
    }
    char block[1 << 16];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    return bytes;
}

std::optional<std::string> loadTextFile(const std::string& path, const std::string_view* defaultText) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    // An existing empty file counts as opened and gives empty text, not the default.
    if (file) {
        std::string text = readRestOfFile(file.get());
        const std::size_t zero = text.find('\0');
        if (zero != std::string::npos) text.resize(zero);
        return text;
    }
    if (!defaultText) return std::nullopt;
    saveTextFile(path, *defaultText);
    return std::string(*defaultText);
}

std::optional<std::string> readWholeFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(platform::openRegularFile(path));
    if (!file) return std::nullopt;
    return readRestOfFile(file.get());
}

namespace {

enum class CrashPoint { Before, None };

bool writeThenRename(const std::string& path, const std::string& temporaryPath, std::string_view bytes,
                     CrashPoint crashPointBeforeRename) {
    std::FILE* file = platform::openFileForWriting(temporaryPath, "wb");
    if (!file) return false;
    const bool written = platform::writeToFile(file, bytes);
    const bool closed = platform::closeFile(file);
    if (crashPointBeforeRename == CrashPoint::Before) crashPoint();
    if (!written || !closed || !platform::renameFile(temporaryPath, path)) {
        // The message of the failure, not of the clean-up.
        const int failure = platform::lastFileErrorNumber();
        platform::removeFile(temporaryPath);
        platform::setLastFileErrorNumber(failure);
        return false;
    }
    return true;
}

}  // namespace

bool replaceFileWhole(const std::string& path, const std::string& temporaryPath, std::string_view bytes) {
    return writeThenRename(path, temporaryPath, bytes, CrashPoint::Before);
}

void saveTextFile(const std::string& path, std::string_view text) {
    // Unchanged settings are left alone; changed ones are replaced whole, so
    // that a full disk leaves the old file rather than an empty one.
    const std::optional<std::string> old = readWholeFile(path);
    if (old && *old == text) return;
    // The settings are the user's, not a run's: no crash point of a run stops here.
    writeThenRename(path, path + ".tmp", text, CrashPoint::None);
}
