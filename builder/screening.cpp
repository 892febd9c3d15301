// The sampling walk that tells text from programs and binary data, and Russian text from
// other text, by looking at a few hundred bytes of a file of any size. Everything goes
// through the stream itself: a byte read here and there, a seek between, nothing allocated.
#include "builder/screening.h"

#include <sys/types.h>
#include <unistd.h>

#include <limits>

#include "console/console.h"
#include "console/texts.h"

namespace qlm {

static_assert(sizeof(off_t) >= 8, "file positions must be 64-bit to judge files over 2 GiB");

namespace {

// Walk positions below this are sampled byte by byte; only there do runs of non-blanks grow.
constexpr std::uint64_t kBlockSize = 256;
// The largest number whose cube still fits in 64 bits.
constexpr std::uint64_t kLargestCubeRoot = 2'642'245;
constexpr std::uint64_t kLongestRun = 28;
constexpr std::uint64_t kForgivenControlCharacters = 3;

// (p / 256 + 1) cubed, held at the largest value when the cube would not fit: from there on
// the walk is past any file there can be, and it must end rather than wrap round.
std::uint64_t walk_step(std::uint64_t p) {
    std::uint64_t base = p / kBlockSize + 1;
    if (base > kLargestCubeRoot) return std::numeric_limits<std::uint64_t>::max();
    return base * base * base;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    return b > max - a ? max : a + b;
}

// One byte, or EOF; the end-of-file mark is cleared so that the next seek finds the
// stream as it was. A failing read counts as the end: it tells nothing about the text.
int stream_byte(std::FILE* file) {
    int byte = std::getc(file);
    if (byte == EOF) std::clearerr(file);
    return byte;
}

// Moves step bytes on. False when that place cannot be reached (beyond the largest file
// position, or the file system refuses it): no byte of the file lies there or after it.
bool skip_ahead_in(std::FILE* file, std::uint64_t step) {
    off_t here = ftello(file);
    if (here < 0) return false;
    auto room = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max() - here);
    if (step > room) return false;
    return fseeko(file, here + static_cast<off_t>(step), SEEK_SET) == 0;
}

bool is_cyrillic_for_screening(int byte) {
    // Ё and ё (F0h, F1h) are left out, as are the pseudographics between the two halves.
    return (byte >= 0x80 && byte <= 0xAF) || (byte >= 0xE0 && byte <= 0xEF);
}


// The stream itself: a byte read here and there, a seek between.
struct StreamSource {
    std::FILE* file;
    std::uint64_t size;
    int next_byte() { return stream_byte(file); }
    bool skip_ahead(std::uint64_t step) { return skip_ahead_in(file, step); }
    bool within(std::uint64_t p) const { return p < size; }
};

// The file's first bytes in memory, the rest read where the walk reaches them.
struct HeadSource {
    const char* head;
    std::uint64_t head_size;
    int fd;
    std::uint64_t size;
    std::uint64_t position = 0;

    bool within(std::uint64_t p) const { return p < size; }
    int next_byte() {
        if (position < head_size) return static_cast<unsigned char>(head[position++]);
        if (fd < 0) return EOF;
        unsigned char byte = 0;
        if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EOF;
        if (::pread(fd, &byte, 1, static_cast<off_t>(position)) != 1) return EOF;
        ++position;
        return byte;
    }
    bool skip_ahead(std::uint64_t step) {
        auto room = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - position;
        if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) || step > room) return false;
        position += step;
        return true;
    }
};

// What an outside source of bytes is to the walk.
struct OutsideSource {
    ScreeningBytes& bytes;
    int next_byte() { return bytes.next_byte(); }
    bool skip_ahead(std::uint64_t step) { return bytes.skip_ahead(step); }
    bool within(std::uint64_t p) { return bytes.within(p); }
};

