// The plain way to check a text, that qlm check is held to: the text (CP866) read by the
// builder's own line reader, the scanner's position tests at every position of each piece,
// and the words found by walking each piece letter by letter. Columns are bytes here, which
// is characters for CP866 and for a UTF-8 text made from it one character per byte.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qlm/entry_lines.h"
#include "tests/plain_scanner.h"
#include "reading/plain_scan.h"
#include "reading/spelling.h"
#include "console/terminal.h"
#include "core/text_encoding.h"

namespace qlm::testing {

// A piece as the builder's own line reader gives it: its line (ended by its zero byte),
// whether the piece before broke a word, the number of its line and where it begins there.
struct ReadPiece {
    const char* line;
    bool continued;
    std::uint64_t number;
    std::size_t offset;
};

// Calls visit(piece) for every piece of text (CP866), read as the builder reads a file.
template <typename Visit>
void for_each_read_piece(const std::string& text, Visit&& visit) {
    std::FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    char current[kLineBufferSize] = {}, previous[kLineBufferSize] = {};
    std::uint64_t line = 1;
    long line_start = 0, piece_start = 0;
    while (read_text_line(file, current)) {
        const long next = std::ftell(file);
        visit(ReadPiece{current, line_continued(previous), line, static_cast<std::size_t>(piece_start - line_start)});
        if (text[static_cast<std::size_t>(next) - 1] == '\n') {
            ++line;
            line_start = next;
        }
        std::memcpy(previous, current, sizeof previous);
        piece_start = next;
    }
    std::fclose(file);
}

// What the builder reads of a text in an encoding: the text through the converter.
inline std::string read_through_converter(const std::string& bytes, TextEncoding encoding) {
    std::string read;
    TextConverter converter(encoding);
    converter.convert(bytes, read);
    converter.finish(read);
    return read;
}

struct ReferenceCounts {
    std::uint64_t words = 0, judged = 0, known = 0, unknown = 0;
};

// With suggest, each word's line ends in ": s1, s2, ..." (or ":"), suggest_words' for the word.
inline std::string reference_check(const std::string& text, const Dictionary& dictionary, const std::string& name,
                                   bool explain, ReferenceCounts* counts = nullptr, bool suggest = false) {
    ReferenceCounts ignored;
    ReferenceCounts& count = counts ? *counts : ignored;
    std::string out;
    for_each_read_piece(text, [&](const ReadPiece& piece) {
        const char* current = piece.line;
        const std::vector<Combination> found = plain_combinations(current, piece.continued);
        const std::size_t length = std::strlen(current);
        for (std::size_t i = 0; i < length;) {
            if (!is_cyrillic_letter(current + i)) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < length && is_cyrillic_letter(current + i)) ++i;
            ++count.words;
            std::vector<EntryBit> missing;
            bool judged = false;
            for (const auto& [position, bit] : found) {
                if (position < start || position >= i) continue;
                judged = true;
                if (!has_entry(dictionary, bit)) missing.push_back(bit);
            }
            if (!judged) continue;
            ++count.judged;
            if (missing.empty()) {
                ++count.known;
                continue;
            }
            ++count.unknown;
            std::sort(missing.begin(), missing.end());
            missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
            out += name + ":" + std::to_string(piece.number) + ":" + std::to_string(piece.offset + start + 1) +
                   ": " + cp866_to_utf8(std::string(current + start, i - start));
            if (suggest) {
                out += ":";
                const char* separator = " ";
                for (const std::string& s : suggest_words(dictionary, std::string(current + start, i - start))) {
                    out += separator + cp866_to_utf8(s);
                    separator = ", ";
                }
            }
            out += "\n";
            if (explain)
                for (EntryBit bit : missing) out += "  " + entry_line(bit) + "\n";
        }
    });
    return out;
}

}  // namespace qlm::testing
