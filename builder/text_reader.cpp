// Reading a found text converted to CP866, and the screening's window on it.
#include "builder/text_reader.h"

#include <cstring>
#include <algorithm>
#include <limits>
#include <memory>

#include "core/fd_io.h"

namespace qlm {

namespace {

constexpr std::size_t kRawBlock = 64 * 1024;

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
    ssize_t n = wanted > 0 ? pread_some(fd_, raw_.get(), wanted, offset_) : 0;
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
        window_.resize(kConvertedWindow);
        window_.resize(reader_.read(window_.data(), kConvertedWindow));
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
