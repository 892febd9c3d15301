// How often each Russian letter is typed, for ranking suggestions: in a word, and as its
// first letter. Counted by LetterCode (ё as е) over the Russian text that bench/run makes from
// the Debian packages fortunes-ru 1.52 and debian-faq-ru 11.1, leaving out bench/quality's
// held-out blocks (each tenth block of 50 lines), so that the benchmark's figures are
// measured on text the table has not seen (scripts/letter-counts counts them). Only the order
// and the rough ratios matter.
#pragma once

#include <cstdint>

namespace qlm {

namespace letter_frequency {

inline constexpr std::uint32_t kInWord[32] = {
    110481,  27645,  67977,  27112,  44572, 139668,  18571,  21345,  // а б в г д е ж з
     98756,  19930,  51045,  57330,  44455,  95586, 146902,  34584,  // и й к л м н о п
     59545,  75290,  98030,  38624,   3274,  11864,   6117,  22855,  // р с т у ф х ц ч
     11685,   9943,    249,  25900,  29957,   4224,  11902,  28004,  // ш щ ъ ы ь э ю я
};

inline constexpr std::uint32_t kFirst[32] = {
      5607,  10435,  21663,   5808,  13422,   9144,   6123,   6651,  // а б в г д е ж з
     13735,     26,  18573,   8294,  12369,  25302,  14134,  24441,  // и й к л м н о п
      7053,  23354,  12912,   6702,   1727,   2592,    856,   9656,  // р с т у ф х ц ч
      1206,    102,      1,     11,      4,   3634,    367,   1814,  // ш щ ъ ы ь э ю я
};

}  // namespace letter_frequency

}  // namespace qlm