// The walk over any source of the file's bytes: next_byte() gives the byte at the source's
// position and moves on (EOF past the end, staying put), skip_ahead(step) moves on by step,
// within(p) says whether the text reaches past position p.
template <typename Source>
ScreeningCounts walk_source(Source& source) {
    ScreeningCounts counts;
    bool out_of_reach = false;
    std::uint64_t p = 1;
    for (;;) {
        ++counts.samples;
        if (!source.within(p)) break;
        std::uint64_t step = walk_step(p);

        // The reads run ahead of p: each turn moves over the byte (or the two bytes of a line
        // end) it reads as well as over the step.
        int byte = out_of_reach ? EOF : source.next_byte();
        if (byte == EOF) {
            // A turn past the end is a sample that tells nothing.
        } else if (byte == ' ' || byte == '\t') {
            ++counts.blanks;
            counts.run_length = 0;
        } else if (byte == '\r') {
            // Only CR LF ends a line; whatever else follows the CR is passed over unsorted.
            if (source.next_byte() == '\n') {
                ++counts.line_ends;
                counts.run_length = 0;
            }
        } else {
            // A line feed alone and the DOS end-of-file mark are common in text: no control.
            if (byte < 0x20 && byte != '\n' && byte != 0x1A) ++counts.control_characters;
            if (p < kBlockSize) ++counts.run_length;
            if (byte >= 'a' && byte <= 'z') ++counts.latin_small_letters;
            if (is_cyrillic_for_screening(byte)) ++counts.cyrillic_letters;
        }

        // Words longer than any real one make the line ends around them suspect.
        if (counts.run_length > kLongestRun && counts.line_ends > 0) --counts.line_ends;

        p = saturating_add(p, step);
        if (!out_of_reach) out_of_reach = !source.skip_ahead(step);
    }
    return counts;
}

}  // namespace

ScreeningCounts screening_walk(std::FILE* text_file, std::uint64_t text_file_size) {
    StreamSource source{text_file, text_file_size};
    return walk_source(source);
}

bool counts_make_text(const ScreeningCounts& counts) {
    // A few stray control bytes (a form feed, an escape) do not make a file binary.
    std::uint64_t controls =
        counts.control_characters <= kForgivenControlCharacters ? 0 : counts.control_characters;
    bool spaced_like_text = counts.blanks * 17 > counts.samples &&
                            (counts.line_ends >= 2 || controls * 50 < counts.samples);
    return spaced_like_text || counts.line_ends >= 7;
}

bool counts_look_russian(const ScreeningCounts& counts) {
    return counts.latin_small_letters * 2 < counts.cyrillic_letters;
}

namespace {

// Shows the message while the walk runs and draws the verdict; the first bytes (past the
// program signature test) have been read by the source already.
template <typename Source>
bool judge_text(Source& source, bool& looks_russian) {
    static_assert(texts::kScreening.size == 11, "the message is stepped back over by its length");
    write_text(texts::kScreening);
    console().flush();

    ScreeningCounts counts = walk_source(source);

    step_back(static_cast<std::uint8_t>(texts::kScreening.size));
    console().write_control(Control::ClearToEndOfLine);
    console().flush();

    if (!counts_make_text(counts)) return false;
    looks_russian = counts_look_russian(counts);
    return true;
}

}  // namespace

bool screen_text_file(std::FILE* text_file, std::uint64_t text_file_size, bool& looks_russian) {
    // DOS programs begin with "MZ"; such a file is passed over without a word on the screen.
    if (stream_byte(text_file) == 'M' && stream_byte(text_file) == 'Z') return false;
    StreamSource source{text_file, text_file_size};
    if (!judge_text(source, looks_russian)) return false;
    fseeko(text_file, 0, SEEK_SET);
    std::clearerr(text_file);
    return true;
}

bool screen_text_head(const char* head, std::uint64_t head_size, int fd, std::uint64_t text_file_size,
                      bool& looks_russian) {
    HeadSource source{head, head_size, fd, text_file_size};
    if (source.next_byte() == 'M' && source.next_byte() == 'Z') return false;
    return judge_text(source, looks_russian);
}

Judgement judge_text_in_memory(const char* text, std::uint64_t size, std::uint64_t walk_size) {
    HeadSource source{text, size, -1, walk_size};
    Judgement judgement;
    if (source.next_byte() == 'M' && source.next_byte() == 'Z') {
        judgement.program = true;
        return judgement;
    }
    ScreeningCounts counts = walk_source(source);
    judgement.text = counts_make_text(counts);
    judgement.looks_russian = judgement.text && counts_look_russian(counts);
    return judgement;
}

bool show_judgement(const Judgement& judgement, bool& looks_russian) {
    if (judgement.program) return false;
    write_text(texts::kScreening);
    step_back(static_cast<std::uint8_t>(texts::kScreening.size));
    console().write_control(Control::ClearToEndOfLine);
    console().flush();
    if (!judgement.text) return false;
    looks_russian = judgement.looks_russian;
    return true;
}

bool screen_text_bytes(ScreeningBytes& bytes, bool& looks_russian) {
    OutsideSource source{bytes};
    if (source.next_byte() == 'M' && source.next_byte() == 'Z') return false;
    return judge_text(source, looks_russian);
}

}  // namespace qlm
