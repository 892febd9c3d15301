// Judges from a sparse sample of its bytes whether a found file is text, and whether that
// text looks Russian, before the builder reads it line by line. Opening the file, taking its
// size and reacting to the answer are the run's business.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qlm {

// The tallies of one sampling walk, as the walk leaves them (control characters not yet
// forgiven). Wider than the sample ever needs, so no file size can make them wrap.
struct ScreeningCounts {
    std::uint64_t samples = 0;
    std::uint64_t blanks = 0;
    std::uint64_t line_ends = 0;
    std::uint64_t control_characters = 0;
    std::uint64_t run_length = 0;  // non-blank bytes since the last blank or line end
    std::uint64_t latin_small_letters = 0;
    std::uint64_t cyrillic_letters = 0;
};

// The sampling walk alone, from wherever text_file stands (just past the program signature
// test: offset 1, or 2 after a leading "M"). Leaves the file wherever its reads end.
ScreeningCounts screening_walk(std::FILE* text_file, std::uint64_t text_file_size);

// The verdicts drawn from a walk's counts.
bool counts_make_text(const ScreeningCounts& counts);
bool counts_look_russian(const ScreeningCounts& counts);

// True for text: then looks_russian is set and text_file is back at offset 0 with its error
// state cleared. False for programs and other non-text files: looks_russian is left alone and
// the file stands wherever the reads left it. text_file must stand at offset 0 on entry.
bool screen_text_file(std::FILE* text_file, std::uint64_t text_file_size, bool& looks_russian);

// The same judgement for a file whose first head_size bytes are in memory; the walk reads
// any byte it needs beyond them from fd, by position (fd -1: the head is the whole file).
// The file itself is neither read through nor moved.
bool screen_text_head(const char* head, std::uint64_t head_size, int fd, std::uint64_t text_file_size,
                      bool& looks_russian);

// The judgement alone, drawn where nothing may be written (on another thread), for a text
// wholly in memory; show_judgement then writes what screening writes and gives its answer.
struct Judgement {
    bool program = false;  // "MZ": passed over without a word
    bool text = false;
    bool looks_russian = false;
};
// walk_size is the size the walk is bounded by: the file's as the file system gives it.
Judgement judge_text_in_memory(const char* text, std::uint64_t size, std::uint64_t walk_size);
bool show_judgement(const Judgement& judgement, bool& looks_russian);

// The bytes of a text as the walk reads them, for a text that is no file as it stands (a
// converted one): the byte at the read position and on (EOF past the end, staying put), a
// step on, and whether the text reaches past a position. Positions start at 0.
class ScreeningBytes {
public:
    virtual int next_byte() = 0;
    virtual bool skip_ahead(std::uint64_t step) = 0;
    virtual bool within(std::uint64_t p) = 0;

protected:
    ~ScreeningBytes() = default;
};

// The same judgement over such bytes, its size only as far as the walk asks.
bool screen_text_bytes(ScreeningBytes& bytes, bool& looks_russian);

}  // namespace qlm
