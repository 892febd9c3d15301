// Reading a found text converted to CP866, and the screening's window on it.
#include "builder/text_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <limits>
#include <memory>

#include "reading/combinations.h"

namespace qlm {

namespace {

constexpr std::size_t kRawBlock = 64 * 1024;
constexpr std::size_t kWindow = 64 * 1024;

}  // namespace

TextReader::TextReader(int fd, TextEncoding encoding, std::uint64_t offset, std::uint64_t limit, bool ends_text)
    : fd_(fd),
      converter_(encoding),
      start_(offset),
      limit_(limit),
      ends_text_(ends_text),
      offset_(offset),
      raw_(std::make_unique<char[]>(kRawBlock)),
      converted_(std::make_unique<char[]>(converter_.max_output(kRawBlock) + TextConverter::kMaxFinishOutput)) {}

void TextReader::rewind() {
    converter_.reset();
    offset_ = start_;
    converted_size_ = 0;
    given_ = 0;
    finished_ = false;
    failed_ = false;
}

bool TextReader::refill() {
    if (finished_) return false;
    given_ = 0;
    std::uint64_t left = limit_ - (offset_ - start_);
    std::size_t wanted = left < kRawBlock ? static_cast<std::size_t>(left) : kRawBlock;
    ssize_t n = 0;
    if (wanted > 0) {
        do {
            n = ::pread(fd_, raw_.get(), wanted, static_cast<off_t>(offset_));
        } while (n < 0 && errno == EINTR);
    }
    if (n < 0) {
        failed_ = true;
        finished_ = true;
        converted_size_ = 0;
        return false;
    }
    if (n == 0) {
        // The end of the text: what the converter held back comes out. A stretch that ends
        // after a line feed leaves it holding nothing.
        finished_ = true;
        converted_size_ = ends_text_ ? converter_.finish(converted_.get()) : 0;
        return converted_size_ > 0;
    }
    offset_ += static_cast<std::uint64_t>(n);
    converted_size_ = converter_.convert(raw_.get(), static_cast<std::size_t>(n), converted_.get());
    return true;
}

std::size_t TextReader::read(char* out, std::size_t room) {
    std::size_t written = 0;
    while (written < room) {
        if (given_ == converted_size_ && !refill()) break;
        std::size_t piece = std::min(room - written, converted_size_ - given_);
        std::memcpy(out + written, converted_.get() + given_, piece);
        given_ += piece;
        written += piece;
    }
    return written;
}

bool ConvertedScreeningBytes::reach(std::uint64_t q) {
    while (q >= window_start_ + window_.size()) {
        if (ended_) return false;
        window_start_ += window_.size();
        window_.resize(kWindow);
        window_.resize(reader_.read(window_.data(), kWindow));
        if (window_.empty()) ended_ = true;
    }
    return true;
}

int ConvertedScreeningBytes::next_byte() {
    if (position_ < window_start_ || !reach(position_)) return EOF;
    return static_cast<unsigned char>(window_[position_++ - window_start_]);
}

bool ConvertedScreeningBytes::skip_ahead(std::uint64_t step) {
    if (step > std::numeric_limits<std::uint64_t>::max() - position_) return false;
    position_ += step;
    return true;
}

bool ConvertedScreeningBytes::within(std::uint64_t p) { return p < window_start_ || reach(p); }

}  // namespace qlm

