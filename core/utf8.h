// The rules of UTF-8 (RFC 3629) in one place: what a lead byte begins, decoding one
// character, and writing code page 866 text as UTF-8. Conversions of whole texts are
// text_encoding.h's; what a console shows is console/'s.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/code_pages.h"

namespace qlm {

// What a lead byte begins: how many continuation bytes follow it, and the range the first of
// them must lie in (narrower after E0, ED, F0 and F4, which rules out overlong forms,
// surrogates and what lies past U+10FFFF). continuations is 0 for ASCII; a byte that begins
// no well-formed sequence has valid false.
struct Utf8Lead {
    bool valid;
    std::uint8_t continuations;
    std::uint8_t lowest;
    std::uint8_t highest;
    // The bits of the lead byte that belong to the code point.
    constexpr std::uint8_t payload() const {
        return static_cast<std::uint8_t>(0x7F >> (continuations == 0 ? 0 : continuations + 1));
    }
};

constexpr Utf8Lead utf8_lead(unsigned char lead) {
    if (lead < 0x80) return {true, 0, 0x80, 0xBF};
    if (lead >= 0xC2 && lead <= 0xDF) return {true, 1, 0x80, 0xBF};
    if (lead == 0xE0) return {true, 2, 0xA0, 0xBF};
    if (lead == 0xED) return {true, 2, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {true, 2, 0x80, 0xBF};
    if (lead == 0xF0) return {true, 3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {true, 3, 0x80, 0xBF};
    if (lead == 0xF4) return {true, 3, 0x80, 0x8F};
    return {false, 0, 0, 0};
}

constexpr bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The combining diacritical marks U+0300 to U+036F: stress accents, and the marks that
// decomposed й and ё are written with.
constexpr bool is_combining_mark(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

// The character at the front of text; length is its size in bytes, or 0 when text does not
// start with a well-formed UTF-8 character (overlong forms and surrogates are not).
char32_t decode_utf8(std::string_view text, std::size_t& length);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// The UTF-8 form of each CP866 byte 80..FF, made at compile time from the code page.
struct Utf8Form {
    char bytes[3];
    unsigned char size;
};

constexpr std::array<Utf8Form, 128> make_utf8_forms() {
    std::array<Utf8Form, 128> forms{};
    for (std::size_t i = 0; i < 128; ++i) {
        char16_t c = kCp866High[i];
        Utf8Form& form = forms[i];
        if (c < 0x800) {
            form.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
            form.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
            form.size = 2;
        } else {
            form.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
            form.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            form.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
            form.size = 3;
        }
    }
    return forms;
}

inline constexpr std::array<Utf8Form, 128> kCp866Utf8Forms = make_utf8_forms();

// Appends the UTF-8 form of the CP866 bytes to out (cp866_from_unicode, in code_pages.h,
// goes the other way).
void append_cp866_as_utf8(std::string& out, std::string_view cp866);
std::string cp866_to_utf8(std::string_view cp866);

}  // namespace qlm
