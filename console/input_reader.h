// Standard input for the terminal, read through a buffer of its own so that a key can be
// looked at before it is taken (the rest of an arrow key's sequence) and keys read ahead are
// not lost; and the key sequences that are read whole as one key. What a key means is the
// terminal's.
#pragma once

#include <cstddef>
#include <cstring>

namespace qlm {

inline constexpr int kEscape = 0x1B;
// How long the rest of a key sequence (ESC [ A, a UTF-8 letter) may trail its first byte.
inline constexpr int kSequenceWaitMs = 50;

class InputReader {
public:
    // The next byte, or -1 at end of input; blocks.
    int next() {
        if (head_ == tail_ && !fill(-1)) return -1;
        return static_cast<unsigned char>(buffer_[head_++]);
    }
    // The next byte without taking it, if one arrives within wait_ms; else -1.
    int peek(int wait_ms) {
        if (head_ == tail_ && !fill(wait_ms)) return -1;
        return static_cast<unsigned char>(buffer_[head_]);
    }
    std::size_t take_all(char* out, std::size_t capacity) {
        std::size_t n = tail_ - head_ < capacity ? tail_ - head_ : capacity;
        std::memcpy(out, buffer_ + head_, n);
        clear();
        return n;
    }
    void clear() { head_ = tail_ = 0; }

private:
    bool fill(int wait_ms);

    char buffer_[4096];
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

// Takes the rest of a key sequence after ESC: ESC [ ... final, ESC O final, and the Linux
// console's ESC [ [ A..E.
void skip_key_sequence(InputReader& input);

// The CP866 byte of the UTF-8 character that lead begins, its rest taken from input as it
// comes; -1 for a character that CP866 lacks or a sequence that is not well-formed.
int read_utf8_key(InputReader& input, int lead);

}  // namespace qlm
