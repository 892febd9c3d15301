// The mixer's random source, thinning and the walk that combines two Dictionaries: the
// fixed draws, which bits draw and in which order, and what Add and Subtract leave.
#include <gtest/gtest.h>

#include <memory>

#include "console/console.h"
#include "core/dictionary.h"
#include "mixer/mixing.h"
#include "console/terminal.h"
#include "console/texts.h"

namespace qlm {
namespace {

constexpr MixOperation Add = MixOperation::Add;
constexpr MixOperation Subtract = MixOperation::Subtract;

// Each test starts a run of its own: a fresh random source and a console in memory.
class Mixing : public ::testing::Test {
protected:
    void SetUp() override {
        random_state = kRandomStart;
        console_setup(terminal, [] { std::exit(0); });
        terminal.output.clear();
    }

    static std::unique_ptr<Dictionary> dictionary_with(
        std::initializer_list<std::pair<std::size_t, LetterSet>> sets) {
        std::unique_ptr<Dictionary> dictionary = allocate_dictionary();
        for (auto [position, set] : sets) write_letter_set(*dictionary, position * 4, set);
        return dictionary;
    }

    // A Dictionary with a spread of entries in every table, the last LetterSet included.
    static std::unique_ptr<Dictionary> varied_dictionary(std::uint32_t salt) {
        std::unique_ptr<Dictionary> dictionary = allocate_dictionary();
        std::uint32_t x = salt;
        for (std::size_t k = 0; k < kLetterSetCount; k += 1 + (k % 7)) {
            x = x * 1103515245u + 12345u;
            write_letter_set(*dictionary, k * 4, x ^ (x >> 13));
        }
        write_letter_set(*dictionary, (kLetterSetCount - 1) * 4, 0x80000001u ^ salt);
        return dictionary;
    }

    static LetterSet at(const Dictionary& dictionary, std::size_t position) {
        return read_letter_set(dictionary, position * 4);
    }

    static bool same(const Dictionary& a, const Dictionary& b) {
        return std::equal(std::begin(a.image), std::end(a.image), std::begin(b.image));
    }

