#include "scan/audio_kinds.h"

#include <string>

namespace {

constexpr std::string_view kConvertedExtensions[] = {
    ".flac", ".ogg", ".oga", ".opus", ".m4a", ".aac", ".wav", ".aif", ".aiff", ".wma", ".wv", ".ape",
};

bool endsWithNoCase(std::string_view name, std::string_view extension) {
    if (name.size() <= extension.size()) return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

}  // namespace

bool isMp3Name(std::string_view name) { return endsWithNoCase(name, ".mp3"); }

bool isConvertedKindExtension(std::string_view extension) {
    for (const std::string_view kind : kConvertedExtensions)
        if (extension.size() == kind.size() && endsWithNoCase("x" + std::string(extension), kind)) return true;
    return false;
}

bool isConvertedKindName(std::string_view name) {
    for (const std::string_view extension : kConvertedExtensions)
        if (endsWithNoCase(name, extension)) return true;
    return false;
}
