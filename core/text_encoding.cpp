// Texts in UTF-8, Windows-1251 and KOI8-R turned into code page 866, and the UTF-8 sniffer.
// What a character becomes is cp866_form() alone; the decoders only find the characters and
// look their forms up in tables that the compiler builds from it.
#include "core/text_encoding.h"
#include "core/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include "core/code_pages.h"
#include "core/letters.h"

namespace qlm {

namespace {

// ---------------------------------------------------------------------------------------
// The table of the conversion

// What one character becomes in CP866: nothing, one byte, or three (…).
struct Cp866Form {
    std::uint8_t size = 0;
    char bytes[3] = {};
};

constexpr Cp866Form byte_form(char byte) { return {1, {byte, 0, 0}}; }

constexpr Cp866Form cp866_form(char32_t c) {
    if (c < 0x80) return byte_form(static_cast<char>(c));
    // Spaces stay spaces: CP866's own no-break space, FF, would join the words on either side.
    if (c == 0x00A0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000)
        return byte_form(' ');
    if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212) return byte_form('-');
    if (c == 0x00AB || c == 0x00BB || c == 0x201E || c == 0x201C || c == 0x201D) return byte_form('"');
    if (c == 0x2018 || c == 0x2019 || c == 0x201A) return byte_form('\'');
    if (c == 0x2026) return {3, {'.', '.', '.'}};
    // Gone without a trace, so that a word they stand in stays one word: the soft hyphen, the
    // zero-width space and joiners, the byte order mark, and the combining marks (stress
    // accents; the two that make й and ё are taken by composed_letter before this).
    if (c == 0x00AD || (c >= 0x200B && c <= 0x200D) || c == 0xFEFF || is_combining_mark(c)) return {};
    int byte = cp866_from_unicode(c);
    return byte_form(byte >= 0 ? static_cast<char>(byte) : '?');
}

// Texts in decomposed form: the letter that a combining mark makes of the letter before it,
// or 0 when it makes none.
constexpr char32_t composed_letter(char32_t letter, char32_t mark) {
    if (mark == 0x0306 && letter == U'и') return U'й';
    if (mark == 0x0306 && letter == U'И') return U'Й';
    if (mark == 0x0308 && letter == U'е') return U'ё';
    if (mark == 0x0308 && letter == U'Е') return U'Ё';
    return 0;
}

constexpr bool may_be_composed(char32_t letter) {
    return composed_letter(letter, 0x0306) != 0 || composed_letter(letter, 0x0308) != 0;
}

// A byte the single-byte code page leaves unassigned is a character CP866 lacks as well.
constexpr Cp866Form form_of_byte(const CodePageHigh& code_page, unsigned char byte) {
    char32_t c = unicode_of_byte(code_page, byte);
    return byte >= 0x80 && c == 0 ? byte_form('?') : cp866_form(c);
}

// ---------------------------------------------------------------------------------------
// Tables built from it

// A single-byte code page: each byte's form, and where the form is one byte, that byte.
struct SingleByteCodePage {
    std::array<Cp866Form, 256> forms;
    std::array<std::uint8_t, 256> bytes;  // kSpecial where the form is not one byte
};

// FF is never a form's byte: it marks the forms of more or less than one byte.
constexpr std::uint8_t kSpecial = 0xFF;

constexpr SingleByteCodePage make_single_byte_code_page(const CodePageHigh& code_page) {
    SingleByteCodePage tables{};
    for (int b = 0; b < 256; ++b) {
        const Cp866Form form = form_of_byte(code_page, static_cast<unsigned char>(b));
        tables.forms[b] = form;
        tables.bytes[b] = form.size == 1 ? static_cast<std::uint8_t>(form.bytes[0]) : kSpecial;
    }
    return tables;
}

constexpr SingleByteCodePage kWindows1251 = make_single_byte_code_page(kWindows1251High);
constexpr SingleByteCodePage kKoi8r = make_single_byte_code_page(kKoi8rHigh);

// The characters of most texts, one byte each; a form of another size is marked kSpecial
// and taken from cp866_form when it is met.
template <char32_t kFirst, std::size_t kCount>
constexpr std::array<std::uint8_t, kCount> make_single_forms() {
    std::array<std::uint8_t, kCount> forms{};
    for (std::size_t i = 0; i < kCount; ++i) {
        Cp866Form form = cp866_form(kFirst + static_cast<char32_t>(i));
        forms[i] = form.size == 1 ? static_cast<std::uint8_t>(form.bytes[0]) : kSpecial;
    }
    return forms;
}

// Every character of one or two UTF-8 bytes: Latin, Greek, Cyrillic and the marks.
constexpr auto kTwoByteForms = make_single_forms<0, 0x800>();
// General punctuation up to the box drawing of CP866: dashes, quotes, spaces, lines.
constexpr char32_t kPunctuationFirst = 0x2000;
constexpr auto kPunctuationForms = make_single_forms<kPunctuationFirst, 0x600>();

Cp866Form form_of(char32_t c) {
    std::uint8_t byte = kSpecial;
    if (c < kTwoByteForms.size())
        byte = kTwoByteForms[c];
    else if (c >= kPunctuationFirst && c - kPunctuationFirst < kPunctuationForms.size())
        byte = kPunctuationForms[c - kPunctuationFirst];
    return byte != kSpecial ? byte_form(static_cast<char>(byte)) : cp866_form(c);
}

static_assert(cp866_form(U'й').bytes[0] == '\xA9' && cp866_form(U'Ё').bytes[0] == '\xF0');
static_assert(kTwoByteForms[0xA0] == ' ' && kTwoByteForms[0x301] == kSpecial);
static_assert(kWindows1251.bytes[0x98] == '?' && kWindows1251.bytes[0x85] == kSpecial && kKoi8r.bytes[0x9A] == ' ');

// ---------------------------------------------------------------------------------------
// Where the converted bytes go, with or without the offsets they came from

#if defined(__SSE2__)
// For each set of eight bytes to keep (bit i: byte i), the kept ones in order as a shuffle's
// order (80 gives a zero byte).
struct Gather {
    alignas(8) std::uint8_t order[8];
    std::uint8_t count;
};

constexpr std::array<Gather, 256> make_gathers() {
    std::array<Gather, 256> gathers{};
    for (unsigned keep = 0; keep < 256; ++keep) {
        Gather& gather = gathers[keep];
        for (std::uint8_t i = 0; i < 8; ++i)
            if (keep >> i & 1) gather.order[gather.count++] = i;
        for (std::uint8_t i = gather.count; i < 8; ++i) gather.order[i] = 0x80;
    }
    return gathers;
}

constexpr std::array<Gather, 256> kGathers = make_gathers();
#endif

template <bool kOffsets>
class Sink {
public:
    Sink(char* out, std::uint64_t* source) : begin_(out), out_(out), source_(source) {}

