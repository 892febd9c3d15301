// The dictionary image: where each record lands, letter folding, exclude mode, the flags.
#include <gtest/gtest.h>

#include "core/dictionary.h"
#include "tests/entries.h"
#include "core/letters.h"
#include "console/texts.h"

namespace qlm {
namespace {

using testing::entries_of;
using testing::entry;

struct RecordFixture : ::testing::Test {
    std::unique_ptr<Dictionary> dictionary = allocate_dictionary();
    RecordState state{dictionary.get()};
    std::string text(const char* utf8) { return to_cp866(utf8); }
};

TEST(LetterCodes, TablesCoverTheAlphabet) {
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF1);
        EXPECT_EQ(is_cyrillic_letter(static_cast<unsigned char>(c)), letter) << c;
        EXPECT_EQ(is_cyrillic_capital(static_cast<unsigned char>(c)), c >= 0x80 && c <= 0x9F) << c;
        EXPECT_EQ(is_cyrillic_small(static_cast<unsigned char>(c)), letter && !(c >= 0x80 && c <= 0x9F)) << c;
    }
    // Capital and small letters share codes 0..31 in alphabetical order; Ё and ё are Е.
    std::string capitals = to_cp866("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    std::string smalls = to_cp866("абвгдежзийклмнопрстуфхцчшщъыьэюя");
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(letter_code(static_cast<unsigned char>(capitals[i])), i);
        EXPECT_EQ(letter_code(static_cast<unsigned char>(smalls[i])), i);
    }
    EXPECT_EQ(letter_code(0xF0), 5);
    EXPECT_EQ(letter_code(0xF1), 5);
    EXPECT_FALSE(is_cyrillic_capital(0xF0));
    EXPECT_TRUE(is_cyrillic_small(0xF0));
    EXPECT_TRUE(all_letters("12", 0));
}

TEST(LetterCodes, AllLettersStopsAtTheFirstNonLetter) {
    // A terminator after two letters decides; the stray letter behind it is never looked at.
    std::string text = to_cp866("да") + std::string(1, '\0') + to_cp866("я");
    EXPECT_TRUE(all_letters(text.data(), 2));
    EXPECT_FALSE(all_letters(text.data(), 3));
    EXPECT_FALSE(all_letters(text.data(), 4));
}

TEST_F(RecordFixture, RecordsLandAtTheirOffsets) {
    record_quad(state, text("лиса").c_str());
    record_single(state, text("я").c_str());
    EXPECT_EQ(dictionary->image[46'148], 0x01);   // ((11*32+8)*32+17)*4, bit 0 for А
    EXPECT_EQ(dictionary->image[143'491], 0x80);  // bit 31 of the last LetterSet
    EXPECT_EQ(entries_of(*dictionary).size(), 2u);
    EXPECT_TRUE(state.dictionary_changed);
}

TEST_F(RecordFixture, EachTableAndPlace) {
    record_triple(state, text("кот").c_str(), WholeWord);
    record_triple(state, text("кот").c_str(), WordHead);
    record_triple(state, text("кот").c_str(), WordTail);
    record_pair(state, text("он").c_str());
    // Т is code 18: byte 2 of the set, bit 2.
    std::size_t whole = 131'072 + (10 * 32 + 14) * 4;
    EXPECT_EQ(dictionary->image[whole + 2], 0x04);
    EXPECT_EQ(dictionary->image[whole + 4'096 + 2], 0x04);
    EXPECT_EQ(dictionary->image[whole + 8'192 + 2], 0x04);
    EXPECT_EQ(dictionary->image[143'360 + 14 * 4 + 1], 0x20);  // Н is code 13
    EXPECT_EQ(entries_of(*dictionary).size(), 4u);
}

TEST_F(RecordFixture, CaseAndYoFoldTogether) {
    for (const char* pair : {"ёж", "ЕЖ", "еж", "Ёж"}) record_pair(state, text(pair).c_str());
    EXPECT_EQ(entries_of(*dictionary), (std::set<testing::Entry>{entry("pair", "еж")}));
    EXPECT_EQ(dictionary->image[143'360 + 5 * 4], 0x40);
}

TEST_F(RecordFixture, NonLettersChangeNothingAndLeaveTheFlag) {
    const std::string ko = text("ко"), t = text("т");
    const std::string rejected[] = {ko + "1" + t, ko + "t" + t, ko + "-" + t, ko + " " + t,
                                    ko + "\xB0" + t, ko + "\xF2" + t, ko};
    for (const std::string& quad : rejected) record_quad(state, quad.c_str());
    record_triple(state, "ab\xA0", WholeWord);
    record_pair(state, "\xA0 ");
    record_single(state, "1");
    EXPECT_TRUE(entries_of(*dictionary).empty());
    EXPECT_FALSE(state.dictionary_changed);

    state.dictionary_changed = true;  // a failed check does not lower it either
    record_single(state, " ");
    EXPECT_TRUE(state.dictionary_changed);
}

TEST_F(RecordFixture, ExcludeModeClearsAndStillRaisesTheFlag) {
    record_quad(state, text("лиса").c_str());
    record_quad(state, text("лисы").c_str());
    state.exclude_mode = true;
    state.dictionary_changed = false;
    record_quad(state, text("ЛИСА").c_str());
    EXPECT_EQ(entries_of(*dictionary), (std::set<testing::Entry>{entry("quad", "лисы")}));
    EXPECT_TRUE(state.dictionary_changed);

    state.dictionary_changed = false;
    record_quad(state, text("лиса").c_str());  // already clear: the image stays, the flag rises
    EXPECT_EQ(entries_of(*dictionary).size(), 1u);
    EXPECT_TRUE(state.dictionary_changed);
}

TEST(LetterSets, StoredLeastSignificantByteFirst) {
    auto dictionary = allocate_dictionary();
    write_letter_set(*dictionary, 8, 0x80000001u);
    EXPECT_EQ(dictionary->image[8], 0x01);
    EXPECT_EQ(dictionary->image[11], 0x80);
    EXPECT_EQ(read_letter_set(*dictionary, 8), 0x80000001u);
    EXPECT_EQ(kDictionarySize, 0x23084u);
}

}  // namespace
}  // namespace qlm
