// The plain way to check a text, that qlm check is held to: the text (CP866) cut at its line
// feeds alone, every line whole however long (a zero byte starting a stretch of its own that
// continues nothing), the scanner's position tests at every position of each line, and the
// words found by walking each line letter by letter; letters Russian and Latin unbroken, with
// both among them, are one unknown word. Columns are bytes here, which is characters for
// CP866 and for a UTF-8 text made from it one character per byte. for_each_read_piece is the
// builder's own reading, for what measures the builder.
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

// A line of the text as qlm check judges it: its stretch up to a zero byte or its end.
struct WholeLine {
    std::string line;
    bool continued;
    std::uint64_t number;
    std::size_t offset;
};

template <typename Visit>
void for_each_whole_line(const std::string& text, Visit&& visit) {
    std::uint64_t number = 1;
    std::string previous;
    for (std::size_t at = 0; at < text.size(); ++number) {
        std::size_t next = text.find('\n', at);
        next = next == std::string::npos ? text.size() : next + 1;
        std::string line = text.substr(at, next - at);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        bool continued = line_continued(previous.c_str());
        std::size_t offset = 0;
        for (std::size_t zero; (zero = line.find('\0', offset)) != std::string::npos; offset = zero + 1) {
            visit(WholeLine{line.substr(offset, zero - offset), continued, number, offset});
            continued = false;
        }
        previous = line.substr(offset);
        visit(WholeLine{previous, continued, number, offset});
        at = next;
    }
}

inline bool is_latin(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct ReferenceCounts {
    std::uint64_t words = 0, judged = 0, known = 0, unknown = 0;
};

// With suggest, each word's line ends in ": s1, s2, ..." (or ":"), suggest_words' for the word.
inline std::string reference_check(const std::string& text, const Dictionary& dictionary, const std::string& name,
                                   bool explain, ReferenceCounts* counts = nullptr, bool suggest = false) {
    ReferenceCounts ignored;
    ReferenceCounts& count = counts ? *counts : ignored;
    std::string out;
    for_each_whole_line(text, [&](const WholeLine& piece) {
        const char* current = piece.line.c_str();
        const std::vector<Combination> found = plain_combinations(current, piece.continued);
        const std::size_t length = piece.line.size();
        auto write_word = [&](std::size_t start, std::size_t end) {
            const std::string word(current + start, end - start);
            out += name + ":" + std::to_string(piece.number) + ":" + std::to_string(piece.offset + start + 1) +
                   ": " + cp866_to_utf8(word);
            if (suggest) {
                out += ":";
                const char* separator = " ";
                for (const std::string& s : suggest_words(dictionary, word)) {
                    out += separator + cp866_to_utf8(s);
                    separator = ", ";
                }
            }
            out += "\n";
        };
        for (std::size_t i = 0; i < length;) {
            const auto c = static_cast<unsigned char>(current[i]);
            if (!is_cyrillic_letter(c) && !is_latin(c)) {
                ++i;
                continue;
            }
            const std::size_t letters = i;
            bool russian = false, latin = false;
            for (; i < length && (is_cyrillic_letter(current + i) || is_latin(static_cast<unsigned char>(current[i]))); ++i)
                (is_latin(static_cast<unsigned char>(current[i])) ? latin : russian) = true;
            if (russian && latin) {
                ++count.words;
                ++count.judged;
                ++count.unknown;
                write_word(letters, i);
                if (explain) out += "  Latin letters among Russian ones\n";
                continue;
            }
            if (latin) continue;
            const std::size_t start = letters;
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
            write_word(start, i);
            if (explain)
                for (EntryBit bit : missing) out += "  " + entry_line(bit) + "\n";
        }
    });
    return out;
}

}  // namespace qlm::testing
