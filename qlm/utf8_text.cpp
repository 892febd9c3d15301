// The quoting of input in messages.
#include "qlm/utf8_text.h"

namespace qlm {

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
