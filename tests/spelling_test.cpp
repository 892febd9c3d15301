// The spelling judgement and suggestions that every caller shares: which words are correct
// alone on a line (a table, and random words against the builder's position tests), and the
// rules every list of suggestions keeps, held to a search that tries every edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "console/texts.h"
#include "core/image_bits.h"
#include "core/utf8.h"
#include "reading/lone_word.h"
#include "reading/spelling.h"
#include "tests/plain_scanner.h"

namespace qlm {
namespace {

std::string cp(std::string_view utf8) { return to_cp866(utf8); }

std::string utf8(std::string_view cp866) {
    std::string out;
    append_cp866_as_utf8(out, cp866);
    return out;
}

// A dictionary holding what the builder records from each word on a line of its own.
std::unique_ptr<Dictionary> learnt(const std::vector<std::string>& utf8_words) {
    std::string text;
    for (const std::string& word : utf8_words) text += cp(word) + "\n";
    return testing::plain_dictionary_of(text);
}

std::vector<std::string> suggested(const Dictionary& dictionary, const std::string& utf8_word) {
    std::vector<std::string> out;
    for (const std::string& s : suggest_words(dictionary, cp(utf8_word))) out.push_back(utf8(s));
    return out;
}

const std::vector<std::string> kWords = {"привет", "красно", "белый", "ёлка",  "мир",   "кот",   "дом",
                                         "рыба",   "сказал", "сказка", "молоко", "корова", "дорога"};

// ---- which words are correct ----

TEST(WordIsCorrect, AWordAsQlmCheckJudgesItAlone) {
    const auto dictionary = learnt(kWords);
    const struct {
        const char* word;
        bool correct;
    } cases[] = {
        {"привет", true},
        {"Привет", true},         // a capital first letter gives what the small one does
        {"превет", false},
        {"Превет", false},
        {"ПРЕВЕТ", true},         // capitals after the first letter: nothing to judge
        {"ПРИВЕТ", true},
        {"пРивет", true},
        {"пРевет", true},
        {"hello", true},          // no Russian letter
        {"", true},
        {"123", true},
        {"красно-белый", true},   // every run known
        {"красно-белай", false},  // one run unknown
        {"крвсно-белый", false},
        {"елка", true},           // е and ё are one letter
        {"ёлка", true},
        {"Ёлка", true},
        {"мир", true},
        {"мор", false},
        {"рыб", false},
        {"рыбa", false},          // a Latin a after the run: a switched layout
        {"рыба-a", true},         // a hyphen parts the Latin a from the Russian letters
        {"рыба.", true},
        {"ррыба", false},
    };
    for (const auto& c : cases) EXPECT_EQ(word_is_correct(*dictionary, cp(c.word)), c.correct) << c.word;
}

// The word's verdict from the position tests on the word as a line: correct when no run of
// letters that gives combinations misses one, a run with a capital after its first letter
// left alone; never when Russian and Latin letters stand together unbroken.
bool plainly_correct(const Dictionary& dictionary, const std::string& word) {
    if (word.find('\0') != std::string::npos || word.find('\n') != std::string::npos) return true;
    auto latin = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (std::size_t i = 1; i < word.size(); ++i) {
        const bool russian_before = is_cyrillic_letter(static_cast<unsigned char>(word[i - 1]));
        const bool russian_here = is_cyrillic_letter(static_cast<unsigned char>(word[i]));
        if ((russian_before && latin(word[i])) || (latin(word[i - 1]) && russian_here)) return false;
    }
    std::vector<bool> left_alone(word.size(), false);
    for (std::size_t i = 0; i < word.size();) {
        if (!is_cyrillic_letter(static_cast<unsigned char>(word[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        bool capital = false;
        for (; end < word.size() && is_cyrillic_letter(static_cast<unsigned char>(word[end])); ++end)
            capital = capital || is_cyrillic_capital(static_cast<unsigned char>(word[end]));
        for (std::size_t k = i; k < end; ++k) left_alone[k] = capital;
        i = end;
    }
    for (const auto& [position, bit] : testing::plain_combinations(word.c_str(), false))
        if (!left_alone[position] && !has_entry(dictionary, bit)) return false;
    return true;
}

TEST(WordIsCorrect, RandomWordsAgreeWithThePositionTests) {
    testing::RandomText random(11);
    const auto dictionary = learnt(kWords);
    // The learnt dictionary, and one that holds a random half of all entries.
    auto half = allocate_dictionary();
    for (auto& byte : half->image) byte = static_cast<std::uint8_t>(random.pick(256));
    for (const Dictionary* d : {dictionary.get(), half.get()}) {
        for (int i = 0; i < 20000; ++i) {
            std::string word = random.line(12);
            word.erase(std::remove_if(word.begin(), word.end(), [](char c) { return c == '\0' || c == '\n' || c == '\r'; }),
                       word.end());
            EXPECT_EQ(word_is_correct(*d, word), plainly_correct(*d, word)) << utf8(word);
        }
    }
}

TEST(LoneWordRuns, GiveEachRunItsPlaceAndVerdict) {
    const auto dictionary = learnt(kWords);
    const std::string word = cp("красно-белай, мир");
    const std::vector<LoneRun> runs = lone_word_runs(*dictionary, word);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].start, 0u);
    EXPECT_EQ(runs[0].end, 6u);
    EXPECT_TRUE(runs[0].correct);
    EXPECT_EQ(runs[1].start, 7u);
    EXPECT_EQ(runs[1].end, 12u);
    EXPECT_FALSE(runs[1].correct);
    EXPECT_TRUE(runs[2].correct);
    EXPECT_TRUE(runs_correct_within(*dictionary, word, 0, 6));
    EXPECT_FALSE(runs_correct_within(*dictionary, word, 5, 8));
}

// ---- suggestions ----

TEST(SuggestWords, FindTheWordAndKeepTheCapital) {
    const auto dictionary = learnt(kWords);
    const struct {
        const char* typo;
        const char* expected;
    } cases[] = {
        {"превет", "привет"}, {"Превет", "Привет"}, {"првет", "привет"},  {"прривет", "привет"},
        {"рпивет", "привет"}, {"Рпивет", "Привет"}, {"Ривет", "Привет"},  {"Пприве", "Привет"},
        {"красно-белай", "красно-белый"},           {"крвсно-белай", "красно-белый"},
        {"ёлкв", "ёлка"},     {"Ёлкв", "Ёлка"},     {"лка", "елка"},      {"сказл", "сказал"},
    };
    for (const auto& c : cases) {
        const auto suggestions = suggested(*dictionary, c.typo);
        EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), c.expected), suggestions.end())
            << c.typo << " gave " << ::testing::PrintToString(suggestions);
    }
    EXPECT_EQ(suggested(*dictionary, "Превет").front(), "Привет");
}

TEST(SuggestWords, NoneForACorrectWordOrWhenNothingIsNear) {
    const auto dictionary = learnt(kWords);
    for (const char* word : {"привет", "ПРЕВЕТ", "пРевет", "hello", "красно-белый", "", "ёлка"})
        EXPECT_TRUE(suggested(*dictionary, word).empty()) << word;
    const auto empty = allocate_dictionary();
    EXPECT_TRUE(suggested(*empty, "превет").empty());
}

// Every edit of the one unknown run, made the plain way: the run's first letter small while
// it is edited and its case given back after, a letter put in or put for another never ё.
std::set<std::string> edits_of(const std::string& word, std::size_t start, std::size_t end) {
    std::string run = word.substr(start, end - start);
    const bool capital = is_cyrillic_capital(static_cast<unsigned char>(run[0]));
    if (capital) run[0] = as_small(static_cast<unsigned char>(run[0]));
    std::set<std::string> runs;
    auto code = [](char c) { return letter_code(static_cast<unsigned char>(c)); };
    for (std::size_t i = 0; i <= run.size(); ++i)
        for (LetterCode c = 0; c < 32; ++c) {
            runs.insert(run.substr(0, i) + small_letter(c) + run.substr(i));
            if (i < run.size() && c != code(run[i])) runs.insert(run.substr(0, i) + small_letter(c) + run.substr(i + 1));
        }
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (run.size() > 1) runs.insert(run.substr(0, i) + run.substr(i + 1));
        if (i + 1 < run.size() && code(run[i]) != code(run[i + 1])) {
            std::string swapped = run;
            std::swap(swapped[i], swapped[i + 1]);
            runs.insert(swapped);
        }
    }
    std::set<std::string> words;
    for (std::string edited : runs) {
        if (capital) edited[0] = as_capital(static_cast<unsigned char>(edited[0]));
        std::string changed = word;
        changed.replace(start, end - start, edited);
        if (changed != word) words.insert(changed);
    }
    return words;
}