    void put(char byte, std::uint64_t offset) {
        *out_++ = byte;
        if constexpr (kOffsets) *source_++ = offset;
    }
    void put(const Cp866Form& form, std::uint64_t offset) {
        for (std::uint8_t i = 0; i < form.size; ++i) put(form.bytes[i], offset);
    }
    // Writes the three bytes of a form whatever its size, for the single-byte code pages,
    // whose callers leave room for three bytes per input byte.
    void put_wide(const Cp866Form& form, std::uint64_t offset) {
        std::memcpy(out_, form.bytes, 3);
        out_ += form.size;
        if constexpr (kOffsets)
            for (std::uint8_t i = 0; i < form.size; ++i) *source_++ = offset;
    }
    // Copies eight bytes and keeps the first run of them; the rest is overwritten later.
    void put_eight(const unsigned char* bytes, std::size_t run, std::uint64_t offset) {
        std::memcpy(out_, bytes, 8);
        out_ += run;
        if constexpr (kOffsets)
            for (std::size_t i = 0; i < run; ++i) *source_++ = offset + i;
    }
#if defined(__SSE2__)
    // The bytes of a block whose bit is set in keep, eight at a time by a shuffle. Writes
    // sixteen bytes at most, as many as the block's input bytes.
    [[gnu::target("ssse3"), gnu::always_inline]] void put_shuffled(__m128i bytes, unsigned keep)
        requires(!kOffsets)
    {
        const unsigned low = keep & 0xFF, high = keep >> 8 & 0xFF;
        const __m128i low_order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGathers[low].order));
        const __m128i high_order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGathers[high].order));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out_), _mm_shuffle_epi8(bytes, low_order));
        out_ += kGathers[low].count;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out_), _mm_shuffle_epi8(_mm_srli_si128(bytes, 8), high_order));
        out_ += kGathers[high].count;
    }
#endif
    void replace_last(char byte) { out_[-1] = byte; }
    std::size_t written() const { return static_cast<std::size_t>(out_ - begin_); }

