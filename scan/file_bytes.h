// What the tag reader and the frame walk see of one music file: its first
// bytes and its last bytes, read once at the edge, and its size; and, when
// the edge gives a loader, any other bytes in small windows on demand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

class FileBytes {
public:
    // Fills bytes with up to count bytes of the file from offset; false when
    // the file could not be read there.
    using Loader = std::function<bool(std::int64_t offset, std::int64_t count, std::string& bytes)>;

    // head: the file from byte 0; tail: the file's last bytes, ending at size.
    FileBytes(std::string_view head, std::string_view tail, std::int64_t size)
        : head_(head), tail_(tail), size_(size) {}
    // The same, with the loader that serves every other read.
    FileBytes(std::string_view head, std::string_view tail, std::int64_t size, Loader loader)
        : head_(head), tail_(tail), size_(size), loader_(std::move(loader)) {}
    // The whole file in memory.
    explicit FileBytes(std::string_view whole)
        : head_(whole), tail_(), size_(static_cast<std::int64_t>(whole.size())) {}

    std::int64_t size() const { return size_; }

    // Up to count bytes from offset, fewer at the end of the file, as a read
    // from an open file gives them. Without a loader, a range that lies in the
    // file but was not loaded gives nothing and is remembered in
    // neededPrefix(). Bytes that came through the loader stay valid only
    // until the next read.
    std::string_view read(std::int64_t offset, std::int64_t count) const {
        if (offset < 0 || count <= 0 || offset >= size_) return {};
        const std::int64_t end = std::min(size_, offset + count);
        if (end <= static_cast<std::int64_t>(head_.size()))
            return head_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(end - offset));
        const std::int64_t tailStart = size_ - static_cast<std::int64_t>(tail_.size());
        if (!tail_.empty() && offset >= tailStart)
            return tail_.substr(static_cast<std::size_t>(offset - tailStart),
                                static_cast<std::size_t>(end - offset));
        if (loader_) return loaded(offset, end);
        neededPrefix_ = std::max(neededPrefix_, end);
        return {};
    }

    // 0 when every read so far was served; else how many bytes from the start
    // of the file would have served them.
    std::int64_t neededPrefix() const { return neededPrefix_; }
    // Asks for a prefix before the reads that will need it. A loader serves
    // those reads as they come.
    void requestPrefix(std::int64_t length) const {
        length = std::min(length, size_);
        if (!loader_ && length > static_cast<std::int64_t>(head_.size()))
            neededPrefix_ = std::max(neededPrefix_, length);
    }
    // Whether the loader failed to give bytes that lie in the file.
    bool loadFailed() const { return loadFailed_; }

private:
    // One window at a time, so that a tag that claims hundreds of megabytes,
    // or a picture frame that holds them, costs no more than its few bytes
    // that are read; the reads of a walk or of a run of small frames mostly
    // fall into the window in hand.
    static constexpr std::int64_t kWindowBytes = 16 * 1024;

    std::string_view loaded(std::int64_t offset, std::int64_t end) const {
        const std::int64_t windowEnd = windowStart_ + static_cast<std::int64_t>(window_.size());
        if (window_.empty() || offset < windowStart_ || end > windowEnd) {
            const std::int64_t length = std::min(size_ - offset, std::max(end - offset, kWindowBytes));
            window_.clear();
            windowStart_ = offset;
            if (!loader_(offset, length, window_) || static_cast<std::int64_t>(window_.size()) < end - offset)
                loadFailed_ = true;
            if (static_cast<std::int64_t>(window_.size()) > length) window_.resize(static_cast<std::size_t>(length));
        }
        const std::int64_t from = offset - windowStart_;
        const std::int64_t available = static_cast<std::int64_t>(window_.size()) - from;
        if (available <= 0) return {};
        return std::string_view(window_).substr(static_cast<std::size_t>(from),
                                                static_cast<std::size_t>(std::min(available, end - offset)));
    }

    std::string_view head_;
    std::string_view tail_;
    std::int64_t size_;
    Loader loader_;
    mutable std::int64_t neededPrefix_ = 0;
    mutable std::string window_;
    mutable std::int64_t windowStart_ = 0;
    mutable bool loadFailed_ = false;
};
