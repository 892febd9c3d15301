// UTF-8 decoding by the rules of RFC 3629, and the quoting of input in messages.
#include "utf8_text.h"

namespace qlm {

char32_t decode_utf8(std::string_view text, std::size_t& length) {
    length = 0;
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t size;
    char32_t c;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < size) return 0;
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    const bool overlong = (size == 3 && c < 0x800) || (size == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    length = size;
    return c;
}

std::string in_quotes(std::string_view text) {
    constexpr std::size_t kShown = 40;  // characters
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (shown == kShown) {
            out += "...";
            break;
        }
        ++shown;
        std::size_t length = 0;
        const char32_t c = decode_utf8(text.substr(i), length);
        if (length == 0 || c < 0x20 || c == 0x7F) {
            const auto b = static_cast<unsigned char>(text[i]);
            if (b == '\t') {
                out += "\\t";
            } else {
                out += "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out.append(text.substr(i, length));
        i += length;
    }
    out += '"';
    return out;
}

}  // namespace qlm
