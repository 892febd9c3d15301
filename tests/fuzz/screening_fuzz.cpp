// Fuzzes the text screening with any bytes as a file: the walk ends, its counts agree with the
// sampling rules followed over the bytes in memory, and the verdict leaves looks_russian and
// the file's position as the builder expects them. The walk is also given sizes of any
// magnitude that the file does not have, which it must survive and end.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_support.h"
#include "builder/screening.h"
#include "console/texts.h"

namespace {

using qlm::ScreeningCounts;
using Wide = unsigned __int128;

// The sampling walk over bytes in memory, from offset start, in wide numbers so that no size
// makes it wrap: what the stream-based walk must count.
ScreeningCounts reference_walk(std::string_view bytes, std::size_t start, std::uint64_t size) {
    ScreeningCounts counts;
    Wide position = start;
    auto next = [&]() -> int {
        if (position < bytes.size()) return static_cast<unsigned char>(bytes[static_cast<std::size_t>(position++)]);
        return EOF;
    };
    Wide p = 1;
    for (;;) {
        ++counts.samples;
        if (p >= size) break;
        Wide base = p / 256 + 1;
        // Past 2^40 the step leaves every 64-bit size behind at once.
        Wide step = base < (Wide{1} << 40) ? base * base * base : (Wide{1} << 126);
        int c = next();
        if (c == EOF) {
        } else if (c == ' ' || c == '\t') {
            ++counts.blanks;
            counts.run_length = 0;
        } else if (c == '\r') {
            if (next() == '\n') {
                ++counts.line_ends;
                counts.run_length = 0;
            }
        } else {
            if (c < 0x20 && c != 0x0A && c != 0x1A) ++counts.control_characters;
            if (p < 256) ++counts.run_length;
            if (c >= 0x61 && c <= 0x7A) ++counts.latin_small_letters;
            if ((c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xEF)) ++counts.cyrillic_letters;
        }
        if (counts.run_length > 28 && counts.line_ends > 0) --counts.line_ends;
        p += step;
        position += step;
    }
    return counts;
}

bool reference_text(const ScreeningCounts& counts) {
    std::uint64_t controls = counts.control_characters <= 3 ? 0 : counts.control_characters;
    return (counts.blanks * 17 > counts.samples && (counts.line_ends >= 2 || controls * 50 < counts.samples)) ||
           counts.line_ends >= 7;
}

bool same_counts(const ScreeningCounts& a, const ScreeningCounts& b) {
    return a.samples == b.samples && a.blanks == b.blanks && a.line_ends == b.line_ends &&
           a.control_characters == b.control_characters && a.run_length == b.run_length &&
           a.latin_small_letters == b.latin_small_letters && a.cyrillic_letters == b.cyrillic_letters;
}

// Where the program signature test leaves the file.
std::size_t walk_start(std::string_view bytes) {
    if (bytes.empty()) return 0;
    if (bytes[0] != 'M') return 1;
    return bytes.size() >= 2 ? 2 : 1;
}

void check_screening(std::string_view bytes, bool looks_russian_before) {
    qlm::MemoryTerminal& terminal = fuzz::quiet_console();
    fuzz::MemoryFile file(bytes);
    bool looks_russian = looks_russian_before;
    bool text = qlm::screen_text_file(file.get(), bytes.size(), looks_russian);

    if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
        FUZZ_CHECK(!text);
        FUZZ_CHECK(terminal.output.empty());
        FUZZ_CHECK(looks_russian == looks_russian_before);
        return;
    }
    // The message, and as many backspaces as it has characters; the clearing is a control.
    FUZZ_CHECK(terminal.output == std::string(qlm::texts::kScreening.view()) + std::string(11, '\b'));

    ScreeningCounts counts = reference_walk(bytes, walk_start(bytes), bytes.size());
    FUZZ_CHECK(text == reference_text(counts));
    if (text) {
        FUZZ_CHECK(looks_russian == (counts.latin_small_letters * 2 < counts.cyrillic_letters));
        FUZZ_CHECK(ftello(file.get()) == 0);
        FUZZ_CHECK(!std::ferror(file.get()) && !std::feof(file.get()));
        // Rewound for real: the scanner's first read gets the first byte.
        FUZZ_CHECK(std::getc(file.get()) == (bytes.empty() ? EOF : static_cast<unsigned char>(bytes[0])));
    } else {
        FUZZ_CHECK(looks_russian == looks_russian_before);
    }
}

std::uint64_t claimed_size(const std::uint8_t* data, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8 && i < size; ++i) value |= std::uint64_t{data[i]} << (8 * i);
    // Half of the time below a terabyte, where sizes are met in practice.
    return size > 8 && data[8] % 2 == 0 ? value % (std::uint64_t{1} << 40) : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    std::string_view bytes = fuzz::as_text(data, size);

    // The walk by the file's own size: one sample per byte up to 256, never above 313 turns.
    {
        fuzz::MemoryFile file(bytes);
        ScreeningCounts counts = qlm::screening_walk(file.get(), size);
        FUZZ_CHECK(same_counts(counts, reference_walk(bytes, 0, size)));
        if (size <= 256) FUZZ_CHECK(counts.samples == (size == 0 ? 1 : size));
        FUZZ_CHECK(counts.samples <= 313);
    }

    check_screening(bytes, false);
    check_screening(bytes, true);

    // A size the file does not have: the turns past its end meet end of file, and the walk
    // ends however large the size is.
    {
        std::uint64_t claimed = claimed_size(data, size);
        fuzz::MemoryFile file(bytes);
        ScreeningCounts counts = qlm::screening_walk(file.get(), claimed);
        FUZZ_CHECK(same_counts(counts, reference_walk(bytes, 0, claimed)));
        if (claimed < (std::uint64_t{1} << 30)) FUZZ_CHECK(counts.samples <= 313);
    }
    return 0;
}
