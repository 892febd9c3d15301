// The conversion of texts in UTF-8, Windows-1251 and KOI8-R to code page 866: the table
// character by character, every kind of ill-formed UTF-8, input cut at any point, the code
// page tables against glibc's iconv, and the UTF-8 sniffer.
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/code_pages.h"
#include "tests/program_runner.h"
#include "core/text_encoding.h"

namespace qlm {
namespace {

using testing::cp;

struct Converted {
    std::string bytes;
    std::vector<std::uint64_t> offsets;
    bool operator==(const Converted&) const = default;
};

void PrintTo(const Converted& converted, std::ostream* out) {
    *out << ::testing::PrintToString(converted.bytes) << " from offsets "
         << ::testing::PrintToString(converted.offsets);
}

// The text fed in pieces cut at the given offsets, through the raw-buffer calls, each given
// exactly max_output bytes of room (so that AddressSanitizer sees any write past it); the
// offsets asked for or not (the converter takes other paths without them).
Converted convert_in_pieces(TextEncoding encoding, std::string_view text, const std::vector<std::size_t>& cuts,
                            bool with_offsets = true) {
    TextConverter converter(encoding);
    Converted result;
    std::size_t from = 0;
    auto feed = [&](std::size_t to) {
        std::size_t n = to - from;
        std::size_t room = converter.max_output(n);
        auto out = std::make_unique<char[]>(room);
        auto offsets = std::make_unique<std::uint64_t[]>(room);
        std::size_t written =
            converter.convert(text.data() + from, n, out.get(), with_offsets ? offsets.get() : nullptr);
        EXPECT_LE(written, room);
        result.bytes.append(out.get(), written);
        if (with_offsets) result.offsets.insert(result.offsets.end(), offsets.get(), offsets.get() + written);
        from = to;
    };
    for (std::size_t cut : cuts) feed(cut);
    feed(text.size());
    char tail[TextConverter::kMaxFinishOutput];
    std::uint64_t tail_offsets[TextConverter::kMaxFinishOutput];
    std::size_t written = converter.finish(tail, with_offsets ? tail_offsets : nullptr);
    result.bytes.append(tail, written);
    if (with_offsets) result.offsets.insert(result.offsets.end(), tail_offsets, tail_offsets + written);
    return result;
}

// The text in one piece, through the string calls.
Converted convert_whole(TextEncoding encoding, std::string_view text) {
    TextConverter converter(encoding);
    Converted result;
    converter.convert(text, result.bytes, &result.offsets);
    converter.finish(result.bytes, &result.offsets);
    return result;
}

std::string convert(TextEncoding encoding, std::string_view text) {
    TextConverter converter(encoding);
    std::string out;
    converter.convert(text, out);
    converter.finish(out);
    return out;
}

std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// glibc's conversion of bytes; nothing when it refuses them.
class Iconv {
public:
    Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(handle_);
    }
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    std::optional<std::string> operator()(std::string_view bytes) {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        std::string in(bytes);
        char out[16];
        char* in_pointer = in.data();
        char* out_pointer = out;
        std::size_t in_left = in.size(), out_left = sizeof out;
        if (iconv(handle_, &in_pointer, &in_left, &out_pointer, &out_left) == static_cast<std::size_t>(-1))
            return std::nullopt;
        return std::string(out, out_pointer);
    }

private:
    iconv_t handle_;
};

const std::string kIll(1, kIllFormedByte);

// ---------------------------------------------------------------------------------------
// The table, character by character

struct TableCase {
    const char* what;
    std::string utf8;
    std::string cp866;
};

TEST(Utf8Table, EveryRuleOfTheTable) {
    const TableCase cases[] = {
        {"ASCII with its controls", std::string("Ab 1\t\r\n\x01\x1f\x7f", 10) + '\0' + "z",
         std::string("Ab 1\t\r\n\x01\x1f\x7f", 10) + '\0' + "z"},
        {"the Russian letters", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя",
         cp("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя")},
        {"Ё and ё", "ЁЖ ёж", "\xF0\x86 \xF1\xA6"},
        {"the rest of CP866", "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",
         std::string("\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF"
                     "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
                     "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF")},
        {"the signs of CP866", "ЄєЇїЎў°∙·√№¤■", "\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE"},
        {"и and И with a breve", "и\u0306 И\u0306", cp("й Й")},
        {"е and Е with a diaeresis", "е\u0308 Е\u0308", cp("ё Ё")},
        {"a decomposed word", "Йе\u0308ж и\u0306ёж", cp("Йёж йёж")},
        {"stress accents dropped", "молоко\u0301 мо\u0300ре ва\u0302\u0303\u036f\u0340за",
         cp("молоко море ваза")},
        {"other marks on и and е dropped", "и\u0308 е\u0306 и\u0301\u0306", cp("и е и")},
        {"a mark on й, on Latin and alone", "й\u0306 e\u0308 \u0306x", cp("й e x")},
        {"a mark after what only looks like и", "\xD0" "8\u0306", kIll + "8"},
        {"the no-break space", "а\u00a0б", cp("а б")},
        {"the Unicode spaces", "1\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u202f\u205f\u30002",
         "1" + std::string(14, ' ') + "2"},
        {"dashes and the minus", "\u2010\u2011\u2012\u2013\u2014\u2015\u2212", "-------"},
        {"double quotation marks", "«»„“”", "\"\"\"\"\""},
        {"single quotation marks", "‘’‚", "'''"},
        {"the ellipsis", "и…", cp("и...")},
        {"soft hyphen, zero-width and byte order marks dropped",
         "сло\u00adво то\u200bже\u200cещё\u200d\ufeffраз", cp("слово тожеещёраз")},
        {"other characters", "€ÿé‹™€✓日\ufffd\u2016\u2025\u2027\u2216", "?????????????"},
        {"four-byte characters", "😀\U00010000\U0010ffff\U0001F600ы", cp("????ы")},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(convert(TextEncoding::Utf8, c.utf8), c.cp866);
    }
}

TEST(Utf8Table, EveryIllFormedSubpartIsOneByte01) {
    const TableCase cases[] = {
        {"a lone continuation byte", "a\x80" "b\xbf", "a" + kIll + "b" + kIll},
        {"continuation bytes in a row", "\x80\x81\xbf", kIll + kIll + kIll},
        {"C0 and C1, never a start", "\xc0\x80\xc1\xbf", kIll + kIll + kIll + kIll},
        {"F5 to FF", "\xf5\xf6\xf7\xf8\xf9\xfa\xfb\xfc\xfd\xfe\xff", std::string(11, kIllFormedByte)},
        {"F5 with continuation bytes", "\xf5\x80\x80\x80", std::string(4, kIllFormedByte)},
        {"a start cut short by ASCII", "\xe2\x80" "A\xd0" "B\xf0\x9f\x98" "C", kIll + "A" + kIll + "B" + kIll + "C"},
        {"a start cut short by another start", "\xe2\xd0\x90\xd0\xe2\x80\xa6", kIll + cp("А") + kIll + "..."},
        {"an overlong form", "\xe0\x80\x80", kIll + kIll + kIll},
        {"an overlong form near the limit", "\xe0\x9f\xbf\xf0\x8f\xbf\xbf", std::string(7, kIllFormedByte)},
        {"a surrogate", "\xed\xa0\x80\xed\xbf\xbf", std::string(6, kIllFormedByte)},
        {"above U+10FFFF", "\xf4\x90\x80\x80", std::string(4, kIllFormedByte)},
        {"the highest forms that are well-formed", "\xed\x9f\xbf\xe0\xa0\x80\xf4\x8f\xbf\xbf", "???"},
        {"a two-byte start cut by the end", "ы\xd0", cp("ы") + kIll},
        {"a three-byte start cut by the end", "ы\xe2\x80", cp("ы") + kIll},
        {"a four-byte start cut by the end", "\xf0\x9f\x98", kIll},
        {"и and the start of a mark cut by the end", "и\xcc", cp("и") + kIll},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(convert(TextEncoding::Utf8, c.utf8), c.cp866);
    }
}

TEST(Utf8Table, AByteOrderMarkGoesAtTheStartAndInsideAlike) {
    EXPECT_EQ(convert(TextEncoding::Utf8, "\xef\xbb\xbfКот\r\n"), cp("Кот\r\n"));
    EXPECT_EQ(convert(TextEncoding::Utf8, "\xef\xbb\xbf\xef\xbb\xbf"), "");
    EXPECT_EQ(convert(TextEncoding::Utf8, "Ко\xef\xbb\xbfт"), cp("Кот"));
    // A byte order mark of another encoding is no character of this one.
    EXPECT_EQ(convert(TextEncoding::Utf8, "\xff\xfe" "A"), kIll + kIll + "A");
}

TEST(Utf8Table, EachOutputByteNamesTheFirstInputByteOfItsCharacter) {
    struct Case {
        const char* what;
        std::string utf8;
        std::vector<std::uint64_t> offsets;
    } cases[] = {
        {"ASCII and letters", "aыb", {0, 1, 3}},
        {"a byte order mark first", "\xef\xbb\xbf" "ab", {3, 4}},
        {"the ellipsis", "a…b", {0, 1, 1, 1, 4}},
        {"a composed letter", "и\u0306ж", {0, 4}},
        {"a dropped accent", "о\u0301к", {0, 4}},
        {"ill-formed subparts", "a\xe2\x80" "A\xf0\x9f\x98", {0, 1, 3, 4}},
        {"a four-byte character", "\U0001F600z", {0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(convert_whole(TextEncoding::Utf8, c.utf8).offsets, c.offsets);
    }
}

// ---------------------------------------------------------------------------------------
// Against glibc

TEST(CodePages, TheTablesAreIconvs) {
    struct Case {
        const char* name;
        const CodePageHigh& table;
    } cases[] = {
        {"IBM866", kCp866High}, {"CP1251", kWindows1251High}, {"KOI8-R", kKoi8rHigh}, {"ISO-8859-5", kIso8859_5High}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Iconv to_utf32("UTF-32LE", c.name);
        if (!to_utf32.ok()) GTEST_SKIP() << "no " << c.name << " converter here";
        for (int b = 0; b < 256; ++b) {
            std::optional<std::string> converted = to_utf32(std::string(1, static_cast<char>(b)));
            char32_t expected = 0;
            if (converted && converted->size() == 4) std::memcpy(&expected, converted->data(), 4);
            EXPECT_EQ(unicode_of_byte(c.table, static_cast<unsigned char>(b)), expected) << "byte " << b;
        }
    }
}

// Everything outside the special rules of the table is CP866's byte or '?', as iconv has it.
TEST(CodePages, EveryCodePointThatNoRuleNamesGoesAsIconvMapsIt) {
    Iconv to_cp866("IBM866", "UTF-32LE");
    if (!to_cp866.ok()) GTEST_SKIP() << "no IBM866 converter here";
    auto has_rule = [](char32_t c) {
        return c == 0xA0 || (c >= 0x2000 && c <= 0x2015) || c == 0x202F || c == 0x205F || c == 0x3000 ||
               c == 0x2212 || c == 0xAB || c == 0xBB || (c >= 0x2018 && c <= 0x201E) || c == 0x2026 ||
               c == 0xAD || c == 0xFEFF || (c >= 0x300 && c <= 0x36F);
    };
    TextConverter converter(TextEncoding::Utf8);
    std::string out;
    int checked = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || has_rule(c)) continue;
        char units[4];
        std::memcpy(units, &c, 4);
        std::optional<std::string> expected = to_cp866(std::string_view(units, 4));
        out.clear();
        converter.convert(utf8_of(c), out);
        converter.finish(out);
        // iconv writes nothing for the tag characters U+E0000..U+E007F; CP866 holds none of
        // them, so they are '?' as every other character it lacks.
        bool held = expected && !expected->empty();
        ASSERT_EQ(out, held ? *expected : "?") << "U+" << std::hex << static_cast<unsigned>(c);
        ++checked;
    }
    EXPECT_GT(checked, 1'000'000);
}

// Each byte of a single-byte code page gives what its character gives in UTF-8.
TEST(CodePages, SingleByteTextsGoAsTheirCharactersDo) {
    struct Case {
        TextEncoding encoding;
        const char* name;
    } cases[] = {{TextEncoding::Windows1251, "CP1251"}, {TextEncoding::Koi8r, "KOI8-R"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Iconv to_utf8("UTF-8", c.name);
        if (!to_utf8.ok()) GTEST_SKIP() << "no " << c.name << " converter here";
        for (int b = 0; b < 256; ++b) {
            std::string byte(1, static_cast<char>(b));
            std::optional<std::string> utf8 = to_utf8(byte);
            std::string expected = utf8 ? convert(TextEncoding::Utf8, *utf8) : "?";
            EXPECT_EQ(convert(c.encoding, byte), expected) << "byte " << b;
        }
    }
}

TEST(CodePages, TheSpecialCharactersOfTheSingleByteCodePages) {
    struct Case {
        TextEncoding encoding;
        std::string text;
        std::string cp866;
    } cases[] = {
        {TextEncoding::Windows1251, "\xcc\xee\xeb\xee\xea\xee \xa8\xb8\r\n", cp("Молоко Ёё\r\n")},
        {TextEncoding::Windows1251, "\x85\x96\x97\xa0\xab\xbb\x84\x93\x94\x91\x92\x82", "...-- \"\"\"\"\"'''"},
        {TextEncoding::Windows1251, "\xf1\xeb\xee\xad\xe2\xee", cp("слово")},
        {TextEncoding::Windows1251, "\x98\x88\x99\xb9\xaa", "???\xfc\xf2"},
        {TextEncoding::Koi8r, "\xed\xcf\xcc\xcf\xcb\xcf \xb3\xa3\r\n", cp("Молоко Ёё\r\n")},
        {TextEncoding::Koi8r, "\x9a\x80\x95\x96\x97\x9c", std::string(" \xc4\xf9\xfb?\xf8")},
    };
    for (const Case& c : cases) EXPECT_EQ(convert(c.encoding, c.text), c.cp866);
}

TEST(CodePages, Cp866IsKeptAsItIs) {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    Converted converted = convert_whole(TextEncoding::Cp866, every_byte);
    EXPECT_EQ(converted.bytes, every_byte);
    for (std::size_t i = 0; i < converted.offsets.size(); ++i) ASSERT_EQ(converted.offsets[i], i);
}

// ---------------------------------------------------------------------------------------
// Input cut anywhere

// A sample that holds every kind of character the decoders tell apart, and ends in a cut
// sequence.
std::string utf8_sample() {
    return "\xef\xbb\xbf" "Съешь же ещё этих мягких\u00a0французских булок… «да» — вы\u0301пей чаю.\r\n"
           "И\u0306ожик е\u0308лки и\u0306\u0306 е\u0301\u0308 \U0001F600 ║ \xe2\x80" "A\xed\xa0\x80\xc0 сло\u00adво\n"
           "\xd0" "8\u0306 12345678901234567890 и\u0306ё\xf0\x9f\x98";
}

std::string single_byte_sample() {
    std::string text = "The quick brown fox. ";
    for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
    return text + " And more ASCII after it.";
}

std::string sample_for(TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? utf8_sample() : single_byte_sample();
}

const TextEncoding kEncodings[] = {TextEncoding::Cp866, TextEncoding::Utf8, TextEncoding::Windows1251,
                                   TextEncoding::Koi8r};

TEST(Pieces, EveryCutGivesTheSameBytesAndOffsetsAsOnePiece) {
    for (TextEncoding encoding : kEncodings) {
        SCOPED_TRACE(static_cast<int>(encoding));
        std::string text = sample_for(encoding);
        Converted whole = convert_whole(encoding, text);
        ASSERT_EQ(convert_in_pieces(encoding, text, {}), whole);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            ASSERT_EQ(convert_in_pieces(encoding, text, {cut}), whole) << "cut at " << cut;
            ASSERT_EQ(convert_in_pieces(encoding, text, {cut}, false).bytes, whole.bytes) << "cut at " << cut;
        }
    }
}

TEST(Pieces, TwoCutsAndSingleBytesGiveTheSameAsOnePiece) {
    std::string text = utf8_sample();
    Converted whole = convert_whole(TextEncoding::Utf8, text);
    for (std::size_t first = 0; first <= text.size(); ++first)
        for (std::size_t second = first; second <= text.size() && second <= first + 12; ++second)
            ASSERT_EQ(convert_in_pieces(TextEncoding::Utf8, text, {first, second}), whole)
                << "cuts at " << first << " and " << second;
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < text.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(convert_in_pieces(TextEncoding::Utf8, text, every_byte), whole);
}

TEST(Pieces, WhatCannotBeDecidedIsHeldBackAndFinishWritesItOut) {
    struct Case {
        const char* what;
        std::string first;
        std::string held_output;  // what the first piece gives
        std::size_t held;
        std::string finished;     // what finish then adds
    } cases[] = {
        {"и at the end", "ми", cp("м"), 2, cp("и")},
        {"и and the first byte of a mark", "ми\xcc", cp("м"), 3, cp("и") + kIll},
        {"е with another byte after it", "е" "a", cp("еa"), 0, ""},
        {"a cut three-byte sequence", "a\xe2\x80", "a", 2, kIll},
        {"a cut four-byte sequence", "\xf0\x9f\x98", "", 3, kIll},
        {"a start that cannot be completed", "a\xe0\x80", "a" + kIll + kIll, 0, ""},
        {"ASCII only", "abc", "abc", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextConverter converter(TextEncoding::Utf8);
        std::string out;
        converter.convert(c.first, out);
        EXPECT_EQ(out, c.held_output);
        EXPECT_EQ(converter.held_back(), c.held);
        out.clear();
        converter.finish(out);
        EXPECT_EQ(out, c.finished);
        EXPECT_EQ(converter.held_back(), 0u);
    }
}

TEST(Pieces, AfterFinishTheNextTextCountsFromItsOwnStart) {
    TextConverter converter(TextEncoding::Utf8);
    std::string out;
    std::vector<std::uint64_t> offsets;
    converter.convert("ab\xd0", out, &offsets);
    converter.finish(out, &offsets);
    converter.convert("\xb8", out, &offsets);  // a lone continuation: nothing carried over
    converter.convert("ы", out, &offsets);
    converter.finish(out, &offsets);
    EXPECT_EQ(out, "ab" + kIll + kIll + cp("ы"));
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 1, 2, 0, 1}));
}