// The suggestions for typos of known words, against every word one or two edits away that
// the dictionary knows: at one edit all of them up to 15, then, only when they are fewer than
// five, words at two edits; no duplicates, never the typo, no ё put in, deterministic.
TEST(SuggestWords, KeepTheirRulesAgainstEveryEdit) {
    const std::vector<std::string> typos = {"превет", "Превет", "првет", "мор", "кит", "дым", "ром", "рвба",
                                            "ялка", "Ялка", "белай", "ккккк", "корва", "дорга", "Молко",
                                            "сказкаа", "окрова", "мооко", "дргоа", "ёжка", "Кот-дрм"};
    for (const auto& dictionary : {learnt(kWords), learnt({"кот", "код", "кит", "кета", "корт", "коты", "кто"})}) {
        for (const std::string& utf8_typo : typos) {
            const std::string typo = cp(utf8_typo);
            const std::vector<std::string> suggestions = suggest_words(*dictionary, typo);
            EXPECT_EQ(suggest_words(*dictionary, typo), suggestions) << utf8_typo;
            if (word_is_correct(*dictionary, typo)) {
                EXPECT_TRUE(suggestions.empty()) << utf8_typo;
                continue;
            }
            std::vector<LoneRun> unknown;
            for (const LoneRun& run : lone_word_runs(*dictionary, typo))
                if (!run.correct) unknown.push_back(run);
            ASSERT_EQ(unknown.size(), 1u) << utf8_typo;
            std::set<std::string> near, far;
            for (const std::string& once : edits_of(typo, unknown[0].start, unknown[0].end)) {
                if (word_is_correct(*dictionary, once)) near.insert(once);
                for (const LoneRun& run : lone_word_runs(*dictionary, once))
                    if (run.start == unknown[0].start)
                        for (const std::string& twice : edits_of(once, run.start, run.end))
                            if (word_is_correct(*dictionary, twice)) far.insert(twice);
            }
            EXPECT_LE(suggestions.size(), 15u);
            EXPECT_EQ(std::set<std::string>(suggestions.begin(), suggestions.end()).size(), suggestions.size());
            const std::size_t at_one = std::min<std::size_t>(near.size(), 15);
            ASSERT_GE(suggestions.size(), at_one) << utf8_typo;
            for (std::size_t k = 0; k < at_one; ++k)
                EXPECT_TRUE(near.contains(suggestions[k])) << utf8_typo << " -> " << utf8(suggestions[k]);
            if (near.size() >= 5) {
                EXPECT_EQ(suggestions.size(), at_one) << utf8_typo;
            } else {
                for (const std::string& word : far)
                    if (word != typo && !near.contains(word)) near.insert(word);
                EXPECT_EQ(suggestions.size(), std::min<std::size_t>(near.size(), 15)) << utf8_typo;
            }
            for (const std::string& s : suggestions) {
                EXPECT_NE(s, typo);
                EXPECT_TRUE(near.contains(s) || far.contains(s)) << utf8_typo << " -> " << utf8(s);
                const auto typed_yo = std::count(typo.begin(), typo.end(), '\xF1');
                EXPECT_LE(std::count(s.begin(), s.end(), '\xF1'), typed_yo) << utf8_typo << " -> " << utf8(s);
            }
        }
    }
}

