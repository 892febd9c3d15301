// Judging a chunk line by line, each line whole however long it is (reading/lines.h).
#include "qlm/text_check.h"

#include <charconv>
#include <cstring>
#include <cstdint>

#include "qlm/entry_lines.h"
#include "qlm/suggestion_list.h"
#include "reading/lines.h"
#include "reading/memory_judging.h"
#include "reading/word_forms.h"
#include "console/terminal.h"
#include "qlm/utf8_text.h"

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
    ColumnCounter(std::string_view input, bool utf8) : input_(input), utf8_(utf8) {}

    void start_line(std::size_t line_start) {
        offset_ = line_start;
        column_ = 1;
    }
    std::uint64_t column_at(std::size_t target) {
        if (!utf8_) {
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
    bool utf8_;
    std::size_t offset_ = 0;
    std::uint64_t column_ = 1;
};

// Where the line in hand lies in the converted text and in the input, and the input offsets
// of its converted bytes, worked out the first time a word of it is shown.
class LinePlaces {
public:
    LinePlaces(std::string_view input, ChunkDecoder& decoder) : input_(input), decoder_(decoder) {}

    // The next line starts at text_start in the converted text.
    void next_line(std::size_t text_start) {
        input_start_ = identity() ? text_start : input_end();
        text_start_ = text_start;
        offsets_ = nullptr;
    }
    std::size_t input_start() const { return input_start_; }

    // The input offset of the character that gave the text's byte i, a byte of this line;
    // for the byte just past the line's last one, where the line's input ends.
    std::size_t source_offset(std::size_t i) {
        if (identity()) return i;
        if (offsets_ == nullptr) offsets_ = &decoder_.line_offsets(input_.substr(input_start_, input_end() - input_start_));
        const std::size_t k = i - text_start_;
        return k < offsets_->size() ? input_start_ + static_cast<std::size_t>((*offsets_)[k]) : input_end();
    }

private:
    bool identity() const { return decoder_.encoding() == TextEncoding::Cp866; }
    // After the line's line feed in the input, or the input's end.
    std::size_t input_end() const {
        const void* line_feed = std::memchr(input_.data() + input_start_, '\n', input_.size() - input_start_);
        return line_feed ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - input_.data()) + 1
                         : input_.size();
    }

    std::string_view input_;
    ChunkDecoder& decoder_;
    std::size_t text_start_ = 0;
    std::size_t input_start_ = 0;
    const std::vector<std::uint64_t>* offsets_ = nullptr;
};

struct InputSpan {
    std::size_t begin;
    std::size_t end;
};

// Where the input writes the word at byte first of the converted text: up to the next
// character that is not left out of the conversion, so that a decomposed й keeps its mark and
// a soft hyphen inside the word stays.
InputSpan written_word(LinePlaces& places, std::size_t first, std::size_t length) {
    return {places.source_offset(first), places.source_offset(first + length)};
}

// For --explain: why the memory reports a word, as a line under it.
void append_memory_reason(std::string& out, const MemoryJudgement& said) {
    if (said.verdict == MemoryVerdict::LikelyTypo) out += "  likely a typo of ";
    else if (said.verdict == MemoryVerdict::WantsCapital) out += "  written with a capital in the texts: ";
    else return;
    append_cp866_as_utf8(out, said.meant);
    out += '\n';
}

