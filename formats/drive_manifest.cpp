#include "formats/drive_manifest.h"

#include <limits>
#include <tuple>
#include <vector>

#include "formats/sealed_text.h"

namespace {

constexpr std::string_view kManifestHeader = "sorvanel-manifest 1";
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();

}  // namespace

bool operator==(const SourceKey& a, const SourceKey& b) {
    return a.path == b.path && a.size == b.size && a.modified == b.modified;
}
bool operator!=(const SourceKey& a, const SourceKey& b) {
    return !(a == b);
}
bool operator<(const SourceKey& a, const SourceKey& b) {
    return std::tie(a.path, a.size, a.modified) < std::tie(b.path, b.size, b.modified);
}
bool operator==(const ContentRecord& a, const ContentRecord& b) {
    return a.source == b.source && a.contentSize == b.contentSize;
}
bool operator==(const PageRecord& a, const PageRecord& b) {
    return a.size == b.size && a.digest == b.digest;
}
bool operator==(const DriveManifest& a, const DriveManifest& b) {
    return a.content == b.content && a.pages == b.pages;
}

std::string formatManifest(const DriveManifest& manifest) {
    std::string body;
    body.reserve(manifest.content.size() * 96 + manifest.pages.size() * 96);
    for (const auto& [name, record] : manifest.content) {
        body.append("c\t");
        appendEscaped(body, name);
        body.push_back('\t');
        appendEscaped(body, record.source.path);
        body.push_back('\t');
        appendDecimal(body, record.source.size);
        body.push_back('\t');
        appendDecimal(body, record.source.modified);
        body.push_back('\t');
        appendDecimal(body, record.contentSize);
        body.push_back('\n');
    }
    for (const auto& [name, record] : manifest.pages) appendPageLine(body, name, record);
    return sealedText(kManifestHeader, body);
}

void appendPageLine(std::string& body, std::string_view name, const PageRecord& record) {
    body.append("p\t");
    appendEscaped(body, name);
    body.push_back('\t');
    appendDecimal(body, record.size);
    body.push_back('\t');
    body.append(digestHex(record.digest));
    body.push_back('\n');
}

bool parsePageLine(const std::vector<std::string_view>& fields, std::map<std::string, PageRecord>& pages) {
    if (fields.size() != 4 || fields[0] != "p") return false;
    std::optional<std::string> name = unescaped(fields[1]);
    const std::optional<std::int64_t> size = parseDecimal(fields[2], 0, kLargest);
    const std::optional<Sha256Digest> digest = parseDigestField(fields[3]);
    if (!name || !size || !digest) return false;
    if (!pages.empty() && !(pages.rbegin()->first < *name)) return false;
    pages.emplace_hint(pages.end(), std::move(*name), PageRecord{*size, *digest});
    return true;
}

std::optional<DriveManifest> parseManifest(std::string_view file) {
    const std::optional<std::string_view> body = unsealedBody(file, kManifestHeader);
    if (!body) return std::nullopt;
    DriveManifest manifest;
    bool pagesBegun = false;
    const bool whole = forEachLineFields(*body, [&](const std::vector<std::string_view>& fields) {
        if (fields[0] == "c" && fields.size() == 6 && !pagesBegun) {
            std::optional<std::string> name = unescaped(fields[1]);
            std::optional<std::string> path = unescaped(fields[2]);
            const std::optional<std::int64_t> size = parseDecimal(fields[3], 0, kLargest);
            const std::optional<std::int64_t> modified = parseDecimal(fields[4], kSmallest, kLargest);
            const std::optional<std::int64_t> contentSize = parseDecimal(fields[5], 0, kLargest);
            if (!name || !path || !size || !modified || !contentSize) return false;
            if (!manifest.content.empty() && !(manifest.content.rbegin()->first < *name)) return false;
            manifest.content.emplace_hint(manifest.content.end(), std::move(*name),
                                          ContentRecord{SourceKey{std::move(*path), *size, *modified}, *contentSize});
            return true;
        }
        pagesBegun = true;
        return parsePageLine(fields, manifest.pages);
    });
    if (!whole) return std::nullopt;
    return manifest;
}