// A dictionary with every quad and no tail knows nothing that ends: every candidate is made
// and turned down, and a long run would keep the search going for minutes. It stops, and
// the same way each time.
TEST(SuggestWords, ARunThatNothingNearEndsStopsTheSearch) {
    auto dictionary = allocate_dictionary();
    std::fill(std::begin(dictionary->image), std::end(dictionary->image), 0xFF);
    std::fill(dictionary->image + kTripleTableOffset + WordTail * kTripleTableSize,
              dictionary->image + kTripleTableOffset + (WordTail + 1) * kTripleTableSize, 0);
    std::string word;
    for (int i = 0; i < 64; ++i) word += small_letter(static_cast<LetterCode>(i * 7 % 32));
    ASSERT_FALSE(word_is_correct(*dictionary, word));
    EXPECT_TRUE(suggest_words(*dictionary, word).empty());
    // With tails for it, one edit away: found within the bound.
    const std::string tail = word.substr(word.size() - 3);
    add_entry(*dictionary, kTripleBits + WordTail * kTriplePlaceBits +
                               (letter_code(static_cast<unsigned char>('\xA0')) * 32 + letter_code(tail[1])) * 32 +
                                   letter_code(tail[2]));
    const std::vector<std::string> suggestions = suggest_words(*dictionary, word);
    ASSERT_FALSE(suggestions.empty());
    EXPECT_EQ(suggestions, suggest_words(*dictionary, word));
    for (const std::string& s : suggestions) EXPECT_TRUE(word_is_correct(*dictionary, s)) << utf8(s);
}