private:
    char* begin_;
    char* out_;
    std::uint64_t* source_;
};

// How many of the eight bytes at p are ASCII before the first that is not.
std::size_t ascii_run(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    std::uint64_t high = word & 0x8080808080808080u;
    if (high == 0) return 8;
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(high)) / 8;
    } else {
        std::size_t run = 0;
        while (p[run] < 0x80) ++run;
        return run;
    }
}

// ---------------------------------------------------------------------------------------
// UTF-8

// Converts the character that begins at p and returns where the next one begins; null when
// the bytes up to end cannot decide it yet and more are to come (final is false). begin is
// where the bytes at hand begin, base the offset of begin in the text.
template <bool kOffsets>
const unsigned char* convert_character(const unsigned char* begin, const unsigned char* p,
                                       const unsigned char* end, bool final, std::uint64_t base,
                                       Sink<kOffsets>& sink) {
    const std::uint64_t offset = base + static_cast<std::uint64_t>(p - begin);
    const unsigned char lead = *p;
    if (lead < 0x80) {
        sink.put(static_cast<char>(lead), offset);
        return p + 1;
    }
    // The range its second byte must lie in keeps out overlong forms, surrogates and what
    // lies above U+10FFFF.
    const Utf8Lead form = utf8_lead(lead);
    if (!form.valid) {
        // A continuation byte on its own, C0, C1, F5..FF: a subpart of one byte.
        sink.put(kIllFormedByte, offset);
        return p + 1;
    }
    const int length = form.continuations + 1;
    unsigned char lowest = form.lowest, highest = form.highest;
    char32_t c = lead & (0x7F >> length);
    const unsigned char* q = p + 1;
    for (int i = 1; i < length; ++i, ++q) {
        if (q == end) {
            if (!final) return nullptr;
            sink.put(kIllFormedByte, offset);
            return q;
        }
        if (*q < lowest || *q > highest) {
            // The subpart ends before this byte, which begins the next character.
            sink.put(kIllFormedByte, offset);
            return q;
        }
        c = (c << 6) | (*q & 0x3F);
        lowest = 0x80;
        highest = 0xBF;
    }
    if (is_combining_mark(c)) {
        // The letter before it came out as the last byte, in this very call: a letter that a
        // mark may follow is never written before the bytes after it are seen.
        if (p - begin >= 2 && p[-2] >= 0xC2 && p[-2] <= 0xDF && (p[-1] & 0xC0) == 0x80) {
            char32_t previous = (char32_t{p[-2]} & 0x1F) << 6 | (p[-1] & 0x3F);
            if (char32_t letter = composed_letter(previous, c))
                sink.replace_last(static_cast<char>(kTwoByteForms[letter]));
        }
        return q;
    }
    if (!final && may_be_composed(c) && (q == end || (*q == 0xCC && q + 1 == end))) return nullptr;
    sink.put(form_of(c), offset);
    return q;
}

#if defined(__SSE2__)
// Sixteen bytes of Russian prose in UTF-8, nothing in them but ASCII and the Russian letters
// (the usual block of such a text), told apart all at once. The block begins at a character;
// when its last byte begins a letter, the letter's second byte, the seventeenth, belongs to it.
struct RussianBlock {
    bool plain;          // the block holds nothing else
    unsigned letters;    // bit i: a letter begins at byte i
    unsigned seconds;    // bit i: byte i is the second byte of a letter
    __m128i cp866;       // byte i: the CP866 byte of the character that begins there
};

