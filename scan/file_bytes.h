// What the tag reader and the frame walk see of one music file: its first
// bytes and its last bytes, read once at the edge, and its size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

class FileBytes {
public:
    // head: the file from byte 0; tail: the file's last bytes, ending at size.
    FileBytes(std::string_view head, std::string_view tail, std::int64_t size)
        : head_(head), tail_(tail), size_(size) {}
    // The whole file in memory.
    explicit FileBytes(std::string_view whole)
        : head_(whole), tail_(), size_(static_cast<std::int64_t>(whole.size())) {}

    std::int64_t size() const { return size_; }

    // Up to count bytes from offset, fewer at the end of the file, as a read
    // from an open file gives them. A range that lies in the file but was not
    // loaded gives nothing and is remembered in neededPrefix().
    std::string_view read(std::int64_t offset, std::int64_t count) const {
        if (offset < 0 || count <= 0 || offset >= size_) return {};
        const std::int64_t end = std::min(size_, offset + count);
        if (end <= static_cast<std::int64_t>(head_.size()))
            return head_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(end - offset));
        const std::int64_t tailStart = size_ - static_cast<std::int64_t>(tail_.size());
        if (!tail_.empty() && offset >= tailStart)
            return tail_.substr(static_cast<std::size_t>(offset - tailStart),
                                static_cast<std::size_t>(end - offset));
        neededPrefix_ = std::max(neededPrefix_, end);
        return {};
    }

    // 0 when every read so far was served; else how many bytes from the start
    // of the file would have served them.
    std::int64_t neededPrefix() const { return neededPrefix_; }
    // Asks for a prefix before the reads that will need it.
    void requestPrefix(std::int64_t length) const {
        length = std::min(length, size_);
        if (length > static_cast<std::int64_t>(head_.size()))
            neededPrefix_ = std::max(neededPrefix_, length);
    }

private:
    std::string_view head_;
    std::string_view tail_;
    std::int64_t size_;
    mutable std::int64_t neededPrefix_ = 0;
};
