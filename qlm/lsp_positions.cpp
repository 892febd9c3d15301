// Walking a line character by character with the project's UTF-8 decoder.
#include "qlm/lsp_positions.h"

#include "core/utf8.h"

namespace qlm {

namespace {

struct Character {
    std::size_t bytes;
    std::uint64_t units;
};

// The character at the start of text (not empty).
Character character_at(std::string_view text, PositionEncoding encoding) {
    if (static_cast<unsigned char>(text[0]) < 0x80) return {1, 1};
    std::size_t length = 0;
    decode_utf8(text, length);
    if (length == 0) return {1, 1};
    if (encoding == PositionEncoding::Utf8) return {length, length};
    return {length, length == 4 ? 2u : 1u};  // past U+FFFF, a surrogate pair
}

}  // namespace

std::uint64_t units_before(std::string_view line, std::size_t at, PositionEncoding encoding) {
    UnitCounter counter(line, encoding);
    return counter.units_at(at);
}

std::size_t offset_of_units(std::string_view line, std::uint64_t units, PositionEncoding encoding) {
    std::size_t offset = 0;
    std::uint64_t counted = 0;
    while (offset < line.size()) {
        const Character c = character_at(line.substr(offset), encoding);
        if (counted + c.units > units) break;
        counted += c.units;
        offset += c.bytes;
    }
    return offset;
}

std::uint64_t UnitCounter::units_at(std::size_t at) {
    if (at < offset_) {
        offset_ = 0;
        units_ = 0;
    }
    while (offset_ < at && offset_ < line_.size()) {
        const Character c = character_at(line_.substr(offset_), encoding_);
        offset_ += c.bytes;
        units_ += c.units;
    }
    return units_;
}

}  // namespace qlm
