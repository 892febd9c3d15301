// Record operations on the dictionary image, byte-addressed so the image is the same on
// every host.
#include "core/dictionary.h"

#include <new>

namespace qlm {

std::unique_ptr<Dictionary> allocate_dictionary() {
    auto* dictionary = new (std::nothrow) Dictionary{};
    return std::unique_ptr<Dictionary>(dictionary);
}

void add_entries_gained(Dictionary& target, const Dictionary& after, const Dictionary& before) {
    for (std::size_t i = 0; i < kDictionarySize; ++i)
        target.image[i] |= static_cast<std::uint8_t>(after.image[i] & ~before.image[i]);
}

LetterSet read_letter_set(const Dictionary& dictionary, std::size_t offset) {
    const std::uint8_t* p = dictionary.image + offset;
    return LetterSet{p[0]} | LetterSet{p[1]} << 8 | LetterSet{p[2]} << 16 | LetterSet{p[3]} << 24;
}

void write_letter_set(Dictionary& dictionary, std::size_t offset, LetterSet set) {
    std::uint8_t* p = dictionary.image + offset;
    p[0] = static_cast<std::uint8_t>(set);
    p[1] = static_cast<std::uint8_t>(set >> 8);
    p[2] = static_cast<std::uint8_t>(set >> 16);
    p[3] = static_cast<std::uint8_t>(set >> 24);
}

namespace {

LetterCode code_at(const char* text, int i) {
    return letter_code(static_cast<unsigned char>(text[i]));
}

// Sets or clears the bit of the letter at last in the LetterSet at offset.
void record_letter(RecordState& state, std::size_t offset, const char* last) {
    LetterCode code = code_at(last, 0);
    std::uint8_t& byte = state.dictionary->image[offset + code / 8];
    std::uint8_t mask = static_cast<std::uint8_t>(1u << (code % 8));
    if (state.exclude_mode)
        byte = static_cast<std::uint8_t>(byte & ~mask);
    else
        byte = static_cast<std::uint8_t>(byte | mask);
    state.dictionary_changed = true;
}

}  // namespace

void record_quad(RecordState& state, const char* text) {
    if (!all_letters(text, 4)) return;
    record_letter(state, quad_offset(code_at(text, 0), code_at(text, 1), code_at(text, 2)), text + 3);
}

void record_triple(RecordState& state, const char* text, TriplePlace place) {
    if (!all_letters(text, 3)) return;
    record_letter(state, triple_offset(place, code_at(text, 0), code_at(text, 1)), text + 2);
}

void record_pair(RecordState& state, const char* text) {
    if (!all_letters(text, 2)) return;
    record_letter(state, pair_offset(code_at(text, 0)), text + 1);
}

void record_single(RecordState& state, const char* text) {
    if (!is_cyrillic_letter(text)) return;
    record_letter(state, kSingleSetOffset, text);
}

}  // namespace qlm
