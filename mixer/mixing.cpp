// The mixer's walk over two Dictionaries. The order within one position (first thinned,
// second thinned, combined, keyboard polled) is what makes the output reproducible: both
// Dictionaries draw from one random source in turn.
#include "mixer/mixing.h"

#include "console/console.h"
#include "console/texts.h"

namespace qlm {

std::uint32_t random_state = kRandomStart;

std::uint16_t draw_random() {
    random_state = random_state * 0x015A4E35u + 1u;
    return static_cast<std::uint16_t>((random_state >> 16) & 0x7FFF);
}

void thin_letter_set(LetterSet& set, std::uint8_t percent) {
    // Only the set bits draw, lowest first; walking them directly keeps sparse sets cheap.
    LetterSet remaining = set;
    while (remaining != 0) {
        LetterSet bit = remaining & (~remaining + 1);
        remaining &= remaining - 1;
        if (draw_random() % 100 > percent) set &= ~bit;
    }
}

void mix_dictionaries(Dictionary& first, Dictionary& second, std::uint8_t first_percent,
                      std::uint8_t second_percent, MixOperation operation) {
    write_text(texts::kMixing);
    console().start_polling();
    const bool thin_first = first_percent != kNoThinning;
    const bool thin_second = second_percent != kNoThinning;
    for (std::size_t k = 0; k < kLetterSetCount; ++k) {
        const std::size_t offset = k * 4;
        LetterSet f = read_letter_set(first, offset);
        LetterSet s = read_letter_set(second, offset);
        // An empty set draws nothing, so skipping it leaves the draws as they were.
        if (thin_first && f != 0) thin_letter_set(f, first_percent);
        if (thin_second && s != 0) {
            thin_letter_set(s, second_percent);
            write_letter_set(second, offset, s);
        }
        LetterSet result = operation == MixOperation::Add ? (f | s) : (f & ~s);
        if (result != read_letter_set(first, offset)) write_letter_set(first, offset, result);
        if (escape_pressed()) confirm_abort();
    }
    clear_line();
}

}  // namespace qlm
