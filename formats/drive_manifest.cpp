/*
 * Turns a DriveManifest into sealed, tab-separated text and back. Writing walks the two maps in
 * key order, content lines before page lines, and seals the body under the header; reading checks
 * the seal first, then hands each line's fields to the parser for its kind, which adds to its map
 * only once the fields and the order of names have passed. The page fields have one writer and one
 * reader, shared with the record of the tree build, whose lines carry no time. A single bad line
 * discards the whole manifest.
 */
#include "formats/drive_manifest.h"

#include <limits>
#include <tuple>
#include <vector>

#include "formats/sealed_text.h"

namespace {

constexpr std::string_view kManifestHeader = "sorvanel-manifest 2";
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
// The lower bound for a page's time, which may be negative; a page's size is read from 0 up.
constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();

// "p", the name, the size and the digest: a page's bytes, the line of the
// tree build's record and the head of the manifest's.
void appendPageFields(std::string& body, std::string_view name, const PageRecord& record) {
    body.append("p\t");
    appendEscaped(body, name);
    body.push_back('\t');
    appendDecimal(body, record.size);
    body.push_back('\t');
    body.append(digestHex(record.digest));
}

// The page of the first four fields of a line; false when they are out of
// form or the name does not come after those of the pages already read.
template <typename Page>
bool parsePageFields(const std::vector<std::string_view>& fields, const std::map<std::string, Page>& pages,
                     std::string& name, PageRecord& record) {
    // At least four fields, not exactly four: a manifest's page line carries a fifth, so each
    // caller checks its own exact count before calling.
    if (fields.size() < 4 || fields[0] != "p") return false;
    std::optional<std::string> text = unescaped(fields[1]);
    const std::optional<std::int64_t> size = parseDecimal(fields[2], 0, kLargest);
    const std::optional<Sha256Digest> digest = parseDigestField(fields[3]);
    if (!text || !size || !digest) return false;
    // The name must be strictly greater than the last key, so a step back and a repeat both fail:
    // after "b", another "b" or an "a" is refused and "c" passes. Both callers insert at the end
    // of the map on the strength of this.
    if (!pages.empty() && !(pages.rbegin()->first < *text)) return false;
    name = std::move(*text);
    record = PageRecord{*size, *digest};
    return true;
}

// Adds one content file from exactly seven fields, or returns false and leaves the map as it was.
bool parseContentLine(const std::vector<std::string_view>& fields, std::map<std::string, ContentRecord>& content) {
    if (fields.size() != 7 || fields[0] != "c") return false;
    std::optional<std::string> name = unescaped(fields[1]);
    std::optional<std::string> path = unescaped(fields[2]);
    const std::optional<platform::FileStamp> source = parseStampFields(fields[3], fields[4]);
    const std::optional<platform::FileStamp> file = parseStampFields(fields[5], fields[6]);
    if (!name || !path || !source || !file) return false;
    if (!content.empty() && !(content.rbegin()->first < *name)) return false;
    // The check above made this name the largest key, so the hint at the end is right and no equal
    // key can swallow the record. The name is moved from only now, after its last comparison.
    content.emplace_hint(content.end(), std::move(*name),
                         ContentRecord{SourceKey{std::move(*path), *source}, *file});
    return true;
}

bool parseManifestPageLine(const std::vector<std::string_view>& fields, std::map<std::string, PageOnDrive>& pages) {
    std::string name;
    PageRecord record;
    if (fields.size() != 5 || !parsePageFields(fields, pages, name, record)) return false;
    // The time is parsed last, but the page enters the map only after it, so a bad time leaves no
    // half-read page behind.
    const std::optional<std::int64_t> modified = parseDecimal(fields[4], kSmallest, kLargest);
    if (!modified) return false;
    pages.emplace_hint(pages.end(), std::move(name), PageOnDrive{record, *modified});
    return true;
}

}  // namespace

bool operator==(const SourceKey& a, const SourceKey& b) {
    return a.path == b.path && a.stamp == b.stamp;
}
bool operator!=(const SourceKey& a, const SourceKey& b) {
    return !(a == b);
}
// Orders by path, then size, then time, so keys of the same path lie together in a sorted
// container.
bool operator<(const SourceKey& a, const SourceKey& b) {
    return std::tie(a.path, a.stamp.size, a.stamp.modified) < std::tie(b.path, b.stamp.size, b.stamp.modified);
}
bool operator==(const ContentRecord& a, const ContentRecord& b) {
    return a.source == b.source && a.file == b.file;
}
bool operator==(const PageRecord& a, const PageRecord& b) {
    return a.size == b.size && a.digest == b.digest;
}
bool operator==(const PageOnDrive& a, const PageOnDrive& b) {
    return a.bytes == b.bytes && a.modified == b.modified;
}
bool operator==(const DriveManifest& a, const DriveManifest& b) {
    return a.content == b.content && a.pages == b.pages;
}

std::string formatManifest(const DriveManifest& manifest) {
    std::string body;
    // Only an estimate that saves reallocations; longer paths still fit, as the string grows.
    body.reserve(manifest.content.size() * 112 + manifest.pages.size() * 112);
    // The map yields names in ascending order with none twice, which is just what parseContentLine
    // demands on reading.
    for (const auto& [name, record] : manifest.content) {
        body.append("c\t");
        appendEscaped(body, name);
        body.push_back('\t');
        appendEscaped(body, record.source.path);
        appendStampFields(body, record.source.stamp);
        appendStampFields(body, record.file);
        body.push_back('\n');
    }
    for (const auto& [name, page] : manifest.pages) {
        appendPageFields(body, name, page.bytes);
        body.push_back('\t');
        appendDecimal(body, page.modified);
        body.push_back('\n');
    }
    return sealedText(kManifestHeader, body);
}

void appendPageLine(std::string& body, std::string_view name, const PageRecord& record) {
    appendPageFields(body, name, record);
    body.push_back('\n');
}

bool parsePageLine(const std::vector<std::string_view>& fields, std::map<std::string, PageRecord>& pages) {
    std::string name;
    PageRecord record;
    if (fields.size() != 4 || !parsePageFields(fields, pages, name, record)) return false;
    pages.emplace_hint(pages.end(), std::move(name), record);
    return true;
}

std::optional<DriveManifest> parseManifest(std::string_view file) {
    const std::optional<std::string_view> body = unsealedBody(file, kManifestHeader);
    if (!body) return std::nullopt;
    DriveManifest manifest;
    bool pagesBegun = false;
    const bool whole = forEachLineFields(*body, [&](const std::vector<std::string_view>& fields) {
        // The first line that is not a "c" line ends the content part for good. A "c" line after
        // it goes to the page parser, which refuses it for its first field, and so the whole file
        // fails.
        if (fields[0] == "c" && !pagesBegun) return parseContentLine(fields, manifest.content);
        pagesBegun = true;
        return parseManifestPageLine(fields, manifest.pages);
    });
    if (!whole) return std::nullopt;
    return manifest;
}
