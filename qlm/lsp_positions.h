// Columns as a language server counts them: a position's character is a count of UTF-16 code
// units or of UTF-8 bytes from its line's start, whichever the client and the server agreed
// on. Turns such a count into a byte offset within a line of UTF-8 text and back. Where
// lines begin is the document's concern (lsp_documents.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qlm {

enum class PositionEncoding { Utf8, Utf16 };

// The code units of line (UTF-8, without its line end) before byte offset `at`. A byte that
// begins no well-formed character counts as one unit, as a client's replacement character
// would.
std::uint64_t units_before(std::string_view line, std::size_t at, PositionEncoding encoding);

// The byte offset of the place `units` code units into line; past the line's end, its end
// (as the protocol asks); inside a character (half of a surrogate pair), that character's
// start.
std::size_t offset_of_units(std::string_view line, std::uint64_t units, PositionEncoding encoding);

// Counts on from where it was asked last, for the places of one line asked in order (the
// unknown words of a line), so that a line is walked once.
class UnitCounter {
public:
    UnitCounter(std::string_view line, PositionEncoding encoding) : line_(line), encoding_(encoding) {}
    std::uint64_t units_at(std::size_t at);

private:
    std::string_view line_;
    PositionEncoding encoding_;
    std::size_t offset_ = 0;
    std::uint64_t units_ = 0;
};

}  // namespace qlm
