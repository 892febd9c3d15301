// Reading a found text converted to CP866, and the screening's window on it.
#include "text_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace qlm {

namespace {

constexpr std::size_t kRawBlock = 64 * 1024;
constexpr std::size_t kWindow = 64 * 1024;

}  // namespace

TextReader::TextReader(int fd, TextEncoding encoding)
    : fd_(fd),
      converter_(encoding),
      raw_(std::make_unique<char[]>(kRawBlock)),
      converted_(std::make_unique<char[]>(converter_.max_output(kRawBlock) + TextConverter::kMaxFinishOutput)) {}

void TextReader::rewind() {
    converter_.reset();
    offset_ = 0;
    converted_size_ = 0;
    given_ = 0;
    finished_ = false;
    failed_ = false;
}

bool TextReader::refill() {
    if (finished_) return false;
    given_ = 0;
    ssize_t n;
    do {
        n = ::pread(fd_, raw_.get(), kRawBlock, static_cast<off_t>(offset_));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        failed_ = true;
        finished_ = true;
        converted_size_ = 0;
        return false;
    }
    if (n == 0) {
        // The end of the text: what the converter held back comes out.
        finished_ = true;
        converted_size_ = converter_.finish(converted_.get());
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
