// The line counters of a file ("\rСтрока N " for every line) as one stream of bytes in the
// console's form. A file of millions of lines writes millions of them, so each is made in
// registers: the digits of the one before counted on, then the head and the digits stored
// as whole words. (Counting on bytes in memory and copying them at once stalls on every
// counter, since a wide read waits for the narrow write before it.)
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <string_view>

#include "console/made_output.h"

namespace qlm {

static_assert(std::endian::native == std::endian::little, "the digits are counted on as little-endian words");

class CounterText {
public:
    // What the counters are written into: at least this many bytes.
    static constexpr std::size_t kBufferSize = 256 * 1024 + 64;
    // Room past the end of a full text that a counter may still be written into.
    static constexpr std::size_t kSlack = 64;

    // head: "\rСтрока " as the console shows it. Without a buffer of its own, the counters go
    // where aim_at points them.
    explicit CounterText(std::string_view head, bool own_buffer = true) {
        head_size_ = head.size() < sizeof head_ ? head.size() : sizeof head_;
        std::memcpy(head_, head.data(), head_size_);
        if (own_buffer) exchange_buffer(std::make_unique<char[]>(kBufferSize));
    }

    // The counters from here on written into out, which has room for room bytes (more than
    // kSlack), until it is full.
    void aim_at(char* out, std::size_t room) {
        out_ = out;
        capacity_ = room - kSlack;
        size_ = 0;
    }

    // The bytes that the counters of count lines from first on take.
    static std::uint64_t size_of_lines(std::size_t head_size, std::uint64_t first, std::uint64_t count) {
        if (count == 0) return 0;
        const std::uint64_t last = first + count - 1;
        std::uint64_t size = count * (head_size + 1);
        // The numbers of each count of digits, lowest to highest.
        for (std::uint64_t low = 1, digits = 1; low <= last; ++digits) {
            const std::uint64_t high = low <= UINT64_MAX / 10 ? low * 10 - 1 : UINT64_MAX;
            if (first <= high) size += (std::min(last, high) - std::max(first, low) + 1) * digits;
            if (high == UINT64_MAX) break;
            low = high + 1;
        }
        return size;
    }
    std::size_t head_size() const { return head_size_; }

    void append(std::uint64_t line) {
        if (line != value_ + 1 || !count_on()) set_number(line);
        value_ = line;
        char* out = out_ + size_;
        std::memcpy(out, head_, sizeof head_);
        out += head_size_;
        // Word by word, as they were counted on, so that each read finds its write whole.
        for (std::size_t word = 0; word < 3; ++word) std::memcpy(out + 8 * word, &digits_[word], 8);
        size_ += head_size_ + digit_count_ + 1;
    }

    // The counters of count lines from first on, as far as the buffer takes them; gives how
    // many were appended (at least one when count is not zero).
    std::uint64_t append_lines(std::uint64_t first, std::uint64_t count) {
        if (count == 0) return 0;
        append(first);
        // Numbers of up to seven digits (and the blank after them) lie in the first word.
        if (digit_count_ >= 8) return 1;
        // The head of a single-byte console is one word; a longer one (UTF-8) goes whole.
        return head_size_ <= 8 ? append_rest<8>(first, count) : append_rest<sizeof head_>(first, count);
    }

    std::string_view text() const { return {out_, size_}; }
    bool full() const { return size_ >= capacity_; }
    void clear() { size_ = 0; }

