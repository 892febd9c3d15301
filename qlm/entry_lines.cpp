// Naming entries and reading them back. The listing is meant to be written by hand as well
// as by `qlm list`, so the reader is lenient about blanks and case but exact about the rest.
#include "qlm/entry_lines.h"

#include <array>

#include "qlm/utf8_text.h"

namespace qlm {

namespace {

// Where each table begins and how large a triple table is, counted in LetterSets.
constexpr std::uint32_t kQuadSets = kTripleTableOffset / 4;
constexpr std::uint32_t kTripleSets = kTripleTableSize / 4;
constexpr std::uint32_t kPairSetsStart = kPairTableOffset / 4;
constexpr std::uint32_t kSingleSetIndex = kSingleSetOffset / 4;

constexpr std::array<const char*, 32> kLetters = {
    "а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",
    "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Cuts the next run of non-blanks off the front of text.
std::string_view next_field(std::string_view& text) {
    std::size_t start = 0;
    while (start < text.size() && is_blank(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && !is_blank(text[end])) ++end;
    std::string_view field = text.substr(start, end - start);
    text.remove_prefix(end);
    return field;
}

struct Letters {
    LetterCode codes[4];
    std::size_t count = 0;
    std::string error;
};

// The LetterCode of a Russian letter in either case (Ё and ё as Е), or -1.
int code_of_code_point(char32_t c) {
    if (c >= U'А' && c <= U'Я') return static_cast<int>(c - U'А');
    if (c >= U'а' && c <= U'я') return static_cast<int>(c - U'а');
    if (c == U'Ё' || c == U'ё') return 5;
    return -1;
}

Letters read_letters(std::string_view field) {
    Letters letters;
    std::size_t i = 0;
    while (i < field.size()) {
        std::size_t length = 0;
        char32_t c = decode_utf8(field.substr(i), length);
        if (length == 0) {
            letters.error = "invalid UTF-8 in " + in_quotes(field);
            return letters;
        }
        int code = code_of_code_point(c);
        if (code < 0) {
            letters.error = in_quotes(field.substr(i, length)) + " is not a Russian letter";
            return letters;
        }
        if (letters.count == 4) {
            letters.count = 5;  // too many, whatever follows
            return letters;
        }
        letters.codes[letters.count++] = static_cast<LetterCode>(code);
        i += length;
    }
    return letters;
}

ListingLine bad(std::string error) {
    ListingLine line;
    line.kind = ListingLine::Bad;
    line.error = std::move(error);
    return line;
}

std::string count_error(std::string_view kind, const char* wanted, std::size_t count) {
    std::string got = count > 4 ? "more" : std::to_string(count);
    return std::string(kind) + " takes " + wanted + " letters, not " + got;
}

}  // namespace

std::string_view letter_text(LetterCode code) { return kLetters[code & 31]; }

void append_entry_line(std::string& out, EntryBit bit) {
    const std::uint32_t set = bit / 32;
    const LetterCode last = static_cast<LetterCode>(bit % 32);
    auto letter = [&out](std::uint32_t code) { out += kLetters[code & 31]; };
    if (set < kQuadSets) {
        out += "quad ";
        letter(set >> 10);
        letter(set >> 5);
        letter(set);
    } else if (set < kPairSetsStart) {
        const std::uint32_t index = set - kQuadSets;
        static constexpr const char* kPlaces[] = {"word ", "head ", "tail "};
        out += kPlaces[index / kTripleSets];
        letter(index >> 5);
        letter(index);
    } else if (set < kSingleSetIndex) {
        out += "word ";
        letter(set - kPairSetsStart);
    } else {
        out += "word ";
    }
    letter(last);
}

std::string entry_line(EntryBit bit) {
    std::string line;
    append_entry_line(line, bit);
    return line;
}

ListingLine parse_listing_line(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::string_view rest = text;
    const std::string_view kind = next_field(rest);
    if (kind.empty() || kind.front() == '#') return {};

    const std::string_view letters_field = next_field(rest);
    const std::string_view extra = next_field(rest);
    if (kind != "quad" && kind != "word" && kind != "head" && kind != "tail")
        return bad("unknown entry kind " + in_quotes(kind) + " (quad, word, head or tail)");
    if (letters_field.empty()) return bad(std::string("no letters after ") + std::string(kind));
    const Letters letters = read_letters(letters_field);
    if (!letters.error.empty()) return bad(letters.error);
    if (!extra.empty()) return bad("unexpected " + in_quotes(extra) + " after the letters");

    const LetterCode* c = letters.codes;
    ListingLine line;
    line.kind = ListingLine::Entry;
    if (kind == "quad") {
        if (letters.count != 4) return bad(count_error(kind, "4", letters.count));
        line.bit = quad_bit(c[0], c[1], c[2], c[3]);
    } else if (kind == "head" || kind == "tail") {
        if (letters.count != 3) return bad(count_error(kind, "3", letters.count));
        const TriplePlace place = kind == "head" ? WordHead : WordTail;
        line.bit = triple_bit(place, c[0], c[1], c[2]);
    } else {
        switch (letters.count) {
            case 1: line.bit = single_bit(c[0]); break;
            case 2: line.bit = pair_bit(c[0], c[1]); break;
            case 3: line.bit = triple_bit(WholeWord, c[0], c[1], c[2]); break;
            default: return bad(count_error(kind, "1 to 3", letters.count));
        }
    }
    return line;
}

}  // namespace qlm
