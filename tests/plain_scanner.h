// The reference the fast paths are held to: the scanner's six position tests applied at
// every position of a line, reporting each combination with its place and its bit, and a
// random line maker rich in what the tests look at.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "reading/combinations.h"
#include "reading/plain_scan.h"

namespace qlm::testing {

using Combination = std::pair<std::size_t, std::uint32_t>;  // first letter, image bit

inline std::uint32_t code_at(const char* text, std::size_t i) {
    return letter_code(static_cast<unsigned char>(text[i]));
}

// Every position, every test, in the order scan_line makes them.
inline std::vector<Combination> plain_combinations(const char* line, bool continued) {
    std::vector<Combination> found;
    LineView view(line, continued);
    auto triple = [&](std::size_t i, TriplePlace place) {
        return kTripleBits + place * kTriplePlaceBits +
               (code_at(line, i) * 32 + code_at(line, i + 1)) * 32 + code_at(line, i + 2);
    };
    for (std::size_t i = 0; i < view.length(); ++i) {
        const char* text = line + i;
        if (no_capital_after_first(text, 4) && all_letters(text, 4))
            found.emplace_back(i, kQuadBits + ((code_at(line, i) * 32 + code_at(line, i + 1)) * 32 +
                                               code_at(line, i + 2)) * 32 + code_at(line, i + 3));
        if (view.is_word_head(i) && all_letters(text, 3)) found.emplace_back(i, triple(i, WordHead));
        if (view.is_word_tail(i) && all_letters(text, 3)) found.emplace_back(i, triple(i, WordTail));
        if (view.is_whole_word(i, 3) && all_letters(text, 3)) found.emplace_back(i, triple(i, WholeWord));
        if (view.is_whole_word(i, 2) && all_letters(text, 2))
            found.emplace_back(i, kPairBits + code_at(line, i) * 32 + code_at(line, i + 1));
        if (view.is_one_letter_word(i) && is_cyrillic_letter(text))
            found.emplace_back(i, kSingleBits + code_at(line, i));
    }
    return found;
}

// The dictionary that the plain scanner makes from a CP866 text, read line by line as the
// builder reads a file.
inline std::unique_ptr<Dictionary> plain_dictionary_of(const std::string& text) {
    auto dictionary = allocate_dictionary();
    RecordState state{dictionary.get()};
    std::FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    char current[kLineBufferSize] = {}, previous[kLineBufferSize] = {};
    while (read_text_line(file, current)) {
        scan_line(state, current, previous);
        std::memcpy(previous, current, sizeof previous);
    }
    std::fclose(file);
    return dictionary;
}

inline std::vector<Combination> fast_combinations(const std::string& line, bool continued) {
    std::vector<Combination> found;
    for_each_combination(line.data(), line.size(), continued,
                         [&](std::size_t position, std::uint32_t bit) { found.emplace_back(position, bit); });
    return found;
}

// The fast walk gives a run's combinations in another order than position by position.
inline std::vector<Combination> in_order(std::vector<Combination> found) {
    std::sort(found.begin(), found.end());
    return found;
}

// Random text in pieces that matter to the word tests: capitals, Ё, every delimiter,
// hyphens before the line end with blanks or a tab behind them, digits, Latin letters,
// pseudographics and the bytes from 0xB0 up, CR, 0x1A.
class RandomText {
public:
    explicit RandomText(std::uint32_t seed) : engine_(seed) {}

    unsigned char character() {
        static const std::string delimiters = ";:,!)? \t\"'(.-_\\/`~";
        switch (pick(12)) {
            case 0: case 1: case 2: case 3: return static_cast<unsigned char>(0xA0 + pick(16));
            case 4: return static_cast<unsigned char>(0xE0 + pick(16));
            case 5: return static_cast<unsigned char>(0x80 + pick(32));
            case 6: return static_cast<unsigned char>(0xF0 + pick(2));
            case 7: case 8: return static_cast<unsigned char>(delimiters[pick(delimiters.size())]);
            case 9: return ' ';
            case 10: return static_cast<unsigned char>("0aZ[*\x1a\r"[pick(7)]);
            default: return static_cast<unsigned char>(0xB0 + pick(80));
        }
    }

    // A line of up to max_size characters, often ending in a hyphen after a letter with
    // blanks or a tab behind it.
    std::string line(std::size_t max_size) {
        std::string text;
        std::size_t size = pick(max_size + 1);
        for (std::size_t i = 0; i < size; ++i) text += static_cast<char>(character());
        switch (pick(4)) {
            case 0: text += "\xA0-"; break;
            case 1: text += "\xAE\xAC-  "; break;
            case 2: text += "\xAE-\t"; break;
            default: break;
        }
        return text;
    }

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_); }

private:
    std::mt19937 engine_;
};

}  // namespace qlm::testing
