// Small UTF-8 helpers for what qlm reads and shows: decoding one character, and quoting a
// piece of input in a message so that any bytes at all stay one readable line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qlm {

// The character at the front of text; length is its size in bytes, or 0 when text does not
// start with a well-formed UTF-8 character (overlong forms and surrogates are not).
char32_t decode_utf8(std::string_view text, std::size_t& length);

// The text in double quotes, with controls, quotes, backslashes and bytes that are no UTF-8
// written as escapes; a long text is cut, with "..." behind it.
std::string in_quotes(std::string_view text);

}  // namespace qlm