// Long texts, whose blocks the fast paths take at every alignment, against the slow path that
// one byte at a time takes.
TEST(Pieces, LongMixedTextsAgreeWithTheByteByBytePath) {
    const std::string prose = "Съешь же ещё этих мягких французских булок, да выпей чаю. Ёлка, ёж.\r\n";
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += std::string(static_cast<std::size_t>(i % 17), 'x') + prose + prose;
        text += i % 3 == 0 ? utf8_sample() : "и\u0306" + prose + "е\u0308ж\u0301 ы";
    }
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < text.size(); ++i) every_byte.push_back(i);
    Converted bytewise = convert_in_pieces(TextEncoding::Utf8, text, every_byte);
    EXPECT_EQ(convert_whole(TextEncoding::Utf8, text), bytewise);
    EXPECT_EQ(convert(TextEncoding::Utf8, text), bytewise.bytes);
    std::vector<std::size_t> blocks;
    for (std::size_t i = 4093; i < text.size(); i += 4093) blocks.push_back(i);
    EXPECT_EQ(convert_in_pieces(TextEncoding::Utf8, text, blocks), bytewise);
    EXPECT_EQ(convert_in_pieces(TextEncoding::Utf8, text, blocks, false).bytes, bytewise.bytes);
    // The same bytes read as single-byte texts: each byte alone gives what it gives in blocks.
    for (TextEncoding encoding : {TextEncoding::Windows1251, TextEncoding::Koi8r}) {
        std::string one_by_one;
        for (char b : text) one_by_one += convert(encoding, std::string(1, b));
        EXPECT_EQ(convert_in_pieces(encoding, text, blocks, false).bytes, one_by_one);
        EXPECT_EQ(convert_whole(encoding, text).bytes, one_by_one);
    }
}

