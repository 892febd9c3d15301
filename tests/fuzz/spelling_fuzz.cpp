// Fuzzes the spelling that a plug-in calls: any bytes as lines, every line but the last
// learnt into a dictionary as the builder learns a line, the last (cut short) the word. The
// verdict is the combination walk's over the word as a line, a run with a capital after its
// first letter left alone, a run mixing Russian and Latin letters never correct; the
// suggestions keep their
// rules: at most 15, no two alike, never the word, each correct, no ё put in, none for a
// correct word, the same on a second call.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary.h"
#include "core/image_bits.h"
#include "core/letters.h"
#include "reading/combinations.h"
#include "reading/pieces.h"
#include "reading/spelling.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Long enough for two runs and a hyphen, short enough that two edits stay quick.
constexpr std::size_t kLongestWord = 20;

void learn(qlm::Dictionary& dictionary, std::string_view line) {
    const std::size_t length = qlm::line_length_of_piece(line.data(), line.size());
    qlm::for_each_combination(line.data(), length, false,
                              [&](std::size_t, std::uint32_t bit) { qlm::add_entry(dictionary, bit); });
}

bool is_latin(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Russian and Latin letters in one unbroken run: a switched layout's word, never correct.
bool mixes_alphabets(std::string_view word) {
    for (std::size_t i = 0; i < word.size();) {
        bool russian = false, latin = false;
        for (; i < word.size() && (qlm::is_cyrillic_letter(&word[i]) || is_latin(word[i])); ++i)
            (is_latin(word[i]) ? latin : russian) = true;
        if (russian && latin) return true;
        ++i;
    }
    return false;
}

// A run of letters with a capital after its first letter is left alone, whatever it gives.
bool walk_says_correct(const qlm::Dictionary& dictionary, std::string_view word) {
    if (mixes_alphabets(word)) return false;
    const std::size_t length = qlm::line_length_of_piece(word.data(), word.size());
    bool correct = true;
    bool run_misses = false;
    qlm::for_each_combination(
        word.data(), length, false,
        [&](std::size_t, std::uint32_t bit) { run_misses = run_misses || !qlm::has_entry(dictionary, bit); },
        [&](std::size_t start, std::size_t end) {
            bool capital_inside = false;
            for (std::size_t i = start + 1; i < end; ++i) capital_inside = capital_inside || qlm::is_cyrillic_capital(&word[i]);
            if (run_misses && !capital_inside) correct = false;
            run_misses = false;
        });
    return correct;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<qlm::Dictionary> dictionary = qlm::allocate_dictionary();
    FUZZ_CHECK(dictionary != nullptr);
    std::fill(std::begin(dictionary->image), std::end(dictionary->image), 0);

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t last_line = input.rfind('\n');
    std::string_view learnt = last_line == std::string_view::npos ? std::string_view() : input.substr(0, last_line);
    for (std::size_t start = 0; start < learnt.size();) {
        const std::size_t end = std::min(learnt.find('\n', start), learnt.size());
        learn(*dictionary, learnt.substr(start, std::min<std::size_t>(end - start, qlm::kPieceLength)));
        start = end + 1;
    }
    std::string word(last_line == std::string_view::npos ? input : input.substr(last_line + 1));
    if (word.size() > kLongestWord) word.resize(kLongestWord);
    word.erase(std::remove(word.begin(), word.end(), '\0'), word.end());
    word.erase(std::remove(word.begin(), word.end(), '\r'), word.end());

    const bool correct = qlm::word_is_correct(*dictionary, word);
    FUZZ_CHECK(correct == walk_says_correct(*dictionary, word));
    const std::vector<std::string> suggestions = qlm::suggest_words(*dictionary, word);
    FUZZ_CHECK(!correct || suggestions.empty());
    FUZZ_CHECK(suggestions.size() <= 15);
    FUZZ_CHECK(std::set<std::string>(suggestions.begin(), suggestions.end()).size() == suggestions.size());
    const auto typed_yo = std::count(word.begin(), word.end(), '\xF1');
    for (const std::string& suggestion : suggestions) {
        FUZZ_CHECK(suggestion != word);
        FUZZ_CHECK(qlm::word_is_correct(*dictionary, suggestion));
        FUZZ_CHECK(std::count(suggestion.begin(), suggestion.end(), '\xF1') <= typed_yo);
    }
    FUZZ_CHECK(qlm::suggest_words(*dictionary, word) == suggestions);
    return 0;
}
