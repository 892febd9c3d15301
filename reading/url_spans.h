// Where a URL runs in prose, the one rule for every markup: from a scheme (http://,
// https://, ftp://, mailto:) or www. to the next blank or "<", whatever the letters between
// (a Cyrillic domain and path are one URL). A URL starts only where a word could: not after
// an ASCII letter or digit.
#pragma once

#include <cstddef>
#include <string_view>

namespace qlm {

// Whether a URL may start with c: the scanners ask url_end only then.
constexpr bool url_may_start_with(char c) {
    switch (c) {
        case 'h': case 'H': case 'f': case 'F': case 'm': case 'M': case 'w': case 'W': return true;
        default: return false;
    }
}

// The end of the URL that starts at text[at], or at itself when none starts there.
std::size_t url_end(std::string_view text, std::size_t at);

}  // namespace qlm