TEST(Pieces, TheRoomThatMaxOutputNamesIsEnoughAtWorst) {
    struct Case {
        TextEncoding encoding;
        std::string text;
    } cases[] = {
        {TextEncoding::Windows1251, std::string(1000, '\x85')},
        {TextEncoding::Utf8, std::string(1000, 'a')},
        {TextEncoding::Utf8, "…………………………………………………………"},
        {TextEncoding::Utf8, std::string(1000, '\x80')},
    };
    for (const Case& c : cases) {
        std::string prefix = c.encoding == TextEncoding::Utf8 ? "и\xcc" : "";
        // The prefix is held back and comes out with the next block.
        Converted pieces = convert_in_pieces(c.encoding, prefix + c.text, {prefix.size()});
        EXPECT_EQ(pieces, convert_whole(c.encoding, prefix + c.text));
    }
}

// ---------------------------------------------------------------------------------------
// The sniffer

struct SnifferCase {
    const char* what;
    std::string bytes;
    bool so_far;
    bool ruled_out;
};

const std::string kProse = "Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n";

TEST(Sniffer, SaysUtf8OnlyForWellFormedUtf8WithRussianLetters) {
    const SnifferCase cases[] = {
        {"Russian in UTF-8", "Съешь же ещё этих булок\r\n", true, false},
        {"only Ё", "\xd0\x81", true, false},
        {"Russian after a byte order mark, with signs", "\xef\xbb\xbf«Ёлка» — 😀 ы", true, false},
        {"ASCII only", std::string(100, 'a'), false, false},
        {"other letters in UTF-8", "Ελλάδα ї ґ є", false, false},
        {"Russian in CP866", cp("Съешь же ещё этих булок\r\n"), false, true},
        {"Russian in Windows-1251", "\xd1\xfa\xe5\xf8\xfc", false, true},
        {"Russian in KOI8-R", "\xf3\xdf\xc5\xdb\xd8", false, true},
        {"a stray byte after Russian", "кот\x80", false, true},
        {"an overlong form", "кот \xe0\x80\x80", false, true},
        {"a surrogate", "кот \xed\xa0\x80", false, true},
        {"a start cut by another", "кот \xd0\xd0\xb0", false, true},
        {"a cut sequence at the end, so far", "кот \xe2\x80", true, false},
        {"long Russian prose", kProse + kProse + kProse, true, false},
        {"Russian letters only at the start", "Ёж и кот, да ёлка. " + std::string(100, 'a'), true, false},
        {"a stray byte after long prose", kProse + kProse + "\x80" + kProse, false, true},
        {"a letter cut by another after long prose", kProse + kProse + "\xd0\xd0\xb0" + kProse, false, true},
        {"long prose in CP866", cp(kProse + kProse), false, true},
    };
    for (const SnifferCase& c : cases) {
        SCOPED_TRACE(c.what);
        Utf8Sniffer whole;
        whole.feed(c.bytes);
        EXPECT_EQ(whole.looks_like_russian_utf8(), c.so_far);
        EXPECT_EQ(whole.ruled_out(), c.ruled_out);
        // Fed a byte at a time, never a block at once, it says the same.
        Utf8Sniffer bytewise;
        for (char b : c.bytes) bytewise.feed(&b, 1);
        EXPECT_EQ(bytewise.looks_like_russian_utf8(), c.so_far);
        EXPECT_EQ(bytewise.ruled_out(), c.ruled_out);
    }
}

TEST(Sniffer, ASequenceCutByTheEndRulesItOutAtTheFinish) {
    Utf8Sniffer sniffer;
    sniffer.feed("кот \xd1");
    EXPECT_TRUE(sniffer.looks_like_russian_utf8());
    sniffer.finish();
    EXPECT_FALSE(sniffer.looks_like_russian_utf8());
    EXPECT_TRUE(sniffer.ruled_out());
    sniffer.reset();
    sniffer.feed("кот");
    sniffer.finish();
    EXPECT_TRUE(sniffer.looks_like_russian_utf8());
}

TEST(Sniffer, ALetterSplitBetweenTwoFeedsIsStillALetter) {
    Utf8Sniffer sniffer;
    sniffer.feed("abc \xd1");
    EXPECT_FALSE(sniffer.looks_like_russian_utf8());
    sniffer.feed("\x8f def");
    EXPECT_TRUE(sniffer.looks_like_russian_utf8());
}

}  // namespace
}  // namespace qlm
