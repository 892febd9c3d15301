// Judging the words of a piece: each word's place, what it gives and what of that the
// dictionary lacks, against the position tests; and no allocation for the words the
// dictionary knows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tests/entries.h"
#include "tests/plain_scanner.h"
#include "console/texts.h"
#include "qlm/entry_lines.h"
#include "reading/word_judging.h"

#include "tests/counted_allocations.h"

namespace qlm {
namespace {

struct Word {
    std::size_t start, length, combinations;
    std::vector<EntryBit> missing;
    bool operator==(const Word&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Word& word) {
    out << "{" << word.start << "+" << word.length << ", " << word.combinations << " given, missing";
    for (EntryBit bit : word.missing) out << " " << entry_line(bit);
    return out << "}";
}

std::vector<Word> judged(WordJudge& judge, const std::string& line, bool continued) {
    std::vector<Word> words;
    judge.judge_piece(line.data(), line.size(), continued, [&](const WordVerdict& verdict) {
        words.push_back({verdict.start, verdict.length, verdict.combinations,
                         std::vector<EntryBit>(verdict.missing.begin(), verdict.missing.end())});
    });
    return words;
}

// The same from the position tests and a walk over the letters.
std::vector<Word> plainly_judged(const Dictionary& dictionary, const std::string& line, bool continued) {
    const auto found = testing::plain_combinations(line.c_str(), continued);
    std::vector<Word> words;
    for (std::size_t i = 0; i < line.size();) {
        if (!is_cyrillic_letter(line.c_str() + i)) {
            ++i;
            continue;
        }
        Word word{i, 0, 0, {}};
        while (i < line.size() && is_cyrillic_letter(line.c_str() + i)) ++i;
        word.length = i - word.start;
        for (const auto& [position, bit] : found) {
            if (position < word.start || position >= i) continue;
            ++word.combinations;
            if (!has_entry(dictionary, bit)) word.missing.push_back(bit);
        }
        std::sort(word.missing.begin(), word.missing.end());
        word.missing.erase(std::unique(word.missing.begin(), word.missing.end()), word.missing.end());
        words.push_back(word);
    }
    return words;
}

TEST(WordJudge, AWordsVerdictByHand) {
    auto dictionary = allocate_dictionary();
    auto bit = [](const char* kind, const char* letters) {
        const auto entry = testing::entry(kind, letters);
        return static_cast<EntryBit>(entry.first * 8 + entry.second);
    };
    for (EntryBit known : {bit("quad", "спят"), bit("head", "спя"), bit("single", "и")}) add_entry(*dictionary, known);
    WordJudge judge(*dictionary);
    const std::string line = to_cp866("Кот и пёс спят. ПРИВЕТ");
    const std::vector<Word> expected = {
        {0, 3, 1, {bit("whole", "кот")}},
        {4, 1, 1, {}},
        {6, 3, 1, {bit("whole", "пес")}},
        {10, 4, 3, {bit("tail", "пят")}},
        {16, 6, 0, {}},  // a capital after the first letter: gives nothing, is not judged
    };
    EXPECT_EQ(judged(judge, line, false), expected);
}

TEST(WordJudge, AgreesWithThePositionTestsOnRandomLines) {
    testing::RandomText random(20261224);
    auto dictionary = allocate_dictionary();
    // Half of all entries, so that words are known, unknown and unknown several ways.
    for (std::size_t i = 0; i < kDictionarySize; ++i) dictionary->image[i] = static_cast<std::uint8_t>(0x55 << (i % 2));
    WordJudge judge(*dictionary);
    for (int round = 0; round < 50'000; ++round) {
        const std::string line = random.line(round % 3 == 0 ? 254 : 30);
        const bool continued = random.pick(3) == 0;
        ASSERT_EQ(judged(judge, line, continued), plainly_judged(*dictionary, line, continued))
            << "round " << round << ", continued " << continued;
    }
}

TEST(WordJudge, KnownWordsCostNoAllocation) {
    const std::string line = to_cp866("Осень пришла незаметно: сначала пожелтели берёзы у дороги, и над лесом");
    auto dictionary = allocate_dictionary();
    std::memset(dictionary->image, 0xFF, kDictionarySize);
    WordJudge judge(*dictionary);
    std::size_t words = 0;
    auto count = [&words](const WordVerdict& verdict) { words += verdict.known(); };
    judge.judge_piece(line.data(), line.size(), false, count);
    const long before = allocations.load();
    for (int round = 0; round < 1000; ++round) judge.judge_piece(line.data(), line.size(), round % 2, count);
    EXPECT_EQ(allocations.load(), before);
    EXPECT_EQ(words, 1001u * 11);
}

}  // namespace
}  // namespace qlm