// Inlined, so that the block stays in registers.
[[gnu::always_inline]] inline RussianBlock read_russian_block(const unsigned char* p) {
    auto all = [](int byte) { return _mm_set1_epi8(static_cast<char>(byte)); };
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i ascii = _mm_cmpgt_epi8(bytes, all(-1));
    const __m128i next_continues = _mm_cmpeq_epi8(_mm_and_si128(next, all(0xC0)), all(0x80));
    const __m128i next_80_to_8f = _mm_cmpeq_epi8(_mm_and_si128(next, all(0xF0)), all(0x80));
    const __m128i lead_d0 = _mm_cmpeq_epi8(bytes, all(0xD0));
    const __m128i lead_d1 = _mm_cmpeq_epi8(bytes, all(0xD1));
    // А..п are D0 90..D0 BF, р..я D1 80..D1 8F, Ё D0 81 and ё D1 91.
    const __m128i a_to_pe = _mm_and_si128(lead_d0, _mm_andnot_si128(next_80_to_8f, next_continues));
    const __m128i er_to_ya = _mm_and_si128(lead_d1, next_80_to_8f);
    const __m128i capital_yo = _mm_and_si128(lead_d0, _mm_cmpeq_epi8(next, all(0x81)));
    const __m128i small_yo = _mm_and_si128(lead_d1, _mm_cmpeq_epi8(next, all(0x91)));
    const __m128i letter =
        _mm_or_si128(_mm_or_si128(a_to_pe, er_to_ya), _mm_or_si128(capital_yo, small_yo));
    const __m128i continuation = _mm_cmpeq_epi8(_mm_and_si128(bytes, all(0xC0)), all(0x80));
    const __m128i second = _mm_and_si128(continuation, _mm_slli_si128(letter, 1));
    const __m128i known = _mm_or_si128(_mm_or_si128(ascii, letter), second);

    RussianBlock block;
    block.plain = _mm_movemask_epi8(known) == 0xFFFF;
    block.letters = static_cast<unsigned>(_mm_movemask_epi8(letter));
    block.seconds = static_cast<unsigned>(_mm_movemask_epi8(second));
    block.cp866 = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(ascii, bytes), _mm_and_si128(a_to_pe, _mm_sub_epi8(next, all(0x10)))),
        _mm_or_si128(_mm_and_si128(er_to_ya, _mm_add_epi8(next, all(0x60))),
                     _mm_or_si128(_mm_and_si128(capital_yo, all(0xF0)), _mm_and_si128(small_yo, all(0xF1)))));
    return block;
}
#endif

// The characters of sixteen bytes from p on (and of the few after them that the last one
// takes), one at a time: ASCII runs and two-byte characters by a table, the rest in full.
// At least sixteen bytes more follow, so every character is decided.
template <bool kOffsets>
[[gnu::always_inline]] inline const unsigned char* convert_block_by_characters(
    const unsigned char* begin, const unsigned char* p, const unsigned char* end, std::uint64_t base,
    Sink<kOffsets>& fast) {
    const unsigned char* const stop = p + 16;
    while (p < stop) {
        const std::uint64_t offset = base + static_cast<std::uint64_t>(p - begin);
        const unsigned b = *p;
        if (b < 0x80) {
            std::size_t run = ascii_run(p);
            fast.put_eight(p, run, offset);
            p += run;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF && (p[1] & 0xC0) == 0x80) {
            const std::uint8_t byte = kTwoByteForms[(b & 0x1Fu) << 6 | (p[1] & 0x3Fu)];
            if (byte != kSpecial) {
                fast.put(static_cast<char>(byte), offset);
                p += 2;
                continue;
            }
        }
        // Out of line, and on a sink in memory: the rare characters.
        Sink<kOffsets> sink = fast;
        p = convert_character(begin, p, end, true, base, sink);
        fast = sink;
    }
    return p;
}

// Far from the end, where every character is decided, a character at a time. Returns where
// it stopped, at most 32 bytes before the end. The sink is a local copy here, so that the
// compiler may keep it in registers although the output bytes could alias it.
template <bool kOffsets>
const unsigned char* convert_far_from_end(const unsigned char* begin, const unsigned char* end, std::uint64_t base,
                                          Sink<kOffsets>& sink) {
    const unsigned char* p = begin;
    Sink<kOffsets> fast = sink;
    while (end - p >= 32) p = convert_block_by_characters(begin, p, end, base, fast);
    sink = fast;
    return p;
}

#if defined(__SSE2__)
// The same, with blocks of Russian prose at once where the processor can shuffle bytes
// (SSSE3, which nearly every x86-64 has) to gather the kept bytes of a block; gathered one by
// one they would cost as much as the characters taken one by one.
[[gnu::target("ssse3")]] const unsigned char* convert_far_from_end_shuffled(
    const unsigned char* begin, const unsigned char* end, std::uint64_t base, Sink<false>& sink) {
    const unsigned char* p = begin;
    Sink<false> fast = sink;
    while (end - p >= 32) {
        const RussianBlock block = read_russian_block(p);
        if (block.plain) {
            fast.put_shuffled(block.cp866, ~block.seconds);
            p += 16 + (block.letters >> 15 & 1);
            continue;
        }
        p = convert_block_by_characters(begin, p, end, base, fast);
    }
    sink = fast;
    return p;
}

