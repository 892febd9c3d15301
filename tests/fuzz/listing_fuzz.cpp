// Fuzzes the listing parser of `qlm import` with any bytes as a listing: whole or line by line
// the same answer; a bad line named by its number, with a one-line message, and exactly the
// entries of the lines before it taken; every listing it accepts written back by `qlm list`
// in the one canonical form, which reads back to the same image.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/dictionary.h"
#include "qlm/entry_lines.h"
#include "tests/fuzz/fuzz_support.h"
#include "qlm/listing.h"
#include "qlm/output.h"

namespace {

using qlm::Dictionary;
using qlm::kDictionarySize;

Dictionary& fresh(std::unique_ptr<Dictionary>& dictionary) {
    if (!dictionary) dictionary = qlm::allocate_dictionary();
    FUZZ_CHECK(dictionary != nullptr);
    std::memset(dictionary->image, 0, kDictionarySize);
    return *dictionary;
}

bool same_image(const Dictionary& a, const Dictionary& b) {
    return std::memcmp(a.image, b.image, kDictionarySize) == 0;
}

std::string listing_of(const Dictionary& dictionary) {
    qlm::Output output(qlm::Output::kInMemory);
    qlm::write_listing(dictionary, output);
    return output.buffer();
}

// A message fit for "qlm: LISTING:LINE: message": one line of printable text.
bool one_readable_line(const std::string& message) {
    if (message.empty()) return false;
    for (char c : message)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<Dictionary> whole, by_line, before, again;
    fuzz::ExactBuffer copy(fuzz::as_text(data, size));
    const std::string_view text = copy.view();

    qlm::ListingParser parser(fresh(whole));
    const bool accepted = qlm::parse_listing(text, parser);

    // Line by line, each line from a buffer of exactly its size.
    qlm::ListingParser line_parser(fresh(by_line));
    bool line_accepted = true;
    std::size_t lines = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        fuzz::ExactBuffer line(rest.substr(0, end));
        ++lines;
        const qlm::ListingLine parsed = qlm::parse_listing_line(line.view());
        if (parsed.kind == qlm::ListingLine::Entry) {
            // The entry's own line names the same bit.
            const qlm::ListingLine named = qlm::parse_listing_line(qlm::entry_line(parsed.bit));
            FUZZ_CHECK(named.kind == qlm::ListingLine::Entry && named.bit == parsed.bit);
            FUZZ_CHECK(parsed.bit < qlm::kEntryBitCount);
        }
        FUZZ_CHECK((parsed.kind == qlm::ListingLine::Bad) == !parsed.error.empty());
        if (!line_parser.add_line(line.view())) {
            line_accepted = false;
            break;
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    FUZZ_CHECK(line_accepted == accepted);
    FUZZ_CHECK(line_parser.line_number() == parser.line_number());
    FUZZ_CHECK(line_parser.error() == parser.error());
    FUZZ_CHECK(same_image(*whole, *by_line));

    if (!accepted) {
        FUZZ_CHECK(one_readable_line(parser.error()));
        FUZZ_CHECK(parser.line_number() >= 1 && parser.line_number() <= lines);
        // What was taken is what the lines before the bad one hold.
        std::size_t cut = 0;
        for (std::size_t line = 1; line < parser.line_number(); ++line) cut = text.find('\n', cut) + 1;
        qlm::ListingParser good(fresh(before));
        FUZZ_CHECK(qlm::parse_listing(text.substr(0, cut), good));
        FUZZ_CHECK(same_image(*whole, *before));
        return 0;
    }

    // Accepted: the canonical listing holds one line per entry and reads back the same.
    const std::string listing = listing_of(*whole);
    qlm::ListingParser back(fresh(again));
    FUZZ_CHECK(qlm::parse_listing(listing, back));
    FUZZ_CHECK(same_image(*whole, *again));
    FUZZ_CHECK(listing_of(*again) == listing);
    return 0;
}
