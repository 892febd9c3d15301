// The spelling judgement and suggestions that every caller shares, on small dictionaries
// learnt from a few words: which words are correct alone on a line, and the rules every
// list of suggestions keeps.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/texts.h"
#include "core/image_bits.h"
#include "core/utf8.h"
#include "reading/combinations.h"
#include "reading/spelling.h"

namespace qlm {
namespace {

// A dictionary holding what the builder records from each word on a line of its own.
std::unique_ptr<Dictionary> learnt(const std::vector<std::string>& utf8_words) {
    auto dictionary = allocate_dictionary();
    for (const std::string& word : utf8_words) {
        const std::string line = to_cp866(word);
        for_each_combination(line.data(), line.size(), false,
                             [&](std::size_t, std::uint32_t bit) { add_entry(*dictionary, bit); });
    }
    return dictionary;
}

std::string utf8(std::string_view cp866) {
    std::string out;
    append_cp866_as_utf8(out, cp866);
    return out;
}

std::vector<std::string> suggested(const Dictionary& dictionary, const std::string& utf8_word) {
    std::vector<std::string> out;
    for (const std::string& s : suggest_words(dictionary, to_cp866(utf8_word))) out.push_back(utf8(s));
    return out;
}

const std::vector<std::string> kWords = {"привет", "красно", "белый", "ёлка", "мир", "кот", "дом", "рыба"};

TEST(WordIsCorrect, AWordAsQlmCheckJudgesItAlone) {
    const auto dictionary = learnt(kWords);
    struct Case {
        const char* word;
        bool correct;
    };
    const Case cases[] = {
        {"привет", true},
        {"Привет", true},         // a capital first letter gives what the small one does
        {"превет", false},
        {"Превет", false},
        {"ПРЕВЕТ", true},         // all capitals: nothing to judge
        {"hello", true},          // no Russian letter
        {"", true},
        {"123", true},
        {"красно-белый", true},   // every run known
        {"красно-белай", false},  // one run unknown
        {"елка", true},           // е and ё are one letter
        {"ёлка", true},
        {"Ёлка", true},
        {"мир", true},
        {"мор", false},
        {"рыб", false},
        {"рыбa", true},           // a Latin a after the run: the builder records nothing there
    };
    for (const Case& c : cases)
        EXPECT_EQ(word_is_correct(*dictionary, to_cp866(c.word)), c.correct) << c.word;
}

TEST(SuggestWords, OneEditFindsTheWordAndKeepsTheCapital) {
    const auto dictionary = learnt(kWords);
    struct Case {
        const char* typo;
        const char* expected_first;
    };
    const Case cases[] = {
        {"превет", "привет"}, {"Превет", "Привет"}, {"првет", "привет"}, {"прривет", "привет"},
        {"рпивет", "привет"}, {"Рпивет", "Привет"}, {"красно-белай", "красно-белый"},
    };
    for (const Case& c : cases) {
        const auto suggestions = suggested(*dictionary, c.typo);
        ASSERT_FALSE(suggestions.empty()) << c.typo;
        EXPECT_EQ(suggestions.front(), c.expected_first) << c.typo;
    }
}

TEST(SuggestWords, NoneForACorrectWord) {
    const auto dictionary = learnt(kWords);
    for (const char* word : {"привет", "ПРЕВЕТ", "hello", "красно-белый"})
        EXPECT_TRUE(suggested(*dictionary, word).empty()) << word;
}

TEST(SuggestWords, TheRulesOfEveryList) {
    const auto dictionary = learnt(kWords);
    for (const char* typo : {"превет", "мор", "кит", "дым", "ром", "рвба", "ялка", "Ялка", "белай", "ккккк"}) {
        const std::string word = to_cp866(typo);
        const auto suggestions = suggest_words(*dictionary, word);
        EXPECT_LE(suggestions.size(), 15u) << typo;
        EXPECT_EQ(std::set<std::string>(suggestions.begin(), suggestions.end()).size(), suggestions.size()) << typo;
        for (const std::string& s : suggestions) {
            EXPECT_NE(s, word) << typo;
            EXPECT_TRUE(word_is_correct(*dictionary, s)) << typo << " -> " << utf8(s);
            EXPECT_EQ(s.find('\xF1'), std::string::npos) << typo << " -> " << utf8(s);
        }
        EXPECT_EQ(suggest_words(*dictionary, word), suggestions) << typo;
    }
}

}  // namespace
}  // namespace qlm
