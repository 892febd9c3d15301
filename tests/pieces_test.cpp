// Where the whole pieces of some bytes end, where the last of them begins, and how many
// there are, held to the one walk over the pieces (for_each_piece) on texts of every kind
// of line: short, exactly a piece long, longer than several, without a line end at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "reading/pieces.h"

namespace qlm {
namespace {

std::string random_text(std::mt19937& random) {
    static const int kLengths[] = {0, 1, 2, 30, 252, 253, 254, 255, 507, 508, 509, 1000};
    std::string text;
    int lines = static_cast<int>(random() % 6);
    for (int i = 0; i < lines; ++i) {
        int length = kLengths[random() % std::size(kLengths)];
        for (int j = 0; j < length; ++j) text.push_back("\xAA\xA0 -\r\0"[random() % 6]);
        if (random() % 4 != 0) text.push_back('\n');
    }
    return text;
}

TEST(Pieces, CountsAndCutsAgreeWithTheWalkOverThePieces) {
    std::mt19937 random(7);
    for (int round = 0; round < 20'000; ++round) {
        const std::string text = random_text(random);
        bool continued = random() % 2 != 0;
        std::uint64_t walked = 0;
        for_each_piece(text.data(), text.size(), continued, ~std::uint64_t{0},
                       [&](const char*, std::size_t, bool) { ++walked; });
        EXPECT_EQ(count_pieces(text.data(), text.size()), walked) << round;
        const PieceCut cut = cut_whole_pieces(text.data(), text.size(), continued);
        EXPECT_EQ(cut.size, whole_pieces_size(text.data(), text.size()));
        if (cut.size == 0) {
            EXPECT_EQ(cut.breaks_word, continued);
            continue;
        }
        // The whole pieces alone: their last piece is the walk's last, and so is its end.
        std::size_t whole_last = 0;
        const bool breaks = for_each_piece(text.data(), cut.size, continued, ~std::uint64_t{0},
                                [&](const char* line, std::size_t, bool) {
                                    whole_last = static_cast<std::size_t>(line - text.data());
                                });
        EXPECT_EQ(last_piece_start(text.data(), cut.size), whole_last) << round;
        EXPECT_EQ(cut.breaks_word, breaks) << round;
    }
}

}  // namespace
}  // namespace qlm
