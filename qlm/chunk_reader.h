// A text read from a file descriptor in chunks that end after a line feed, or at the end
// of the text, so that every chunk begins at a line start and can be judged on its own.
#pragma once

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>

namespace qlm {

class ChunkReader {
public:
    static constexpr std::size_t kReadSize = 1 << 20;

    ChunkReader(int fd, std::size_t chunk_size)
        : fd_(fd), chunk_size_(chunk_size < 1 ? 1 : chunk_size), read_size_(std::min(chunk_size_, kReadSize)) {}

    // The next chunk; false when nothing is left (error() then tells of a read error).
    bool next(std::string& chunk) {
        chunk.swap(carry_);
        carry_.clear();
        std::size_t searched = 0;  // no line feed before this
        for (;;) {
            while (chunk.size() < chunk_size_ && !ended_) read_more(chunk);
            const void* line_feed = chunk.size() > searched
                                        ? memrchr(chunk.data() + searched, '\n', chunk.size() - searched)
                                        : nullptr;
            if (line_feed != nullptr) {
                const std::size_t cut = static_cast<std::size_t>(static_cast<const char*>(line_feed) - chunk.data()) + 1;
                carry_.assign(chunk, cut);
                chunk.resize(cut);
                return true;
            }
            if (ended_) return !chunk.empty();
            // A line longer than a chunk: the chunk takes it whole.
            searched = chunk.size();
            read_more(chunk);
        }
    }
    int error() const { return error_; }

private:
    void read_more(std::string& chunk) {
        const std::size_t old = chunk.size();
        chunk.resize(old + read_size_);
        ssize_t n;
        do {
            n = ::read(fd_, chunk.data() + old, read_size_);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            ended_ = true;
            if (n < 0) error_ = errno;
        }
        chunk.resize(old + static_cast<std::size_t>(n > 0 ? n : 0));
    }

    int fd_;
    std::size_t chunk_size_;
    std::size_t read_size_;
    std::string carry_;
    bool ended_ = false;
    int error_ = 0;
};

}  // namespace qlm