bool can_shuffle() {
    static const bool ssse3 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return ssse3;
}
#endif

// Converts the characters from begin to end; returns where the first one that these bytes
// cannot decide yet begins (end when every one was decided, as always when final).
template <bool kOffsets>
const unsigned char* convert_utf8_bytes(const unsigned char* begin, const unsigned char* end, bool final,
                                        std::uint64_t base, Sink<kOffsets>& sink) {
    const unsigned char* p;
#if defined(__SSE2__)
    if constexpr (!kOffsets)
        p = can_shuffle() ? convert_far_from_end_shuffled(begin, end, base, sink)
                          : convert_far_from_end(begin, end, base, sink);
    else
#endif
        p = convert_far_from_end(begin, end, base, sink);
    while (p < end) {
        const unsigned char* next = convert_character(begin, p, end, final, base, sink);
        if (next == nullptr) break;
        p = next;
    }
    return p;
}

// ---------------------------------------------------------------------------------------
// The single-byte code pages

// Eight bytes at a time through the table of single bytes; eight that hold one of the few
// characters of another size (…, the soft hyphen) go through their forms.
template <bool kOffsets>
void convert_single_bytes(const SingleByteCodePage& code_page, const unsigned char* in, std::size_t n,
                          std::uint64_t base, Sink<kOffsets>& sink) {
    const unsigned char* p = in;
    const unsigned char* const end = in + n;
    Sink<kOffsets> fast = sink;
    while (end - p >= 8) {
        const std::uint64_t offset = base + static_cast<std::uint64_t>(p - in);
        unsigned char eight[8];
        unsigned special = 0;
        for (int i = 0; i < 8; ++i) {
            eight[i] = code_page.bytes[p[i]];
            special |= eight[i] == kSpecial;
        }
        if (special == 0) {
            fast.put_eight(eight, 8, offset);
        } else {
            for (int i = 0; i < 8; ++i) fast.put_wide(code_page.forms[p[i]], offset + i);
        }
        p += 8;
    }
    for (; p < end; ++p) fast.put_wide(code_page.forms[*p], base + static_cast<std::uint64_t>(p - in));
    sink = fast;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TextConverter

TextConverter::TextConverter(TextEncoding encoding) : encoding_(encoding) {}

void TextConverter::reset() {
    offset_ = 0;
    held_size_ = 0;
}

std::size_t TextConverter::max_output(std::size_t n) const {
    switch (encoding_) {
        case TextEncoding::Cp866: return n;
        case TextEncoding::Utf8: return n + sizeof held_;
        case TextEncoding::Windows1251:
        case TextEncoding::Koi8r: break;
    }
    return 3 * n;
}

std::size_t TextConverter::convert(const char* input, std::size_t n, char* out, std::uint64_t* source) {
    const auto* in = reinterpret_cast<const unsigned char*>(input);
    if (encoding_ == TextEncoding::Utf8)
        return source != nullptr ? convert_utf8<true>(in, n, out, source) : convert_utf8<false>(in, n, out, nullptr);

    std::size_t written = n;
    if (encoding_ == TextEncoding::Cp866) {
        if (n != 0) std::memcpy(out, input, n);
        if (source != nullptr)
            for (std::size_t i = 0; i < n; ++i) source[i] = offset_ + i;
    } else {
        const SingleByteCodePage& code_page = encoding_ == TextEncoding::Windows1251 ? kWindows1251 : kKoi8r;
        if (source != nullptr) {
            Sink<true> sink(out, source);
            convert_single_bytes(code_page, in, n, offset_, sink);
            written = sink.written();
        } else {
            Sink<false> sink(out, nullptr);
            convert_single_bytes(code_page, in, n, offset_, sink);
            written = sink.written();
        }
    }
    offset_ += n;
    return written;
}

template <bool kOffsets>
std::size_t TextConverter::convert_utf8(const unsigned char* input, std::size_t n, char* out,
                                        std::uint64_t* source) {
    Sink<kOffsets> sink(out, source);
    std::size_t start = 0;  // the first byte of input not yet converted
    if (held_size_ > 0) {
        // The held bytes and enough of the new ones to decide every character they begin.
        unsigned char joined[sizeof held_ + 8];
        std::size_t taken = std::min<std::size_t>(n, 8);
        std::memcpy(joined, held_, held_size_);
        if (taken != 0) std::memcpy(joined + held_size_, input, taken);
        std::size_t size = held_size_ + taken;
        const unsigned char* stop = convert_utf8_bytes(joined, joined + size, false, offset_ - held_size_, sink);
        std::size_t used = static_cast<std::size_t>(stop - joined);
        if (used < held_size_) {
            // Still undecided: too few new bytes, and all of them are in joined.
            held_size_ = static_cast<std::uint8_t>(size - used);
            std::memcpy(held_, stop, held_size_);
            offset_ += n;
            return sink.written();
        }
        start = used - held_size_;
    }
    const unsigned char* stop = convert_utf8_bytes(input + start, input + n, false, offset_ + start, sink);
    held_size_ = static_cast<std::uint8_t>(input + n - stop);
    if (held_size_ != 0) std::memcpy(held_, stop, held_size_);
    offset_ += n;
    return sink.written();
}

std::size_t TextConverter::finish(char* out, std::uint64_t* source) {
    std::size_t written = 0;
    if (encoding_ == TextEncoding::Utf8 && held_size_ > 0) {
        const std::uint64_t base = offset_ - held_size_;
        if (source != nullptr) {
            Sink<true> sink(out, source);
            convert_utf8_bytes(held_, held_ + held_size_, true, base, sink);
            written = sink.written();
        } else {
            Sink<false> sink(out, nullptr);
            convert_utf8_bytes(held_, held_ + held_size_, true, base, sink);
            written = sink.written();
        }
    }
    reset();
    return written;
}

void TextConverter::convert(std::string_view input, std::string& out, std::vector<std::uint64_t>* source) {
    const std::size_t room = max_output(input.size());
    const std::size_t out_size = out.size();
    out.resize(out_size + room);
    std::size_t source_size = 0;
    if (source != nullptr) {
        source_size = source->size();
        source->resize(source_size + room);
    }
    std::size_t written = convert(input.data(), input.size(), out.data() + out_size,
                                  source != nullptr ? source->data() + source_size : nullptr);
    out.resize(out_size + written);
    if (source != nullptr) source->resize(source_size + written);
}

void TextConverter::finish(std::string& out, std::vector<std::uint64_t>* source) {
    char bytes[kMaxFinishOutput];
    std::uint64_t offsets[kMaxFinishOutput];
    std::size_t written = finish(bytes, source != nullptr ? offsets : nullptr);
    out.append(bytes, written);
    if (source != nullptr) source->insert(source->end(), offsets, offsets + written);
}

// ---------------------------------------------------------------------------------------
// Utf8Sniffer

void Utf8Sniffer::feed(const char* bytes, std::size_t n) {
    if (ruled_out_ || n == 0) return;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = p + n;
    while (p < end) {
        // A byte at a time to here, then blocks again.
        const unsigned char* const stop = end - p > 16 ? p + 16 : end;
#if defined(__SSE2__)
        // Blocks of Russian prose at once, between two characters.
        if (needed_ == 0 && end - p >= 17) {
            const RussianBlock block = read_russian_block(p);
            if (block.plain) {
                russian_letter_seen_ |= block.letters != 0;
                p += 16 + (block.letters >> 15 & 1);
                continue;
            }
        }
#endif
        while (p < stop) {
            if (needed_ == 0 && stop - p >= 8 && ascii_run(p) == 8) {
                p += 8;
                continue;
            }
            if (!take(*p++)) return;
        }
    }
}

bool Utf8Sniffer::take(unsigned char b) {
    if (needed_ == 0) {
        if (b < 0x80) return true;
        lead_ = b;
        const Utf8Lead form = utf8_lead(b);
        needed_ = form.continuations;
        lowest_ = form.lowest;
        highest_ = form.highest;
        ruled_out_ = !form.valid;
        return !ruled_out_;
    }
    if (b < lowest_ || b > highest_) {
        ruled_out_ = true;
        return false;
    }
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (--needed_ == 0 && lead_ <= 0xDF && is_russian_letter((char32_t{lead_} & 0x1F) << 6 | (b & 0x3F)))
        russian_letter_seen_ = true;
    return true;
}

void Utf8Sniffer::finish() {
    if (needed_ != 0) ruled_out_ = true;
}

std::string cp866_of_utf8(std::string_view utf8) {
    TextConverter converter(TextEncoding::Utf8);
    std::string cp866;
    converter.convert(utf8, cp866);
    converter.finish(cp866);
    return cp866;
}

}  // namespace qlm
