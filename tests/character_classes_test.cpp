// The delimiter list is written twice on purpose: once for the plain scanner, which the fast
// paths are held to, and once in the character classes that the fast paths read. Both are
// pinned here, byte by byte, to the one list of the rules.
#include "reading/character_classes.h"
#include "reading/line_masks.h"
#include "reading/plain_scan.h"

#include <gtest/gtest.h>

#include <set>

namespace qlm {
namespace {

// The end of the line and the eighteen delimiters, in the order the rules list them.
const std::set<unsigned> kDelimiters = {0x00, 0x3B, 0x3A, 0x2C, 0x21, 0x29, 0x3F, 0x20, 0x09, 0x22,
                                        0x27, 0x28, 0x2E, 0x2D, 0x5F, 0x5C, 0x2F, 0x60, 0x7E};

TEST(CharacterClasses, EveryListOfDelimitersIsTheRulesOne) {
    ASSERT_EQ(kDelimiters.size(), 19u);
    for (unsigned c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        const bool delimiter = kDelimiters.count(c) != 0;
        EXPECT_EQ(is_word_delimiter(byte), delimiter) << "plain scanner, byte " << c;
        EXPECT_EQ(character_class::is_delimiter_byte(byte), delimiter) << "classes, byte " << c;
        EXPECT_EQ((character_class::kClasses[c] & character_class::kDelimiter) != 0, delimiter) << "table, byte " << c;
        EXPECT_EQ((line_masks::kEntries[c] >> 8 & line_masks::kDelimiter) != 0, delimiter) << "masks, byte " << c;
    }
}

TEST(CharacterClasses, LettersCapitalsAndCodesAgreeWithTheLetterRules) {
    for (unsigned c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        const std::uint8_t bits = character_class::kClasses[c];
        EXPECT_EQ((bits & character_class::kLetter) != 0, is_cyrillic_letter(byte)) << c;
        EXPECT_EQ((bits & character_class::kCapital) != 0, is_cyrillic_capital(byte)) << c;
        if (is_cyrillic_letter(byte)) {
            EXPECT_EQ(bits & character_class::kCodeMask, letter_code(byte)) << c;
        }
    }
}

}  // namespace
}  // namespace qlm
