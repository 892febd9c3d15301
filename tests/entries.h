// Names dictionary entries the way a reader thinks of them ("quad лиса", "pair он"), lists
// the entries an image holds, and makes dictionary files from lines of text, so tests
// compare entries and files rather than raw bytes.
#pragma once

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/dictionary.h"
#include "core/dictionary_file.h"
#include "core/letters.h"
#include "reading/plain_scan.h"
#include "console/texts.h"

namespace qlm::testing {

using Entry = std::pair<std::size_t, int>;  // byte offset, bit within it

// kind is "quad", "head", "tail", "whole", "pair" or "single"; letters are UTF-8 Russian.
inline Entry entry(const std::string& kind, const std::string& utf8_letters) {
    std::string letters = to_cp866(utf8_letters);
    auto code = [&](std::size_t i) { return letter_code(static_cast<unsigned char>(letters.at(i))); };
    std::size_t offset = 0;
    LetterCode last = code(letters.size() - 1);
    if (kind == "quad") offset = ((std::size_t{code(0)} * 32 + code(1)) * 32 + code(2)) * 4;
    if (kind == "whole" || kind == "head" || kind == "tail") {
        std::size_t place = kind == "whole" ? 0 : kind == "head" ? 1 : 2;
        offset = 131'072 + place * 4'096 + (std::size_t{code(0)} * 32 + code(1)) * 4;
    }
    if (kind == "pair") offset = 143'360 + std::size_t{code(0)} * 4;
    if (kind == "single") offset = 143'488;
    return {offset + last / 8, last % 8};
}

inline std::set<Entry> entries_of(const Dictionary& dictionary) {
    std::set<Entry> entries;
    for (std::size_t i = 0; i < kDictionarySize; ++i)
        for (int bit = 0; bit < 8; ++bit)
            if (dictionary.image[i] >> bit & 1) entries.insert({i, bit});
    return entries;
}

inline std::string describe(const std::set<Entry>& entries) {
    std::ostringstream text;
    for (const auto& [offset, bit] : entries) text << offset << ":" << bit << " ";
    return text.str();
}

// The dictionary file that scanning these lines (CP866), one after another, into an empty
// dictionary (or into a copy of base) gives.
inline std::string dictionary_file_of(const std::vector<std::string>& lines,
                                      const Dictionary* base = nullptr) {
    auto dictionary = allocate_dictionary();
    if (base) *dictionary = *base;
    RecordState state{dictionary.get()};
    std::string previous;
    for (const std::string& line : lines) {
        scan_line(state, line.c_str(), previous.c_str());
        previous = line;
    }
    return std::string(kSignature) + pack_image(*dictionary);
}

}  // namespace qlm::testing
