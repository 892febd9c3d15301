// UTF-8 decoding and encoding, and code page 866 written as UTF-8.
#include "core/utf8.h"


namespace qlm {

char32_t decode_utf8(std::string_view text, std::size_t& length) {
    length = 0;
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const Utf8Lead lead = utf8_lead(byte(0));
    if (!lead.valid) return 0;
    const std::size_t size = std::size_t{lead.continuations} + 1;
    if (text.size() < size) return 0;
    if (size > 1 && (byte(1) < lead.lowest || byte(1) > lead.highest)) return 0;
    char32_t c = byte(0) & lead.payload();
    for (std::size_t i = 1; i < size; ++i) {
        if (!is_utf8_continuation(byte(i))) return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    length = size;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void append_cp866_as_utf8(std::string& out, std::string_view cp866) {
    for (char ch : cp866) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else {
            const Utf8Form& form = kCp866Utf8Forms[b - 0x80];
            out.append(form.bytes, form.size);
        }
    }
}

std::string cp866_to_utf8(std::string_view cp866) {
    std::string out;
    out.reserve(cp866.size() * 2);
    append_cp866_as_utf8(out, cp866);
    return out;
}

}  // namespace qlm
