// The one-pass combination finder against the position tests at every position: the same
// combinations at the same places.
#include <gtest/gtest.h>

#include <string>

#include "reading/combinations.h"
#include "reading/line_masks.h"
#include "tests/plain_scanner.h"
#include "console/texts.h"

namespace qlm {
namespace {

using testing::fast_combinations;
using testing::in_order;
using testing::plain_combinations;

TEST(Combinations, AgreeWithThePositionTestsOnRandomLines) {
    testing::RandomText random(20261223);
    for (int round = 0; round < 200'000; ++round) {
        std::string line = random.line(round % 3 == 0 ? 40 : 12);
        bool continued = random.pick(3) == 0;
        ASSERT_EQ(in_order(fast_combinations(line, continued)), in_order(plain_combinations(line.c_str(), continued)))
            << "line of " << line.size() << " bytes, continued " << continued;
    }
}

// The masks set exactly the bits of the combinations found one by one, and count them all.
TEST(Combinations, LineMasksSetWhatThePositionTestsFind) {
    testing::RandomText random(7);
    line_masks::Scratch scratch;
    std::vector<std::uint8_t> fast(kDictionarySize), plain(kDictionarySize);
    for (int round = 0; round < 100'000; ++round) {
        // Lines across the 64-character words of the masks, up to a whole piece.
        std::size_t longest = round % 10 == 0 ? 254 : round % 3 == 0 ? 130 : 40;
        std::string line = random.line(longest);
        if (line.size() > 254) line.resize(254);
        bool continued = random.pick(3) == 0;
        std::fill(fast.begin(), fast.end(), 0);
        std::fill(plain.begin(), plain.end(), 0);
        std::uint64_t count = record_line(line.data(), line.size(), continued, fast.data(), scratch);
        auto expected = plain_combinations(line.c_str(), continued);
        for (auto [position, bit] : expected) plain[bit >> 3] = static_cast<std::uint8_t>(plain[bit >> 3] | 1u << (bit & 7));
        ASSERT_EQ(count, expected.size()) << "line of " << line.size() << " bytes";
        ASSERT_TRUE(fast == plain) << "line of " << line.size() << " bytes, continued " << continued;
    }
}

TEST(Combinations, AgreeOnTheWorkedExamples) {
    const char* lines[] = {
        "Кот и пёс спят.", "В лесу я был, а он нет.", "т.е. см. стр. 5", "Иван ИВАНОВ и МАРИЯ",
        "какой-то сказал: да!", "кто-то", "Он при-", "шёл домой", "она по-", "шла", "стол-", "ом",
        "слово -", "дом", "(дом) [дом] дом1 дом", "\tи о а,", "ЁЁЁЁ Ё ё", "при-  ", "при-\t",
        "  при-", "по-", "-", "", "   ", "а", "я-", "ёж ЕЖ еж",
    };
    for (const char* utf8 : lines) {
        std::string line = to_cp866(utf8);
        for (bool continued : {false, true})
            EXPECT_EQ(in_order(fast_combinations(line, continued)), in_order(plain_combinations(line.c_str(), continued)))
                << utf8 << " continued " << continued;
    }
}

TEST(Combinations, PieceLinesEndAtTheirLineEndAndFirstZeroByte) {
    struct Case {
        std::string piece;
        std::size_t length;
    };
    const Case cases[] = {
        {"abc\r\n", 3}, {"abc\n", 3}, {"abc\r", 3}, {"\r\n", 0}, {"\n", 0}, {"ab\r\rc", 5},
        {std::string("ab\0cd\n", 6), 2}, {std::string("ab\r\0x\n", 6), 3}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(line_length_of_piece(c.piece.data(), c.piece.size()), c.length) << c.piece;
}

TEST(Combinations, ABrokenWordIsAHyphenAfterALetterWithOnlySpacesBehind) {
    struct Case {
        const char* utf8;
        bool breaks;
    };
    const Case cases[] = {
        {"при-", true}, {"при-   ", true}, {"при-\t", false}, {"слово -", false}, {"-", false},
        {"", false}, {"    ", false}, {"а-", true}, {"1-", false}, {"при- x", false},
    };
    for (const Case& c : cases) {
        std::string line = to_cp866(c.utf8);
        EXPECT_EQ(line_breaks_word(line.data(), line.size()), c.breaks) << c.utf8;
        EXPECT_EQ(line_breaks_word(line.data(), line.size()), line_continued(line.c_str())) << c.utf8;
    }
}

}  // namespace
}  // namespace qlm
