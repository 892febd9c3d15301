// The neighbours of each Russian letter on the ЙЦУКЕН keyboard, for ranking suggestions: a
// hand that misses a key mostly hits one beside it. What the ranking makes of it is
// suggestions.cpp's.
#pragma once

#include <array>
#include <cstdint>

#include "core/letters.h"

namespace qlm {

namespace keyboard {

// The three rows of letter keys by LetterCode (а 0 .. я 31; ё has a key of its own far to the
// left and counts as е), and how far each row stands right of the top one, in quarter keys.
inline constexpr std::uint8_t kRows[3][12] = {
    {9, 22, 19, 10, 5, 13, 3, 24, 25, 7, 21, 26},  // й ц у к е н г ш щ з х ъ
    {20, 27, 2, 0, 15, 16, 14, 11, 4, 6, 29, 0xFF},  // ф ы в а п р о л д ж э
    {31, 23, 17, 12, 8, 18, 28, 1, 30, 0xFF, 0xFF, 0xFF},  // я ч с м и т ь б ю
};
inline constexpr int kRowShift[3] = {0, 1, 3};

// Keys touch in a row when next to each other, and across two rows when they overlap.
constexpr std::array<LetterSet, 32> make_neighbours() {
    std::array<LetterSet, 32> neighbours{};
    for (int r1 = 0; r1 < 3; ++r1)
        for (int c1 = 0; c1 < 12; ++c1)
            for (int r2 = 0; r2 < 3; ++r2)
                for (int c2 = 0; c2 < 12; ++c2) {
                    const std::uint8_t a = kRows[r1][c1], b = kRows[r2][c2];
                    if (a == 0xFF || b == 0xFF || a == b) continue;
                    const int dx = (c2 * 4 + kRowShift[r2]) - (c1 * 4 + kRowShift[r1]);
                    const int dr = r2 - r1;
                    const bool touch = dr == 0 ? (dx == 4 || dx == -4) : (dr == 1 || dr == -1) && dx > -4 && dx < 4;
                    if (touch) neighbours[a] |= LetterSet{1} << b;
                }
    return neighbours;
}

inline constexpr std::array<LetterSet, 32> kNeighbours = make_neighbours();

}  // namespace keyboard

constexpr bool keys_touch(LetterCode a, LetterCode b) { return (keyboard::kNeighbours[a] >> b) & 1; }

}  // namespace qlm
