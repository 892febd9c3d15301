// A text read from a file descriptor in chunks that end after a line feed, or at the end
// of the text, so that every chunk begins at a line start and can be judged on its own.
#pragma once

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/fd_io.h"

namespace qlm {

// Bytes of text that grow without being cleared first: the reads fill them.
class TextBlock {
public:
    std::string_view view() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    // Room for n more bytes at the end, which count once grow() is told of them.
    char* room(std::size_t n) {
        if (size_ + n > capacity_) {
            const std::size_t capacity = std::max(size_ + n, 2 * capacity_);
            std::unique_ptr<char[]> data(new char[capacity]);
            if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
            data_ = std::move(data);
            capacity_ = capacity;
        }
        return data_.get() + size_;
    }
    void grow(std::size_t n) { size_ += n; }
    void cut(std::size_t size) { size_ = size; }
    void assign(std::string_view bytes) {
        size_ = 0;
        if (!bytes.empty()) std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        size_ = bytes.size();
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A text read in chunks that end after a line feed, or at the end of the text.
class ChunkReader {
public:
    static constexpr std::size_t kReadSize = 1 << 20;

    ChunkReader(int fd, std::size_t chunk_size)
        : fd_(fd), chunk_size_(chunk_size < 1 ? 1 : chunk_size), read_size_(std::min(chunk_size_, kReadSize)) {}

    // The next chunk; false when nothing is left (error() then tells of a read error).
    bool next(TextBlock& chunk) {
        chunk.assign(carry_.view());
        carry_.cut(0);
        std::size_t searched = 0;  // no line feed before this
        for (;;) {
            while (chunk.size() < chunk_size_ && !ended_) read_more(chunk);
            const std::string_view bytes = chunk.view().substr(searched);
            const void* line_feed = bytes.empty() ? nullptr : memrchr(bytes.data(), '\n', bytes.size());
            if (line_feed != nullptr) {
                const std::size_t cut = static_cast<std::size_t>(static_cast<const char*>(line_feed) - chunk.view().data()) + 1;
                carry_.assign(chunk.view().substr(cut));
                chunk.cut(cut);
                return true;
            }
            if (ended_) return chunk.size() != 0;
            // A line longer than a chunk: the chunk takes it whole.
            searched = chunk.size();
            read_more(chunk);
        }
    }
    int error() const { return error_; }

private:
    void read_more(TextBlock& chunk) {
        char* room = chunk.room(read_size_);
        const ssize_t n = read_some(fd_, room, read_size_);
        if (n <= 0) {
            ended_ = true;
            if (n < 0) error_ = errno;
            return;
        }
        chunk.grow(static_cast<std::size_t>(n));
    }

    int fd_;
    std::size_t chunk_size_;
    std::size_t read_size_;
    TextBlock carry_;
    bool ended_ = false;
    int error_ = 0;
};

}  // namespace qlm
