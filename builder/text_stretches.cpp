// Cutting a large text into stretches, measuring converted ones, and the screening's view
// of a measured text.
#include "builder/text_stretches.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "core/fd_io.h"
#include "reading/pieces.h"

namespace qlm {

namespace {

constexpr std::size_t kProbe = 4096;

// The offset just past the first line feed at or after from; none before the end: 0.
std::uint64_t after_line_feed(int fd, std::uint64_t from) {
    char probe[kProbe];
    for (;;) {
        ssize_t n = pread_some(fd, probe, sizeof probe, from);
        if (n <= 0) return 0;
        if (const void* feed = std::memchr(probe, '\n', static_cast<std::size_t>(n)))
            return from + static_cast<std::uint64_t>(static_cast<const char*>(feed) - probe) + 1;
        from += static_cast<std::uint64_t>(n);
    }
}

}  // namespace

std::vector<std::uint64_t> stretch_targets(std::uint64_t raw_size, std::uint64_t stretch, std::size_t threads,
                                           StretchFall fall) {
    std::vector<std::uint64_t> targets;
    if (stretch == 0) return targets;
    const std::uint64_t rise_steps = threads > 1 ? threads : 0;
    const std::uint64_t fall_steps = fall == StretchFall::InTurn ? kInTurnFallSteps * rise_steps : rise_steps;
    // The rise takes rise_steps * (rise_steps + 1) / 2 steps of height / rise_steps, the fall
    // likewise; a text too short for both at full height gets lower ones.
    std::uint64_t height = stretch;
    const std::uint64_t both_ramps = rise_steps + fall_steps + 2;
    if (rise_steps > 0 && height * both_ramps / 2 > raw_size) height = 2 * raw_size / both_ramps;
    const std::uint64_t rise_step = rise_steps > 0 ? height / rise_steps : 0;
    const std::uint64_t fall_step = fall_steps > 0 ? height / fall_steps : 0;
    if (fall_step < kPieceLength) {
        for (std::uint64_t target = stretch; target < raw_size; target += stretch) targets.push_back(target);
        return targets;
    }
    const std::uint64_t rise = rise_step * rise_steps * (rise_steps + 1) / 2;
    const std::uint64_t descent = fall_step * fall_steps * (fall_steps + 1) / 2;
    std::uint64_t at = 0;
    for (std::uint64_t k = 1; k <= rise_steps; ++k) targets.push_back(at += k * rise_step);
    // The middle in stretches as even as a whole number of them makes.
    const std::uint64_t middle = raw_size - rise - descent;
    const std::uint64_t count = (middle + stretch - 1) / stretch;
    for (std::uint64_t k = 1; k <= count; ++k) targets.push_back(rise + middle * k / count);
    at = raw_size - descent;
    for (std::uint64_t k = fall_steps; k > 1; --k) targets.push_back(at += k * fall_step);
    return targets;
}

std::vector<TextStretch> plan_stretches(int fd, std::uint64_t raw_size, std::uint64_t stretch, std::size_t threads,
                                        StretchFall fall) {
    std::vector<TextStretch> stretches;
    std::uint64_t start = 0;
    for (std::uint64_t target : stretch_targets(raw_size, stretch, threads, fall)) {
        if (target < start || target >= raw_size) continue;
        std::uint64_t cut = after_line_feed(fd, target);
        if (cut == 0 || cut >= raw_size) break;
        stretches.push_back({start, cut - start, 0, false});
        start = cut;
    }
    stretches.push_back({start, ~std::uint64_t{0}, 0, false});
    return stretches;
}

bool raw_stretch_breaks_word(int fd, const TextStretch& stretch) {
    const std::uint64_t end = stretch.raw_offset + stretch.raw_size;
    if (stretch.raw_size == 0) return false;
    // Back from the line feed that ends the stretch to the one before it: the last line.
    std::uint64_t line = stretch.raw_offset;
    char probe[kProbe];
    for (std::uint64_t to = end - 1; to > stretch.raw_offset;) {
        std::uint64_t from = to - stretch.raw_offset > kProbe ? to - kProbe : stretch.raw_offset;
        ssize_t n = pread_some(fd, probe, static_cast<std::size_t>(to - from), from);
        if (n <= 0) break;
        if (const void* feed = memrchr(probe, '\n', static_cast<std::size_t>(n))) {
            line = from + static_cast<std::uint64_t>(static_cast<const char*>(feed) - probe) + 1;
            break;
        }
        to = from;
    }
    std::uint64_t piece = line + last_piece_offset(end - line);
    char bytes[kPieceLength];
    ssize_t n = pread_some(fd, bytes, static_cast<std::size_t>(end - piece), piece);
    if (n <= 0) return false;
    return line_breaks_word(bytes, line_length_of_piece(bytes, static_cast<std::size_t>(n)));
}

void MeasureTask::run() {
    TextReader reader(fd, encoding, stretch.raw_offset, stretch.raw_size, ends_text);
    static thread_local std::unique_ptr<char[]> block = std::make_unique<char[]>(kConvertedWindow);
    // The last bytes converted, enough to hold the last piece, and where the last two lines began.
    char tail[2 * kPieceLength];
    std::size_t tail_size = 0;
    std::uint64_t total = 0;
    std::uint64_t last_line = 0;
    std::uint64_t line_before = 0;
    for (;;) {
        std::size_t n = reader.read(block.get(), kConvertedWindow);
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
    stretch.converted_size = total;
    stretch.raw_read = reader.raw_read();
    // The last line: the one that the text's last byte is in.
    std::uint64_t line = last_line == total ? line_before : last_line;
    if (total == 0) return;
    std::uint64_t piece = line + last_piece_offset(total - line);
    std::size_t piece_size = static_cast<std::size_t>(total - piece);
    const char* piece_bytes = tail + tail_size - piece_size;
    stretch.breaks_word = line_breaks_word(piece_bytes, line_length_of_piece(piece_bytes, piece_size));
}

StretchedScreeningBytes::StretchedScreeningBytes(int fd, TextEncoding encoding, const std::vector<TextStretch>& stretches,
                                                 const std::string& head)
    : fd_(fd), encoding_(encoding), stretches_(stretches), head_(head) {
    for (const TextStretch& stretch : stretches) {
        starts_.push_back(size_);
        size_ += stretch.converted_size;
    }
}

bool StretchedScreeningBytes::reach(std::uint64_t q) {
    if (q >= size_) return false;
    std::size_t i = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), q) - starts_.begin()) - 1;
    if (!reader_ || i != stretch_ || q < window_start_) {
        // Each stretch is converted from its start, by a converter of its own.
        const TextStretch& stretch = stretches_[i];
        reader_.emplace(fd_, encoding_, stretch.raw_offset, stretch.raw_size, i + 1 == stretches_.size());
        stretch_ = i;
        window_.clear();
        window_start_ = starts_[i];
    }
    while (q >= window_start_ + window_.size()) {
        window_start_ += window_.size();
        window_.resize(kConvertedWindow);
        window_.resize(reader_->read(window_.data(), kConvertedWindow));
        if (window_.empty()) return false;
    }
    return true;
}

int StretchedScreeningBytes::next_byte() {
    if (position_ < head_.size()) return static_cast<unsigned char>(head_[position_++]);
    if (!reach(position_)) return EOF;
    return static_cast<unsigned char>(window_[position_++ - window_start_]);
}

bool StretchedScreeningBytes::skip_ahead(std::uint64_t step) {
    if (step > std::numeric_limits<std::uint64_t>::max() - position_) return false;
    position_ += step;
    return true;
}

}  // namespace qlm
