// Texts written in other encodings, read as the code page 866 the builder works in: a
// streaming converter from UTF-8, Windows-1251 or KOI8-R to CP866 bytes, fed block by block
// as the file is read, and a sniffer that notices a UTF-8 text read without its option.
//
// What each character becomes is decided in one place, cp866_form() in text_encoding.cpp.
// The byte FF never comes out of a conversion (the only character CP866 keeps there, U+00A0,
// becomes a blank), so a converted text never holds what the scanner would take for part of
// a word where the original had a space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

enum class TextEncoding : std::uint8_t { Cp866, Utf8, Windows1251, Koi8r };

// The byte a cut or ill-formed UTF-8 sequence becomes.
inline constexpr char kIllFormedByte = '\x01';

class TextConverter {
public:
    // The most bytes finish() writes.
    static constexpr std::size_t kMaxFinishOutput = 3;

    explicit TextConverter(TextEncoding encoding);

    TextEncoding encoding() const { return encoding_; }

    // Converts the next input bytes, appending CP866 bytes to out. Input may be cut anywhere
    // (inside a UTF-8 sequence, between и and a following U+0306): what cannot be decided yet
    // is held back for the next call. When source is not null, for every byte appended to out
    // the offset of the first input byte of the character it came from (counted from the start
    // of the text over all calls) is appended to source.
    void convert(std::string_view input, std::string& out, std::vector<std::uint64_t>* source = nullptr);
    // End of the text: what is held back is written out (a cut UTF-8 sequence as 01). The
    // converter then starts afresh, ready for the next text.
    void finish(std::string& out, std::vector<std::uint64_t>* source = nullptr);

    // The same on raw buffers, for a block reader: out must have room for max_output(n) bytes,
    // and source, when not null, for as many offsets. Returns the number of bytes written;
    // the rest of the room may have been written over too.
    std::size_t convert(const char* input, std::size_t n, char* out, std::uint64_t* source = nullptr);
    // out must have room for kMaxFinishOutput bytes (and source for as many offsets).
    std::size_t finish(char* out, std::uint64_t* source = nullptr);

    // The most bytes one convert() of n input bytes writes: n for CP866, n + 3 for UTF-8 (what
    // was held back comes out with it), 3n for Windows-1251 and KOI8-R (… gives three bytes).
    std::size_t max_output(std::size_t n) const;

    // Input bytes held back for the next call (at most 3).
    std::size_t held_back() const { return held_size_; }

    // Drops what is held back and counts offsets from 0 again, for a new text.
    void reset();

private:
    template <bool kOffsets>
    std::size_t convert_utf8(const unsigned char* input, std::size_t n, char* out, std::uint64_t* source);

    TextEncoding encoding_;
    std::uint64_t offset_ = 0;     // offset of the next input byte in the text
    unsigned char held_[3] = {};   // undecided input bytes, the last ones given
    std::uint8_t held_size_ = 0;
};

// A whole short text, a word say, from UTF-8 into CP866 by the same rules as a file's text.
std::string cp866_of_utf8(std::string_view utf8);

// Watches the bytes of a text read as CP866 for the signs of UTF-8: every byte so far part of
// a well-formed UTF-8 sequence, and among them a Russian letter written as UTF-8. Costs next
// to nothing once a byte has ruled UTF-8 out, which a CP866 Russian text does at once.
class Utf8Sniffer {
public:
    void feed(std::string_view bytes) { feed(bytes.data(), bytes.size()); }
    void feed(const char* bytes, std::size_t n);
    // The end of the text: a sequence cut there is ill-formed.
    void finish();

    // Well-formed UTF-8 so far (a sequence cut by the end of what was fed is not yet a fault)
    // holding at least one Russian letter as UTF-8.
    bool looks_like_russian_utf8() const { return !ruled_out_ && russian_letter_seen_; }
    // Nothing fed from now on can change the answer: the text is not UTF-8.
    bool ruled_out() const { return ruled_out_; }

    void reset() { *this = Utf8Sniffer(); }

private:
    // One more byte of the text; false once the text is ruled out.
    bool take(unsigned char b);

    bool ruled_out_ = false;
    bool russian_letter_seen_ = false;
    std::uint8_t needed_ = 0;             // continuation bytes the sequence in hand still needs
    std::uint8_t lowest_ = 0x80;          // the range of the next continuation byte
    std::uint8_t highest_ = 0xBF;
    std::uint8_t lead_ = 0;               // the first byte of the sequence in hand
};

}  // namespace qlm