void append_number(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace

void ChunkVerdict::clear() {
    for (int i = 0; i < 2; ++i) {
        first_line_output[i].clear();
        first_line_counts[i] = {};
    }
    output.clear();
    counts = {};
    ends_in_broken_word = false;
}

void judge_chunk(std::string_view input, const ChunkPlace& place, const CheckSettings& settings,
                 ChunkDecoder& decoder, WordJudge& judge, ChunkVerdict& verdict, MemoryCheck* memory) {
    verdict.clear();
    const std::string_view text = decoder.decode(input);
    const char* data = text.data();
    const bool utf8 = decoder.encoding() == TextEncoding::Utf8;
    std::uint64_t line = place.first_line;
    LinePlaces places(input, decoder);
    // A prose copy's skipped characters are spaces, one a byte: columns count the source's.
    const std::string_view source = place.source.empty() ? input : place.source;
    ColumnCounter columns(source, utf8);
    // A byte order mark opens the text; it is not a character of its first line.
    const std::size_t text_start = place.starts_text && utf8 && source.starts_with("\xEF\xBB\xBF") ? 3 : 0;

    // The unknown word's line: where it stands and how the text writes it.
    // said: the memory's judgement, null without a memory.
    auto write_unknown = [&](const char* piece, const WordVerdict& word, const MemoryJudgement* said,
                             std::string& out) {
        const std::size_t first = static_cast<std::size_t>(piece - data) + word.start;
        const auto [begin, end] = written_word(places, first, word.length);
        out.append(settings.file_name);
        out += ':';
        append_number(out, line);
        out += ':';
        append_number(out, columns.column_at(begin));
        out += ": ";
        if (utf8)
            out.append(input.substr(begin, end - begin));
        else
            append_cp866_as_utf8(out, text.substr(first, word.length));
        const std::string_view letters = text.substr(first, word.length);
        if (settings.suggest && said == nullptr) append_suggestions(out, judge.dictionary(), letters);
        if (settings.suggest && said != nullptr)
            append_suggestions(out, judge.dictionary(), letters, memory->memory(), said->meant);
        out += '\n';
        if (!settings.explain) return;
        if (word.mixed) out += "  Latin letters among Russian ones\n";
        if (said != nullptr) append_memory_reason(out, *said);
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
        judge.judge_line(piece, length, continued, [&](const WordVerdict& word) {
            ++words;
            if (!word.judged()) return;
            ++judged;
            if (memory == nullptr || word.mixed) {
                if (word.known()) return;
                ++unknown;
                write_unknown(piece, word, nullptr, out);
                return;
            }
            const MemoryJudgement& said = memory->judge(std::string_view(piece + word.start, word.length),
                                                        begins_sentence(piece, word.start), word.known());
            if (said.correct(word.known())) return;
            ++unknown;
            write_unknown(piece, word, &said, out);
        });
        counts.words += words;
        counts.judged += judged;
        counts.known += judged - unknown;
        counts.unknown += unknown;
    };

    verdict.ends_in_broken_word = for_each_line(
        data, text.size(), false,
        [&](const char* piece, std::size_t length, bool continued) {
            if (piece == data) {
                for (int broken = 0; broken < 2; ++broken) {
                    columns.start_line(text_start);
                    judge_into(piece, length, broken == 1, verdict.first_line_output[broken],
                               verdict.first_line_counts[broken]);
                }
                return;
            }
            if (piece[-1] == '\n') {
                ++line;
                places.next_line(static_cast<std::size_t>(piece - data));
                columns.start_line(places.input_start());
            }
            judge_into(piece, length, continued, verdict.output, verdict.counts);
        });
}

bool word_is_correct_in_line(const WordVerdict& word, const char* line, MemoryCheck* memory) {
    if (memory == nullptr || word.mixed) return word.known();
    const std::string_view letters(line + word.start, word.length);
    return memory->judge(letters, begins_sentence(line, word.start), word.known()).correct(word.known());
}

bool find_unknown_words(std::string_view input, bool continued, ChunkDecoder& decoder, WordJudge& judge,
                        const std::function<void(std::size_t begin, std::size_t end)>& on_unknown,
                        MemoryCheck* memory) {
    const std::string_view text = decoder.decode(input);
    const char* data = text.data();
    LinePlaces places(input, decoder);
    return for_each_line(data, text.size(), continued,
                          [&](const char* piece, std::size_t length, bool piece_continued) {
                              if (piece != data && piece[-1] == '\n')
                                  places.next_line(static_cast<std::size_t>(piece - data));
                              judge.judge_line(piece, length, piece_continued, [&](const WordVerdict& word) {
                                  if (!word.judged() || word_is_correct_in_line(word, piece, memory)) return;
                                  const std::size_t first = static_cast<std::size_t>(piece - data) + word.start;
                                  const auto [begin, end] = written_word(places, first, word.length);
                                  on_unknown(begin, end);
                              });
                          });
}

}  // namespace qlm