// Likeliest first: a slip of one key before a letter put in at random.
TEST(SuggestWords, PutTheLikeliestFirst) {
    const auto dictionary = learnt(kWords);
    const struct {
        const char* typo;
        const char* first;
    } cases[] = {
        {"Превет", "Привет"}, {"сказла", "сказал"}, {"молокл", "молоко"}, {"дорга", "дорога"}, {"корвоа", "корова"},
    };
    for (const auto& c : cases) {
        const auto suggestions = suggested(*dictionary, c.typo);
        ASSERT_FALSE(suggestions.empty()) << c.typo;
        EXPECT_EQ(suggestions.front(), c.first) << c.typo << " gave " << ::testing::PrintToString(suggestions);
    }
}

// Where a word begins and ends the dictionary tells least: of two candidates it knows as
// well, the one whose first or last two letters words often have comes first, though its
// letters sort after the other's or its first letter alone begins fewer words.
TEST(SuggestWords, WeighAWordsOuterLettersAsWordsHaveThem) {
    const struct {
        std::vector<std::string> words;
        const char* typo;
        const char* first;
    } cases[] = {
        {{"ждать", "ндать"}, "фдать", "ждать"},  // more words begin with н, none with нд
        {{"ждать", "ндать"}, "Фдать", "Ждать"},
        {{"книгу", "книгб"}, "книгф", "книгу"},  // б sorts before у
        {{"красно-книгу", "красно-книгб"}, "красно-книгф", "красно-книгу"},
    };
    for (const auto& c : cases) {
        const auto suggestions = suggested(*learnt(c.words), c.typo);
        ASSERT_FALSE(suggestions.empty()) << c.typo;
        EXPECT_EQ(suggestions.front(), c.first) << c.typo << " gave " << ::testing::PrintToString(suggestions);
    }
}

}  // namespace
}  // namespace qlm
