// How the judging side (qlm check, qlm suggest, the provider, the server) cuts a text into
// the lines whose words it judges: at line feeds only, whatever a line's length, so that a
// word is judged whole wherever it stands. The builder cuts a long line after every 254
// bytes instead (pieces.h), and how it records a text stays that; what a line gives is left
// to the combination finder (combinations.h) and the judge (word_judging.h).
#pragma once

#include <cstddef>
#include <cstring>

#include "reading/pieces.h"

namespace qlm {

// Calls visit(line, length, continued) for every line of the bytes, without its line end;
// continued says that the line before broke a word with a hyphen at its end. A zero byte,
// which ends a piece's line for the builder, ends a stretch here, and the rest of the line
// after it is read as a line of its own that continues nothing: no word is lost behind it.
// Gives whether the last line breaks a word at its end.
template <typename Visit>
bool for_each_line(const char* data, std::size_t size, bool continued, Visit&& visit) {
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        const void* feed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* const next = feed ? static_cast<const char*>(feed) + 1 : end;
        std::size_t length = static_cast<std::size_t>(next - p);
        while (length > 0 && (p[length - 1] == '\n' || p[length - 1] == '\r')) --length;
        for (;;) {
            const void* zero = std::memchr(p, 0, length);
            if (zero == nullptr) break;
            const std::size_t stretch = static_cast<std::size_t>(static_cast<const char*>(zero) - p);
            visit(p, stretch, continued);
            continued = false;
            p += stretch + 1;
            length -= stretch + 1;
        }
        visit(p, length, continued);
        continued = line_breaks_word(p, length);
        p = next;
    }
    return continued;
}

}  // namespace qlm
