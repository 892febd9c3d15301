// A chunk of text as the builder reads it: its bytes in code page 866, with, for every one
// of them, the offset in the input of the character it came from (so that a word can be
// shown as the text writes it, and its column counted).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

enum class InputEncoding { Utf8, Cp866, Cp1251, Koi8r };

// The encoding an --encoding value names (utf-8, cp866, cp1251, koi8-r, any case); false
// for another name.
bool encoding_from_name(std::string_view name, InputEncoding& encoding);

class ChunkDecoder {
public:
    explicit ChunkDecoder(InputEncoding encoding) : encoding_(encoding) {}

    // Converts a chunk that begins at a character boundary and ends at a line end or at the
    // end of the input. For CP866 nothing is converted: text() is the input itself.
    void decode(std::string_view input);

    std::string_view text() const { return text_; }
    // The input offset of the character that gave text()[i].
    std::uint32_t source_offset(std::size_t i) const {
        return encoding_ == InputEncoding::Cp866 ? static_cast<std::uint32_t>(i) : offsets_[i];
    }
    InputEncoding encoding() const { return encoding_; }

private:
    InputEncoding encoding_;
    std::string_view text_;
    std::string converted_;
    std::vector<std::uint32_t> offsets_;
};

}  // namespace qlm
