/*
 * Tells audio files by the end of their names alone, without opening them; one table serves both
 * the bare extension and the whole name.
 */
#include "scan/audio_kinds.h"

#include "base/ascii_case.h"

namespace {

constexpr std::string_view kConvertedExtensions[] = {
    ".flac", ".ogg", ".oga", ".opus", ".m4a", ".aac", ".wav", ".aif", ".aiff", ".wma", ".wv", ".ape",
};

// A name that is nothing but the extension names no song.
bool hasExtension(std::string_view name, std::string_view extension) {
    // ".mp3" is 4 characters against 4 and fails; "a.mp3" is 5 and goes on to the comparison.
    return name.size() > extension.size() && endsWithNoCase(name, extension);
}

}  // namespace

bool isMp3Name(std::string_view name) { return hasExtension(name, ".mp3"); }

bool isConvertedKindExtension(std::string_view extension) {
    for (const std::string_view kind : kConvertedExtensions)
        if (equalNoCase(extension, kind)) return true;
    return false;
}

bool isConvertedKindName(std::string_view name) {
    for (const std::string_view extension : kConvertedExtensions)
        if (hasExtension(name, extension)) return true;
    return false;
}
