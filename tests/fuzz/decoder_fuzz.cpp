// Fuzzes the text converters and the UTF-8 sniffer with any bytes, read as each encoding:
// fed whole and in pieces cut at random points, with and without the offsets, they give the
// same bytes; every byte they give is one the table can give; the offsets never go back and
// stay inside the input; a single-byte text goes byte by byte; and the sniffer and the UTF-8
// decoder agree on whether the bytes were well-formed and held Russian letters.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "core/text_encoding.h"

namespace {

using qlm::TextConverter;
using qlm::TextEncoding;

struct Converted {
    std::string bytes;
    std::vector<std::uint64_t> offsets;
};

// The bytes fed in pieces ending at cuts (and at the end), through the raw-buffer calls with
// buffers of exactly the room max_output names.
Converted convert_in_pieces(TextEncoding encoding, std::string_view bytes, const std::vector<std::size_t>& cuts,
                            bool with_offsets) {
    TextConverter converter(encoding);
    Converted result;
    std::size_t from = 0;
    auto take = [&](const char* out, const std::uint64_t* offsets, std::size_t written) {
        result.bytes.append(out, written);
        if (with_offsets) result.offsets.insert(result.offsets.end(), offsets, offsets + written);
    };
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        std::size_t to = i < cuts.size() ? cuts[i] : bytes.size();
        std::size_t n = to - from;
        std::size_t room = converter.max_output(n);
        std::unique_ptr<char[]> out(new char[room == 0 ? 1 : room]);
        std::unique_ptr<std::uint64_t[]> offsets(new std::uint64_t[room == 0 ? 1 : room]);
        fuzz::ExactBuffer piece(bytes.substr(from, n));
        std::size_t written = converter.convert(piece.data(), n, out.get(), with_offsets ? offsets.get() : nullptr);
        FUZZ_CHECK(written <= room);
        FUZZ_CHECK(converter.held_back() <= 3);
        take(out.get(), offsets.get(), written);
        from = to;
    }
    char tail[TextConverter::kMaxFinishOutput];
    std::uint64_t tail_offsets[TextConverter::kMaxFinishOutput];
    take(tail, tail_offsets, converter.finish(tail, with_offsets ? tail_offsets : nullptr));
    FUZZ_CHECK(converter.held_back() == 0);
    return result;
}

// Up to sixteen cut points, from a generator seeded by the input itself.
std::vector<std::size_t> random_cuts(std::string_view bytes) {
    std::uint32_t seed = static_cast<std::uint32_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size() && i < 16; ++i) seed = seed * 31 + static_cast<unsigned char>(bytes[i]);
    std::minstd_rand random(seed);
    std::vector<std::size_t> cuts(random() % 17);
    for (std::size_t& cut : cuts) cut = bytes.empty() ? 0 : random() % (bytes.size() + 1);
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

std::vector<std::size_t> every_byte(std::string_view bytes) {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < bytes.size(); ++i) cuts.push_back(i);
    return cuts;
}

void check_encoding(TextEncoding encoding, std::string_view bytes) {
    const Converted whole = convert_in_pieces(encoding, bytes, {}, true);

    // The byte FF comes out of no character of any of the three encodings (U+00A0, the only
    // one CP866 keeps there, becomes a blank).
    if (encoding != TextEncoding::Cp866) FUZZ_CHECK(whole.bytes.find('\xff') == std::string::npos);
    FUZZ_CHECK(whole.offsets.size() == whole.bytes.size());
    for (std::size_t i = 0; i < whole.offsets.size(); ++i) {
        FUZZ_CHECK(whole.offsets[i] < bytes.size());
        if (i > 0) FUZZ_CHECK(whole.offsets[i] >= whole.offsets[i - 1]);
    }

    const std::vector<std::size_t> cuts = random_cuts(bytes);
    const Converted pieces = convert_in_pieces(encoding, bytes, cuts, true);
    FUZZ_CHECK(pieces.bytes == whole.bytes);
    FUZZ_CHECK(pieces.offsets == whole.offsets);
    FUZZ_CHECK(convert_in_pieces(encoding, bytes, cuts, false).bytes == whole.bytes);
    FUZZ_CHECK(convert_in_pieces(encoding, bytes, {}, false).bytes == whole.bytes);
    if (bytes.size() <= 512) {
        const Converted bytewise = convert_in_pieces(encoding, bytes, every_byte(bytes), true);
        FUZZ_CHECK(bytewise.bytes == whole.bytes);
        FUZZ_CHECK(bytewise.offsets == whole.offsets);
    }

    // The string calls give what the raw ones do.
    TextConverter converter(encoding);
    std::string out;
    std::vector<std::uint64_t> offsets;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        converter.convert(bytes.substr(from, cut - from), out, &offsets);
        from = cut;
    }
    converter.convert(bytes.substr(from), out, &offsets);
    converter.finish(out, &offsets);
    FUZZ_CHECK(out == whole.bytes);
    FUZZ_CHECK(offsets == whole.offsets);

    if (encoding == TextEncoding::Cp866) FUZZ_CHECK(whole.bytes == bytes);
    if (encoding == TextEncoding::Utf8) FUZZ_CHECK(whole.bytes.size() <= bytes.size());
    if (encoding == TextEncoding::Windows1251 || encoding == TextEncoding::Koi8r) {
        // No state: each byte gives alone what it gives in the text.
        std::string alone;
        for (char b : bytes) {
            TextConverter single(encoding);
            single.convert(std::string_view(&b, 1), alone);
        }
        FUZZ_CHECK(alone == whole.bytes);
    }
}

std::size_t count_of_01(std::string_view bytes) { return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\x01')); }

// The sniffer says the same whole and in pieces, and rules the bytes out exactly when the
// decoder finds an ill-formed subpart in them.
void check_sniffer(std::string_view bytes) {
    qlm::Utf8Sniffer whole;
    fuzz::ExactBuffer copy(bytes);
    whole.feed(copy.data(), copy.size());
    const bool so_far = whole.looks_like_russian_utf8();
    const bool ruled_out_so_far = whole.ruled_out();

    qlm::Utf8Sniffer pieces;
    std::size_t from = 0;
    for (std::size_t cut : random_cuts(bytes)) {
        fuzz::ExactBuffer piece(bytes.substr(from, cut - from));
        pieces.feed(piece.data(), piece.size());
        from = cut;
    }
    fuzz::ExactBuffer rest(bytes.substr(from));
    pieces.feed(rest.data(), rest.size());
    FUZZ_CHECK(pieces.looks_like_russian_utf8() == so_far);
    FUZZ_CHECK(pieces.ruled_out() == ruled_out_so_far);

    whole.finish();
    const std::string converted = convert_in_pieces(TextEncoding::Utf8, bytes, {}, false).bytes;
    const bool ill_formed = count_of_01(converted) != count_of_01(bytes);
    FUZZ_CHECK(whole.ruled_out() == ill_formed);
    // In well-formed bytes, a CP866 letter comes from a Russian letter and from nothing else.
    const bool letter = std::any_of(converted.begin(), converted.end(), [](char c) {
        unsigned char b = static_cast<unsigned char>(c);
        return (b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xF1);
    });
    FUZZ_CHECK(whole.looks_like_russian_utf8() == (!ill_formed && letter));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::as_text(data, size);
    for (TextEncoding encoding : {TextEncoding::Cp866, TextEncoding::Utf8, TextEncoding::Windows1251, TextEncoding::Koi8r})
        check_encoding(encoding, bytes);
    check_sniffer(bytes);
    return 0;
}
