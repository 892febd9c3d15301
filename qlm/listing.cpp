// Writing and reading listings.
#include "qlm/listing.h"

#include <bit>

#include "qlm/entry_lines.h"

namespace qlm {

void write_listing(const Dictionary& dictionary, Output& output) {
    for (std::size_t offset = 0; offset < kDictionarySize; offset += 4) {
        LetterSet set = read_letter_set(dictionary, offset);
        while (set != 0) {
            const int letter = std::countr_zero(set);
            set &= set - 1;
            append_entry_line(output.buffer(), static_cast<EntryBit>(offset * 8 + letter));
            output.buffer() += '\n';
            output.wrote();
        }
    }
}

bool ListingParser::add_line(std::string_view line) {
    ++line_number_;
    ListingLine parsed = parse_listing_line(line);
    if (parsed.kind == ListingLine::Bad) {
        error_ = std::move(parsed.error);
        return false;
    }
    if (parsed.kind == ListingLine::Entry) add_entry(dictionary_, parsed.bit);
    return true;
}

bool parse_listing(std::string_view text, ListingParser& parser) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (!parser.add_line(text.substr(0, end))) return false;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return true;
}

}  // namespace qlm
