#include "base/text_file.h"

#include <cstdio>
#include <memory>

#include "base/file_handle.h"

std::optional<std::string> loadTextFile(const std::string& path, const std::string_view* defaultText) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (file) {
        std::string text;
        char block[65536];
        std::size_t got;
        while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) text.append(block, got);
        const std::size_t zero = text.find('\0');
        if (zero != std::string::npos) text.resize(zero);
        return text;
    }
    if (!defaultText) return std::nullopt;
    saveTextFile(path, *defaultText);
    return std::string(*defaultText);
}

void saveTextFile(const std::string& path, std::string_view text) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (file) std::fwrite(text.data(), 1, text.size(), file.get());
}