    MemoryTerminal terminal;
};

TEST_F(Mixing, DrawsTheSameFirstNumbersInEveryRun) {
    const int expected[] = {346, 130, 10982, 1090, 11656};
    for (int value : expected) EXPECT_EQ(draw_random(), value);
    random_state = kRandomStart;
    const int modulo_100[] = {46, 30, 82, 90, 56};
    for (int value : modulo_100) EXPECT_EQ(draw_random() % 100, value);
}

TEST_F(Mixing, ThinningDrawsOncePerSetBitInRisingOrder) {
    LetterSet set = 15;
    thin_letter_set(set, 50);
    EXPECT_EQ(set, 3u);  // 46 and 30 stay, 82 and 90 go
    EXPECT_EQ(draw_random(), 11656);  // the fifth value: four draws were used

    // Clear bits draw nothing: bits 4 and 31 take the first two draws (46, 30).
    random_state = kRandomStart;
    set = 0x80000010u;
    thin_letter_set(set, 40);
    EXPECT_EQ(set, 0x80000000u);
    EXPECT_EQ(draw_random(), 10982);

    random_state = kRandomStart;
    set = 0;
    thin_letter_set(set, 50);
    EXPECT_EQ(random_state, kRandomStart);
}

TEST_F(Mixing, ADrawEqualToThePercentageKeepsTheBit) {
    struct Case {
        int percent;
        LetterSet kept;
    } cases[] = {{46, 1}, {45, 0}, {0, 0}, {99, 1}, {101, 1}, {255, 1}};
    for (const Case& c : cases) {
        random_state = kRandomStart;
        LetterSet set = 1;
        thin_letter_set(set, static_cast<std::uint8_t>(c.percent));
        EXPECT_EQ(set, c.kept) << c.percent;
        EXPECT_NE(random_state, kRandomStart) << c.percent;
    }
}

TEST_F(Mixing, AtFullPercentagesAddIsOrAndSubtractIsAndNot) {
    for (MixOperation operation : {Add, Subtract}) {
        terminal.output.clear();
        auto first = varied_dictionary(1);
        auto second = varied_dictionary(2);
        auto original = varied_dictionary(1);
        mix_dictionaries(*first, *second, 100, 100, operation);
        EXPECT_EQ(random_state, kRandomStart);
        for (std::size_t k = 0; k < kLetterSetCount; ++k) {
            LetterSet f = at(*original, k), s = at(*second, k);
            LetterSet expected = operation == Add ? (f | s) : (f & ~s);
            ASSERT_EQ(at(*first, k), expected) << k;
        }
        EXPECT_EQ(terminal.output, to_cp866("Работа...") + "\r");
    }
}

TEST_F(Mixing, TheSameDictionaryTwice) {
    auto first = varied_dictionary(5);
    auto second = varied_dictionary(5);
    mix_dictionaries(*first, *second, 100, 100, Add);
    EXPECT_TRUE(same(*first, *second));

    auto empty = allocate_dictionary();
    mix_dictionaries(*first, *second, 100, 100, Subtract);
    EXPECT_TRUE(same(*first, *empty));
}

TEST_F(Mixing, FirstThinsBeforeSecondAtEachPositionAndBothBeforeTheNext) {
    // Position 0: the first's 15 takes draws 46, 30, 82, 90 (keeps 3 at 50 %); the second's
    // bit 8 takes draw 56, kept at 56 % but not at 55 %.
    for (int second_percent : {56, 55}) {
        random_state = kRandomStart;
        auto first = dictionary_with({{0, 15}});
        auto second = dictionary_with({{0, 0x100}});
        mix_dictionaries(*first, *second, 50, static_cast<std::uint8_t>(second_percent), Add);
        EXPECT_EQ(at(*first, 0), second_percent == 56 ? 0x103u : 0x3u);
    }
    // The second's position 0 draws 46 (gone at 40 %) before the first's position 1 draws
    // 30 (kept): a walk that thinned all of the first before the second would swap them.
    random_state = kRandomStart;
    auto first = dictionary_with({{1, 1}});
    auto second = dictionary_with({{0, 1}});
    mix_dictionaries(*first, *second, 40, 40, Add);
    EXPECT_EQ(at(*first, 0), 0u);
    EXPECT_EQ(at(*first, 1), 1u);
}

TEST_F(Mixing, SubtractRemovesOnlyWhatSurvivedTheSecondsThinning) {
    // Draws 46 and 30 for the second's bits 0 and 1 at 35 %: bit 0 goes, bit 1 stays.
    auto first = dictionary_with({{7, 0b111}});
    auto second = dictionary_with({{7, 0b011}});
    mix_dictionaries(*first, *second, 100, 35, Subtract);
    EXPECT_EQ(at(*first, 7), 0b101u);
    EXPECT_EQ(at(*second, 7), 0b010u);
}

TEST_F(Mixing, NinetyNineKeepsTheFirstButMovesTheSecondsDraws) {
    auto first_99 = varied_dictionary(3), second_99 = varied_dictionary(4);
    mix_dictionaries(*first_99, *second_99, 99, 50, Subtract);
    random_state = kRandomStart;
    auto first_100 = varied_dictionary(3), second_100 = varied_dictionary(4);
    mix_dictionaries(*first_100, *second_100, 100, 50, Subtract);
    EXPECT_FALSE(same(*first_99, *first_100));

    // Without thinning of the second, 99 and 100 give the same result.
    for (int first_percent : {99, 100}) {
        random_state = kRandomStart;
        auto first = varied_dictionary(3), second = varied_dictionary(4);
        auto expected = varied_dictionary(3);
        mix_dictionaries(*first, *second, static_cast<std::uint8_t>(first_percent), 100, Add);
        for (std::size_t k = 0; k < kLetterSetCount; ++k)
            ASSERT_EQ(at(*first, k), at(*expected, k) | at(*second, k)) << first_percent << " " << k;
    }
}

TEST_F(Mixing, EmptyDictionariesDrawNothing) {
    auto first = allocate_dictionary(), second = allocate_dictionary();
    mix_dictionaries(*first, *second, 30, 0, Add);
    EXPECT_EQ(random_state, kRandomStart);
}

TEST_F(Mixing, EscapeAnsweredNoLeavesTheResultAsAnUndisturbedRun) {
    auto quiet_first = varied_dictionary(8), quiet_second = varied_dictionary(9);
    mix_dictionaries(*quiet_first, *quiet_second, 37, 61, Add);

    random_state = kRandomStart;
    terminal.output.clear();
    terminal.polls = 0;
    terminal.typed_keys = {kEscapeKey};
    terminal.input_keys = {'n'};
    auto first = varied_dictionary(8), second = varied_dictionary(9);
    mix_dictionaries(*first, *second, 37, 61, Add);
    EXPECT_TRUE(same(*first, *quiet_first));
    EXPECT_EQ(terminal.polls, static_cast<int>(kLetterSetCount));
    EXPECT_EQ(terminal.output, to_cp866("Работа... - прервать (Y/N) ?") + std::string(19, '\b') + "\r");
}

// A yes ends the walk through the abort action, at the first poll.
void mix_then_abort(MemoryTerminal& terminal) {
    console_setup(terminal, [] { std::exit(7); });
    terminal.typed_keys = {kEscapeKey};
    terminal.input_keys = {'y'};
    auto first = allocate_dictionary(), second = allocate_dictionary();
    mix_dictionaries(*first, *second, 37, 61, Add);
}

TEST_F(Mixing, EscapeAnsweredYesRunsTheAbortAction) {
    EXPECT_EXIT(mix_then_abort(terminal), ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace qlm
