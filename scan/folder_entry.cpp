#include "scan/folder_entry.h"

#include <algorithm>
#include <string_view>

#include "base/ascii_case.h"
#include "base/paths.h"
#include "formats/library_format.h"

namespace {

bool fitsPathField(const std::string& path) { return path.size() <= kPathCapacity; }

bool extensionIs(const std::string& name, std::size_t dot, std::string_view extension) {
    return equalNoCase(std::string_view(name).substr(dot), extension);
}

EntryKind kindByName(const platform::DirEntry& entry, bool recurse) {
    if (entry.name == "." || entry.name == "..") return EntryKind::SelfOrParent;
    if (entry.isFolder) return recurse ? EntryKind::SubFolder : EntryKind::Ignored;
    const std::string& textName = entry.textName();
    const std::size_t dot = textName.rfind('.');
    if (dot == std::string::npos) return EntryKind::Ignored;
    if (extensionIs(textName, dot, ".mp3")) return EntryKind::Song;
    if (extensionIs(textName, dot, ".m3u")) return EntryKind::Playlist;
    return EntryKind::Ignored;
}

}  // namespace

ClassifiedEntry classifyEntry(const platform::DirEntry& entry, const std::string& folderPath, bool recurse) {
    const EntryKind kind = kindByName(entry, recurse);
    if (kind == EntryKind::SelfOrParent || kind == EntryKind::Ignored) return {kind, {}};
    ClassifiedEntry classified{kind, joinName(folderPath, entry.name)};
    if (!platform::nameFitsLibrary(entry.name))
        classified.kind = EntryKind::NameNotKept;
    else if (!fitsPathField(classified.path))
        classified.kind = EntryKind::PathTooLong;
    return classified;
}

std::optional<std::string> listingPattern(const std::string& folderPath) {
    std::string pattern = joinName(folderPath, "*.*");
    if (!fitsPathField(pattern)) return std::nullopt;
    return pattern;
}

EntryLook lookAtEntry(const ClassifiedEntry& entry) {
    EntryLook look;
    look.looked = true;
    if (entry.kind == EntryKind::SubFolder) {
        platform::FolderIdentity found;
        if (platform::folderIdentity(entry.path, found)) look.identity = found;
    } else {
        look.kind = platform::pathKindAndStamp(entry.path, look.stamp);
    }
    return look;
}

bool closesLoop(const EntryLook& look, const std::vector<platform::FolderIdentity>& openFolders) {
    return look.identity && std::find(openFolders.begin(), openFolders.end(), *look.identity) != openFolders.end();
}

bool isReadableFile(const EntryLook& look) {
    return look.kind == platform::PathKind::RegularFile || look.kind == platform::PathKind::Missing;
}
