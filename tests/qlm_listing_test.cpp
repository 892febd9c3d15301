// The text form of entries: every bit of the image named and read back, what a listing
// line may and may not hold, and list/import through the parser on whole images.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "core/dictionary_file.h"
#include "tests/entries.h"
#include "qlm/entry_lines.h"
#include "qlm/listing.h"
#include "tests/program_runner.h"
#include "qlm/utf8_text.h"

namespace qlm {
namespace {

EntryBit bit_of(const testing::Entry& entry) { return static_cast<EntryBit>(entry.first * 8 + entry.second); }

TEST(EntryLines, OneOfEachKindInImageOrder) {
    // The test helper names entries by table; "whole", "pair" and "single" are all "word".
    const std::pair<const char*, const char*> examples[] = {
        {"quad", "прив"}, {"whole", "был"}, {"head", "при"}, {"tail", "вет"}, {"pair", "он"}, {"single", "я"},
    };
    EntryBit previous = 0;
    for (const auto& [kind, letters] : examples) {
        const EntryBit bit = bit_of(testing::entry(kind, letters));
        const std::string shown = std::string(kind) == "quad" || std::string(kind) == "head" || std::string(kind) == "tail"
                                      ? kind
                                      : "word";
        EXPECT_EQ(entry_line(bit), shown + " " + letters);
        EXPECT_GT(bit, previous) << "image order is the order of the bits";
        previous = bit;
    }
    EXPECT_EQ(entry_line(0), "quad аааа");
    EXPECT_EQ(entry_line(kEntryBitCount - 1), "word я");
}

TEST(EntryLines, EveryBitReadsBackAsItself) {
    for (EntryBit bit = 0; bit < kEntryBitCount; ++bit) {
        const ListingLine line = parse_listing_line(entry_line(bit));
        ASSERT_EQ(line.kind, ListingLine::Entry) << entry_line(bit) << ": " << line.error;
        ASSERT_EQ(line.bit, bit) << entry_line(bit);
    }
}

TEST(EntryLines, WhatALineMayHold) {
    const EntryBit privet = bit_of(testing::entry("quad", "прив"));
    const EntryBit yozh = bit_of(testing::entry("pair", "еж"));
    const std::pair<const char*, EntryBit> entries[] = {
        {"quad прив", privet},    {"quad ПРИВ", privet},     {"quad ПрИв", privet},
        {"  quad \t  прив  ", privet}, {"quad прив\r", privet}, {"\tquad\tприв\t\r", privet},
        {"word ёж", yozh},        {"word ЁЖ", yozh},         {"word еж", yozh},
    };
    for (const auto& [text, bit] : entries) {
        const ListingLine line = parse_listing_line(text);
        EXPECT_EQ(line.kind, ListingLine::Entry) << text << ": " << line.error;
        EXPECT_EQ(line.bit, bit) << text;
    }
    for (const char* text : {"", "   ", "\t", "\r", "# a comment", "#quad прив", "  # indented comment", "#"}) {
        const ListingLine line = parse_listing_line(text);
        EXPECT_EQ(line.kind, ListingLine::Nothing) << text;
    }
}

TEST(EntryLines, EveryKindOfBadLineSaysWhatIsWrong) {
    const std::pair<std::string, std::string> bad[] = {
        {"quad при", "quad takes 4 letters, not 3"},
        {"quad приве", "quad takes 4 letters, not more"},
        {"head пр", "head takes 3 letters, not 2"},
        {"tail вета", "tail takes 3 letters, not 4"},
        {"word прив", "word takes 1 to 3 letters, not 4"},
        {"quad", "no letters after quad"},
        {"quad   \r", "no letters after quad"},
        {"pair он", "unknown entry kind \"pair\" (quad, word, head or tail)"},
        {"QUAD прив", "unknown entry kind \"QUAD\" (quad, word, head or tail)"},
        {"прив", "unknown entry kind \"прив\" (quad, word, head or tail)"},
        {"quad прив лишнее", "unexpected \"лишнее\" after the letters"},
        {"quad прив #", "unexpected \"#\" after the letters"},
        {"quad abcd", "\"a\" is not a Russian letter"},
        {"quad прi", "\"i\" is not a Russian letter"},
        {"word і", "\"і\" is not a Russian letter"},
        {"quad пр\r\r", "\"\\x0D\" is not a Russian letter"},
        {"word \xA0\xE1", "invalid UTF-8 in \"\\xA0\\xE1\""},
        {"word д\xD0", "invalid UTF-8 in \"д\\xD0\""},
        {std::string("wo\0rd он", 8), "unknown entry kind \"wo\\x00rd\" (quad, word, head or tail)"},
    };
    for (const auto& [text, error] : bad) {
        const ListingLine line = parse_listing_line(text);
        EXPECT_EQ(line.kind, ListingLine::Bad) << text;
        EXPECT_EQ(line.error, error) << text;
    }
}

TEST(EntryLines, QuotingKeepsAnyBytesOnOneReadableLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"слово", "\"слово\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\there\n", "\"tab\\there\\x0A\""},
        {"\xC0\xAF", "\"\\xC0\\xAF\""},              // overlong
        {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},     // a surrogate
        {std::string(50, 'x'), "\"" + std::string(40, 'x') + "...\""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(in_quotes(text), expected) << text;
}

std::unique_ptr<Dictionary> random_image(std::mt19937& random, double density) {
    auto dictionary = allocate_dictionary();
    std::bernoulli_distribution set(density);
    for (std::size_t i = 0; i < kDictionarySize; ++i)
        for (int b = 0; b < 8; ++b)
            if (set(random)) dictionary->image[i] = static_cast<std::uint8_t>(dictionary->image[i] | 1 << b);
    return dictionary;
}

// Listing text as `qlm list` writes it.
std::string listing_of(const Dictionary& dictionary) {
    Output output(Output::kInMemory);
    write_listing(dictionary, output);
    return output.buffer();
}

TEST(Listing, RandomImagesGoRoundInAnyOrder) {
    std::mt19937 random(20261223);
    for (double density : {0.0, 0.0005, 0.05, 1.0}) {
        auto original = random_image(random, density);
        const std::string listing = listing_of(*original);
        EXPECT_EQ(static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n')),
                  testing::entries_of(*original).size());

        // Shuffled, with comments, blanks and CRs among the lines.
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < listing.size();) {
            const std::size_t end = listing.find('\n', start);
            lines.push_back(listing.substr(start, end - start));
            start = end + 1;
        }
        std::shuffle(lines.begin(), lines.end(), random);
        std::string mixed = "# shuffled\n\n";
        for (const std::string& line : lines) mixed += "  " + line + (random() % 2 ? "\r\n" : "\n");

        auto back = allocate_dictionary();
        ListingParser parser(*back);
        ASSERT_TRUE(parse_listing(mixed, parser)) << parser.line_number() << ": " << parser.error();
        EXPECT_EQ(std::memcmp(back->image, original->image, kDictionarySize), 0) << density;
        EXPECT_EQ(listing_of(*back), listing);
    }
}

TEST(Listing, TheParserStopsAtTheFirstBadLineAndCountsLinesFromOne) {
    auto dictionary = allocate_dictionary();
    ListingParser parser(*dictionary);
    EXPECT_FALSE(parse_listing("word я\n\n# note\nquad при\nword а\n", parser));
    EXPECT_EQ(parser.line_number(), 4u);
    EXPECT_EQ(parser.error(), "quad takes 4 letters, not 3");
    EXPECT_EQ(testing::entries_of(*dictionary).size(), 1u) << "only what came before the bad line";

    ListingParser last(*dictionary);
    EXPECT_FALSE(parse_listing("word я\nword 7", last)) << "a last line without a line feed counts";
    EXPECT_EQ(last.line_number(), 2u);
}

}  // namespace
}  // namespace qlm
