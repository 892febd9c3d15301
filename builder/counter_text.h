// The line counters of a file ("\rСтрока N " for every line) as one stream of bytes in the
// console's form. A file of millions of lines writes millions of them, so each is made in
// registers: the digits of the one before counted on, then the head and the digits stored
// as whole words. (Counting on bytes in memory and copying them at once stalls on every
// counter, since a wide read waits for the narrow write before it.)
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace qlm {

static_assert(std::endian::native == std::endian::little, "the digits are counted on as little-endian words");

class CounterText {
public:
    // head: "\rСтрока " as the console shows it.
    explicit CounterText(const std::string& head) {
        head_size_ = head.size() < sizeof head_ ? head.size() : sizeof head_;
        std::memcpy(head_, head.data(), head_size_);
    }

    void append(std::uint64_t line) {
        if (line != value_ + 1 || !count_on()) set_number(line);
        value_ = line;
        char* out = buffer_.get() + size_;
        std::memcpy(out, head_, sizeof head_);
        out += head_size_;
        // Word by word, as they were counted on, so that each read finds its write whole.
        for (std::size_t word = 0; word < 3; ++word) std::memcpy(out + 8 * word, &digits_[word], 8);
        size_ += head_size_ + digit_count_ + 1;
    }

    std::string_view text() const { return {buffer_.get(), size_}; }
    bool full() const { return size_ >= kCapacity; }
    void clear() { size_ = 0; }

private:
    static constexpr std::size_t kCapacity = 256 * 1024;

    unsigned digit(std::size_t i) const { return (digits_[i / 8] >> (8 * (i % 8))) & 0xFF; }
    void add_to_digit(std::size_t i, std::uint64_t amount) { digits_[i / 8] += amount << (8 * (i % 8)); }

    // The next number's digits in place; false when it needs one digit more.
    bool count_on() {
        if (digit_count_ == 0) return false;
        std::size_t i = digit_count_ - 1;
        while (digit(i) == '9') {
            add_to_digit(i, std::uint64_t{0} - 9);  // '9' to '0': no borrow leaves the byte
            if (i == 0) return false;
            --i;
        }
        add_to_digit(i, 1);
        return true;
    }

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
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kCapacity + 64);
    std::size_t size_ = 0;
};

}  // namespace qlm
