// A chunk of text as the builder reads it, in code page 866, converted by the builder's own
// table; and, for a line in which a word is to be shown, the offset in the input of the
// character that gave each of the line's CP866 bytes (so that the word can be shown as the
// text writes it, and its column counted). Only those lines pay for the offsets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_encoding.h"

namespace qlm {

// The encoding an --encoding value names (utf-8, cp866, cp1251, koi8-r, in any case); false
// for another name.
bool encoding_from_name(std::string_view name, TextEncoding& encoding);

class ChunkDecoder {
public:
    explicit ChunkDecoder(TextEncoding encoding) : converter_(encoding) {}

    TextEncoding encoding() const { return converter_.encoding(); }

    // Converts a chunk that begins at a line start and ends after a line feed or at the end
    // of its text. For CP866 nothing is converted: the result is the input itself. Valid
    // until the next call.
    std::string_view decode(std::string_view input);

    // For one line of the chunk's input (from its start to after its line feed, or to the
    // end of the chunk): the input offset, counted from the line's start, of the character
    // that gave each of the line's CP866 bytes. Valid until the next call.
    const std::vector<std::uint64_t>& line_offsets(std::string_view line);

private:
    TextConverter converter_;
    std::string converted_;
    std::string line_text_;
    std::vector<std::uint64_t> offsets_;
};

}  // namespace qlm