    // The buffer with the text handed on whole (to be written as it is), an empty one of
    // kBufferSize bytes or more taken in its place.
    std::unique_ptr<char[]> exchange_buffer(std::unique_ptr<char[]> empty) {
        size_ = 0;
        out_ = empty.get();
        capacity_ = kBufferSize - kSlack;
        return std::exchange(buffer_, std::move(empty));
    }

private:
    // append_lines past its first line, each head stored as head_bytes bytes. The state is
    // kept in locals meanwhile: the bytes written could be any member, as far as the compiler
    // knows, so members would be read back from memory after every store.
    template <std::size_t head_bytes>
    std::uint64_t append_rest(std::uint64_t first, std::uint64_t count) {
        std::uint64_t head[4];
        std::memcpy(head, head_, sizeof head);
        std::uint64_t digits = digits_[0];
        const std::size_t head_size = head_size_;
        const std::size_t digit_count = digit_count_;
        const std::size_t step = head_size + digit_count + 1;
        char* buffer = out_;
        const std::size_t capacity = capacity_;
        std::size_t size = size_;
        std::uint64_t done = 1;
        const unsigned last_digit = 8 * static_cast<unsigned>(digit_count - 1);
        while (done < count && size < capacity && count_on_word(digits, digit_count)) {
            if (((digits >> last_digit) & 0xFF) == '0' && count - done >= 10 && size + 10 * step <= capacity) {
                // Ten that differ in their last digit alone, with nothing counted on between them.
                for (std::uint64_t k = 0; k < 10; ++k) {
                    char* out = buffer + size + k * step;
                    std::uint64_t these = digits + (k << last_digit);
                    std::memcpy(out, head, head_bytes);
                    std::memcpy(out + head_size, &these, sizeof these);
                }
                digits += std::uint64_t{9} << last_digit;
                size += 10 * step;
                done += 10;
                continue;
            }
            char* out = buffer + size;
            std::memcpy(out, head, head_bytes);
            std::memcpy(out + head_size, &digits, sizeof digits);
            size += step;
            ++done;
        }
        digits_[0] = digits;
        size_ = size;
        value_ = first + done - 1;
        return done;
    }

    // The next number's digits in place, when it has as many as this one; else they stay.
    static bool count_on(std::uint64_t (&digits)[3], std::size_t digit_count) {
        std::uint64_t next[3] = {digits[0], digits[1], digits[2]};
        for (std::size_t i = digit_count; i-- > 0;) {
            std::uint64_t shift = 8 * (i % 8);
            if (((next[i / 8] >> shift) & 0xFF) != '9') {
                next[i / 8] += std::uint64_t{1} << shift;
                std::memcpy(digits, next, sizeof next);
                return true;
            }
            next[i / 8] -= std::uint64_t{9} << shift;  // '9' to '0': no borrow leaves the byte
        }
        return false;
    }

    // The same for digits that lie in one word.
    static bool count_on_word(std::uint64_t& digits, std::size_t digit_count) {
        std::uint64_t next = digits;
        for (std::size_t i = digit_count; i-- > 0;) {
            if (((next >> (8 * i)) & 0xFF) != '9') {
                digits = next + (std::uint64_t{1} << (8 * i));
                return true;
            }
            next -= std::uint64_t{9} << (8 * i);
        }
        return false;
    }

    bool count_on() { return digit_count_ != 0 && count_on(digits_, digit_count_); }

    void set_number(std::uint64_t line) {
        char text[sizeof digits_] = {};
        auto result = std::to_chars(text, text + sizeof text - 1, line);
        digit_count_ = static_cast<std::size_t>(result.ptr - text);
        text[digit_count_] = ' ';
        std::memcpy(digits_, text, sizeof digits_);
    }

    char head_[32] = {};
    std::size_t head_size_ = 0;
    std::uint64_t digits_[3] = {};  // the digits, first lowest, and the blank after them
    std::size_t digit_count_ = 0;
    std::uint64_t value_ = 0;
    std::unique_ptr<char[]> buffer_;
    char* out_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// A run of line counters handed to the output whole, to be made where it is written.
class CounterRun final : public MadeOutput {
public:
    CounterRun(std::string_view head, std::uint64_t first, std::uint64_t count)
        : text_(head, false), next_(first), left_(count), size_(CounterText::size_of_lines(text_.head_size(), first, count)) {}

    std::uint64_t size() const override { return size_; }
    std::size_t make(char* out, std::size_t room) override {
        text_.aim_at(out, room);
        while (left_ > 0 && !text_.full()) {
            std::uint64_t appended = text_.append_lines(next_, left_);
            next_ += appended;
            left_ -= appended;
        }
        return text_.text().size();
    }

private:
    CounterText text_;
    std::uint64_t next_;
    std::uint64_t left_;
    std::uint64_t size_;
};

}  // namespace qlm