namespace qlm {

namespace {

constexpr std::size_t kProbe = 4096;

// The offset just past the first line feed at or after from; none before the end: 0.
std::uint64_t after_line_feed(int fd, std::uint64_t from) {
    char probe[kProbe];
    for (;;) {
        ssize_t n = ::pread(fd, probe, sizeof probe, static_cast<off_t>(from));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        if (const void* feed = std::memchr(probe, '\n', static_cast<std::size_t>(n)))
            return from + static_cast<std::uint64_t>(static_cast<const char*>(feed) - probe) + 1;
        from += static_cast<std::uint64_t>(n);
    }
}

}  // namespace

std::vector<TextChunk> plan_chunks(int fd, std::uint64_t raw_size, std::uint64_t stretch) {
    std::vector<TextChunk> chunks;
    std::uint64_t start = 0;
    for (std::uint64_t target = stretch; target < raw_size; target += stretch) {
        if (target < start) continue;
        std::uint64_t cut = after_line_feed(fd, target);
        if (cut == 0 || cut >= raw_size) break;
        chunks.push_back({start, cut - start, 0, false});
        start = cut;
    }
    chunks.push_back({start, ~std::uint64_t{0}, 0, false});
    return chunks;
}

bool raw_chunk_breaks_word(int fd, const TextChunk& chunk) {
    const std::uint64_t end = chunk.raw_offset + chunk.raw_size;
    if (chunk.raw_size == 0) return false;
    // Back from the line feed that ends the chunk to the one before it: the last line.
    std::uint64_t line = chunk.raw_offset;
    char probe[kProbe];
    for (std::uint64_t to = end - 1; to > chunk.raw_offset;) {
        std::uint64_t from = to - chunk.raw_offset > kProbe ? to - kProbe : chunk.raw_offset;
        ssize_t n = ::pread(fd, probe, static_cast<std::size_t>(to - from), static_cast<off_t>(from));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (const void* feed = memrchr(probe, '\n', static_cast<std::size_t>(n))) {
            line = from + static_cast<std::uint64_t>(static_cast<const char*>(feed) - probe) + 1;
            break;
        }
        to = from;
    }
    std::uint64_t piece = line + (end - line - 1) / kPieceLength * kPieceLength;
    char bytes[kPieceLength];
    ssize_t n = ::pread(fd, bytes, static_cast<std::size_t>(end - piece), static_cast<off_t>(piece));
    if (n <= 0) return false;
    return line_breaks_word(bytes, line_length_of_piece(bytes, static_cast<std::size_t>(n)));
}

void MeasureTask::run() {
    TextReader reader(fd, encoding, chunk.raw_offset, chunk.raw_size, ends_text);
    static thread_local std::unique_ptr<char[]> block = std::make_unique<char[]>(kWindow);
    // The last bytes converted, enough to hold the last piece, and where the last two lines began.
    char tail[2 * kPieceLength];
    std::size_t tail_size = 0;
    std::uint64_t total = 0;
    std::uint64_t last_line = 0;
    std::uint64_t line_before = 0;
    for (;;) {
        std::size_t n = reader.read(block.get(), kWindow);
        if (n == 0) break;
        const char* bytes = block.get();
        if (head.size() < head_wanted) head.append(bytes, std::min(n, head_wanted - head.size()));
        if (const void* feed = memrchr(bytes, '\n', n)) {
            std::size_t at = static_cast<std::size_t>(static_cast<const char*>(feed) - bytes);
            const void* earlier = memrchr(bytes, '\n', at);
            line_before = earlier ? total + static_cast<std::size_t>(static_cast<const char*>(earlier) - bytes) + 1
                                  : last_line;
            last_line = total + at + 1;
        }
        if (n >= sizeof tail) {
            std::memcpy(tail, bytes + n - sizeof tail, sizeof tail);
            tail_size = sizeof tail;
        } else {
            std::size_t keep = std::min(tail_size, sizeof tail - n);
            std::memmove(tail, tail + tail_size - keep, keep);
            std::memcpy(tail + keep, bytes, n);
            tail_size = keep + n;
        }
        total += n;
    }
    failed = reader.failed();
    chunk.converted_size = total;
    chunk.raw_read = reader.raw_read();
    // The last line: the one that the text's last byte is in.
    std::uint64_t line = last_line == total ? line_before : last_line;
    if (total == 0) return;
    std::uint64_t piece = line + (total - line - 1) / kPieceLength * kPieceLength;
    std::size_t piece_size = static_cast<std::size_t>(total - piece);
    const char* piece_bytes = tail + tail_size - piece_size;
    chunk.breaks_word = line_breaks_word(piece_bytes, line_length_of_piece(piece_bytes, piece_size));
}

ChunkedScreeningBytes::ChunkedScreeningBytes(int fd, TextEncoding encoding, const std::vector<TextChunk>& chunks,
                                             const std::string& head)
    : fd_(fd), encoding_(encoding), chunks_(chunks), head_(head) {
    for (const TextChunk& chunk : chunks) {
        starts_.push_back(size_);
        size_ += chunk.converted_size;
    }
}

bool ChunkedScreeningBytes::reach(std::uint64_t q) {
    if (q >= size_) return false;
    std::size_t i = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), q) - starts_.begin()) - 1;
    if (!reader_ || i != chunk_ || q < window_start_) {
        // Each stretch is converted from its start, by a converter of its own.
        const TextChunk& chunk = chunks_[i];
        reader_.emplace(fd_, encoding_, chunk.raw_offset, chunk.raw_size, i + 1 == chunks_.size());
        chunk_ = i;
        window_.clear();
        window_start_ = starts_[i];
    }
    while (q >= window_start_ + window_.size()) {
        window_start_ += window_.size();
        window_.resize(kWindow);
        window_.resize(reader_->read(window_.data(), kWindow));
        if (window_.empty()) return false;
    }
    return true;
}

int ChunkedScreeningBytes::next_byte() {
    if (position_ < head_.size()) return static_cast<unsigned char>(head_[position_++]);
    if (!reach(position_)) return EOF;
    return static_cast<unsigned char>(window_[position_++ - window_start_]);
}

bool ChunkedScreeningBytes::skip_ahead(std::uint64_t step) {
    if (step > std::numeric_limits<std::uint64_t>::max() - position_) return false;
    position_ += step;
    return true;
}

}  // namespace qlm
