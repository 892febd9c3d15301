// Judging a word alone on a line, and suggesting for it run by run.
#include "reading/spelling.h"

#include <algorithm>
#include <cstddef>
#include <set>

#include "core/letters.h"
#include "reading/pieces.h"
#include "reading/word_judging.h"

namespace qlm {

namespace {

inline constexpr std::size_t kMostSuggestions = 15;
inline constexpr std::size_t kFewSuggestions = 5;

struct Run {
    std::size_t start = 0;  // in the word
    std::size_t end = 0;
    bool correct = true;
};

// The runs of Russian letters of the word as `qlm check` judges them on a line of their own.
std::vector<Run> judge_runs(const Dictionary& dictionary, std::string_view word) {
    std::vector<Run> runs;
    WordJudge judge(dictionary);
    for_each_piece(word.data(), word.size(), false, ~std::uint64_t{0},
                   [&](const char* piece, std::size_t length, bool continued) {
                       const auto offset = static_cast<std::size_t>(piece - word.data());
                       judge.judge_piece(piece, length, continued, [&](const WordVerdict& verdict) {
                           runs.push_back({offset + verdict.start, offset + verdict.start + verdict.length,
                                           !verdict.judged() || verdict.known()});
                       });
                   });
    return runs;
}

char small_letter(LetterCode code) {
    return static_cast<char>(code < 16 ? 0xA0 + code : 0xE0 + code - 16);
}
char capital_of(char small) {
    const auto c = static_cast<unsigned char>(small);
    if (c >= 0xA0 && c <= 0xAF) return static_cast<char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xEF) return static_cast<char>(c - 0x50);
    if (c == 0xF1) return static_cast<char>(0xF0);
    return small;
}
char small_of(char letter) {
    const auto c = static_cast<unsigned char>(letter);
    if (c >= 0x80 && c <= 0x8F) return static_cast<char>(c + 0x20);
    if (c >= 0x90 && c <= 0x9F) return static_cast<char>(c + 0x50);
    if (c == 0xF0) return static_cast<char>(0xF1);
    return letter;
}

// Every run at one edit of run, in the order of the kind of edit.
std::vector<std::string> one_edit(const std::string& run) {
    std::vector<std::string> edits;
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
        if (letter_code(static_cast<unsigned char>(run[i])) == letter_code(static_cast<unsigned char>(run[i + 1])))
            continue;
        std::string edit = run;
        std::swap(edit[i], edit[i + 1]);
        edits.push_back(edit);
    }
    for (std::size_t i = 0; i < run.size(); ++i)
        for (LetterCode code = 0; code < 32; ++code) {
            if (code == letter_code(static_cast<unsigned char>(run[i]))) continue;
            std::string edit = run;
            edit[i] = small_letter(code);
            edits.push_back(edit);
        }
    for (std::size_t i = 0; i <= run.size(); ++i)
        for (LetterCode code = 0; code < 32; ++code) {
            std::string edit = run;
            edit.insert(edit.begin() + static_cast<std::ptrdiff_t>(i), small_letter(code));
            edits.push_back(edit);
        }
    for (std::size_t i = 0; i < run.size() && run.size() > 1; ++i) {
        std::string edit = run;
        edit.erase(i, 1);
        edits.push_back(edit);
    }
    return edits;
}

}  // namespace

bool word_is_correct(const Dictionary& dictionary, std::string_view cp866_word) {
    for (const Run& run : judge_runs(dictionary, cp866_word))
        if (!run.correct) return false;
    return true;
}

std::vector<std::string> suggest_words(const Dictionary& dictionary, std::string_view cp866_word) {
    std::vector<std::string> suggestions;
    const std::vector<Run> runs = judge_runs(dictionary, cp866_word);
    const auto unknown = std::find_if(runs.begin(), runs.end(), [](const Run& run) { return !run.correct; });
    if (unknown == runs.end()) return suggestions;

    const std::string word(cp866_word);
    const std::string before = word.substr(0, unknown->start);
    const std::string after = word.substr(unknown->end);
    std::string run = word.substr(unknown->start, unknown->end - unknown->start);
    const bool capital = is_cyrillic_capital(static_cast<unsigned char>(run[0]));
    if (capital) run[0] = small_of(run[0]);

    std::set<std::string> seen{word};
    auto offer = [&](std::string edit) {
        if (edit.empty() || suggestions.size() >= kMostSuggestions) return;
        if (capital) edit[0] = capital_of(edit[0]);
        std::string candidate = before + edit + after;
        if (!seen.insert(candidate).second) return;
        if (word_is_correct(dictionary, candidate)) suggestions.push_back(std::move(candidate));
    };
    const std::vector<std::string> first = one_edit(run);
    for (const std::string& edit : first) offer(edit);
    if (suggestions.size() < kFewSuggestions)
        for (const std::string& edit : first)
            for (const std::string& second : one_edit(edit)) offer(second);
    return suggestions;
}

}  // namespace qlm
