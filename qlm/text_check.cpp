// Judging a chunk piece by piece, with the builder's own piece cutter.
#include "text_check.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "scan_jobs.h"
#include "terminal.h"
#include "utf8_text.h"

namespace qlm {

namespace {

// The size of the UTF-8 character at text[0]; a byte that is no UTF-8 stands for itself.
std::size_t character_size(std::string_view text) {
    if (static_cast<unsigned char>(text[0]) < 0x80) return 1;
    std::size_t length = 0;
    decode_utf8(text, length);
    return length == 0 ? 1 : length;
}

// The column of a place in a line: the characters before it, plus one. Counts on from the
// place asked for last, since the words of a line come in order.
class ColumnCounter {
public:
    ColumnCounter(std::string_view input, InputEncoding encoding) : input_(input), encoding_(encoding) {}

    void start_line(std::size_t line_start) {
        offset_ = line_start;
        column_ = 1;
    }
    std::uint64_t column_at(std::size_t target) {
        if (encoding_ != InputEncoding::Utf8) {
            column_ += target - offset_;
        } else {
            while (offset_ < target) {
                offset_ += character_size(input_.substr(offset_));
                ++column_;
            }
        }
        offset_ = target;
        return column_;
    }

private:
    std::string_view input_;
    InputEncoding encoding_;
    std::size_t offset_ = 0;
    std::uint64_t column_ = 1;
};

void append_number(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace

void ChunkVerdict::clear() {
    for (int i = 0; i < 2; ++i) {
        first_piece_output[i].clear();
        first_piece_counts[i] = {};
    }
    output.clear();
    counts = {};
    ends_in_broken_word = false;
}

void judge_chunk(std::string_view input, const ChunkPlace& place, const CheckSettings& settings,
                 ChunkDecoder& decoder, WordJudge& judge, ChunkVerdict& verdict) {
    verdict.clear();
    decoder.decode(input);
    const std::string_view text = decoder.text();
    const char* data = text.data();
    std::uint64_t line = place.first_line;
    ColumnCounter columns(input, decoder.encoding());
    // A byte order mark opens the text; it is not a character of its first line.
    const std::size_t text_start =
        place.starts_text && decoder.encoding() == InputEncoding::Utf8 && input.starts_with("\xEF\xBB\xBF") ? 3 : 0;

    // The unknown word's line: where it stands and how the text writes it.
    auto write_unknown = [&](const char* piece, const WordVerdict& word, std::string& out) {
        const std::size_t first = static_cast<std::size_t>(piece - data) + word.start;
        const std::size_t last = first + word.length - 1;
        // The word as written runs up to the next character that is not left out of the
        // conversion: a decomposed й keeps its mark, a soft hyphen inside stays.
        const std::size_t begin = decoder.source_offset(first);
        const std::size_t end = last + 1 < text.size() ? decoder.source_offset(last + 1) : input.size();
        out.append(settings.file_name);
        out += ':';
        append_number(out, line);
        out += ':';
        append_number(out, columns.column_at(begin));
        out += ": ";
        if (decoder.encoding() == InputEncoding::Utf8)
            out.append(input.substr(begin, end - begin));
        else
            append_cp866_as_utf8(out, text.substr(first, word.length));
        out += '\n';
        if (!settings.explain) return;
        for (EntryBit bit : word.missing) {
            out += "  ";
            append_entry_line(out, bit);
            out += '\n';
        }
    };
    auto judge_into = [&](const char* piece, std::size_t length, bool continued, std::string& out,
                          CheckCounts& counts) {
        // Counted here, where the compiler can keep them in registers.
        std::uint64_t words = 0, judged = 0, unknown = 0;
        judge.judge_piece(piece, length, continued, [&](const WordVerdict& word) {
            ++words;
            if (!word.judged()) return;
            ++judged;
            if (word.known()) return;
            ++unknown;
            write_unknown(piece, word, out);
        });
        counts.words += words;
        counts.judged += judged;
        counts.known += judged - unknown;
        counts.unknown += unknown;
    };

    verdict.ends_in_broken_word = for_each_piece(
        data, text.size(), false, std::numeric_limits<std::uint64_t>::max(),
        [&](const char* piece, std::size_t length, bool continued) {
            if (piece == data) {
                for (int broken = 0; broken < 2; ++broken) {
                    columns.start_line(text_start);
                    judge_into(piece, length, broken == 1, verdict.first_piece_output[broken],
                               verdict.first_piece_counts[broken]);
                }
                return;
            }
            if (piece[-1] == '\n') {
                ++line;
                columns.start_line(decoder.source_offset(static_cast<std::size_t>(piece - data) - 1) + 1);
            }
            judge_into(piece, length, continued, verdict.output, verdict.counts);
        });
}

}  // namespace qlm
