// The block scan, window by window and piece by piece, against the plain scanner reading the
// same bytes line by line: the same image, the same pieces, the same flag for what follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reading/block_scan.h"
#include "tests/plain_scanner.h"
#include "builder/scan_jobs.h"
#include "console/texts.h"

namespace qlm {
namespace {

using Image = std::vector<std::uint8_t>;

struct Scanned {
    Image image = Image(kDictionarySize);
    std::uint64_t pieces = 0;
    bool continued = false;
    bool found_any = false;
};

// The scanner reading the block as a file from its start, or after a piece that broke a word.
Scanned plain_scan(const std::string& text, bool continued) {
    auto dictionary = allocate_dictionary();
    RecordState state{dictionary.get()};
    Scanned out;
    // The line before stands for one that broke a word, or for none.
    std::string previous = continued ? "\xAF\xE0\xA8-" : "";
    out.continued = for_each_piece(text.data(), text.size(), continued, ~std::uint64_t{0},
                                   [&](const char* line, std::size_t length, bool) {
                                       std::string current(line, length);
                                       scan_line(state, current.c_str(), previous.c_str());
                                       previous = current;
                                       ++out.pieces;
                                   });
    out.image.assign(dictionary->image, dictionary->image + kDictionarySize);
    out.found_any = state.dictionary_changed;
    return out;
}

Scanned block_scan(const std::string& text, bool continued, BlockScanner scanner) {
    // The scan may read past the text; what lies there must not matter.
    std::string block = text + std::string(kBlockScanSlack, '\xE0');
    Scanned out;
    auto scratch = make_block_scratch();
    BlockScan scan = scan_block(block.data(), text.size(), continued, out.image.data(), *scratch, scanner);
    out.pieces = scan.pieces;
    out.continued = scan.continued;
    out.found_any = scan.found != 0;
    return out;
}

void expect_same_as_plain(const std::string& text, bool continued, const std::string& what) {
    Scanned plain = plain_scan(text, continued);
    for (BlockScanner scanner : {BlockScanner::Pieces, fastest_block_scanner()}) {
        Scanned scanned = block_scan(text, continued, scanner);
        const char* name = scanner == BlockScanner::Avx2 ? "windows" : "pieces";
        ASSERT_TRUE(scanned.image == plain.image) << name << ", " << what;
        ASSERT_EQ(scanned.pieces, plain.pieces) << name << ", " << what;
        ASSERT_EQ(scanned.continued, plain.continued) << name << ", " << what;
        ASSERT_EQ(scanned.found_any, plain.found_any) << name << ", " << what;
    }
}

// Lines with every kind of end: LF, CR LF, CR CR LF, none at the text's end; zero bytes and lone
// carriage returns inside; lines from empty to well over a piece.
std::string random_block(testing::RandomText& random, std::size_t lines) {
    static const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\n", "\r\r\n", " \r\n", "  \n"};
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        std::size_t longest = random.pick(12) == 0 ? 600 : random.pick(4) == 0 ? 250 : 60;
        std::string line = random.line(longest);
        switch (random.pick(40)) {
            case 0: line.insert(random.pick(line.size() + 1), 1, '\0'); break;
            case 1: line.insert(random.pick(line.size() + 1), 1, '\r'); break;
            default: break;
        }
        text += line;
        text += ends[random.pick(std::size(ends))];
    }
    switch (random.pick(4)) {
        case 0: text += random.line(30); break;          // a last line with no line feed
        case 1: text += random.line(30) + "\r"; break;
        default: break;
    }
    return text;
}

TEST(BlockScan, RandomBlocksGiveWhatThePlainScannerReads) {
    if (fastest_block_scanner() != BlockScanner::Avx2) GTEST_SKIP() << "this CPU scans piece by piece only";
    testing::RandomText random(20261223);
    for (int round = 0; round < 3'000; ++round) {
        // Up to several chunks of the window scan.
        std::string text = random_block(random, round % 50 == 0 ? 600 : 1 + random.pick(60));
        bool continued = random.pick(3) == 0;
        expect_same_as_plain(text, continued, "round " + std::to_string(round));
    }
}

TEST(BlockScan, LinesAroundAPieceAndAChunkGiveWhatThePlainScannerReads) {
    if (fastest_block_scanner() != BlockScanner::Avx2) GTEST_SKIP() << "this CPU scans piece by piece only";
    std::string word = to_cp866("слово ");
    auto line_of = [&](std::size_t size) {
        std::string line;
        while (line.size() < size) line += word;
        line.resize(size);
        return line;
    };
    // Lines of 252 to 256 bytes with their ends, the longest whole piece among them; long lines
    // and line feeds on each side of a chunk's 8,192 bytes.
    for (std::size_t size : {251u, 252u, 253u, 254u, 255u, 256u})
        for (const char* end : {"\n", "\r\n"}) {
            std::string line = line_of(size) + end;
            expect_same_as_plain(line + line + line_of(size - 3) + "\xA8-\r\n" + line, false,
                                 "line of " + std::to_string(size) + " characters");
        }
    for (std::size_t size : {8'189u, 8'190u, 8'191u, 8'192u, 8'193u, 20'000u}) {
        std::string before = line_of(size - 2) + "\r\n";
        expect_same_as_plain(before + to_cp866("кот и пёс\r\n"), false, "first line of " + std::to_string(size));
        std::string lines;
        while (lines.size() + 40 < size) lines += line_of(37) + "\r\n";
        lines += line_of(size - lines.size() - 1) + "\n";
        expect_same_as_plain(lines + to_cp866("при-\r\nшёл домой\r\n"), true, "lines up to " + std::to_string(size));
    }
}

TEST(BlockScan, TheWorkedExamplesAsOneBlock) {
    std::string text = to_cp866(
        "Кот и пёс спят.\r\nВ лесу я был, а он нет.\r\nт.е. см. стр. 5\r\nИван ИВАНОВ и МАРИЯ\r\n"
        "какой-то сказал: да!\r\nкто-то\r\nОн при-\r\nшёл домой\r\nона по-\r\nшла\r\nстол-\r\nом\r\n"
        "слово -\r\nдом\r\n(дом) [дом] дом1 дом\r\n\tи о а,\r\nпри-  \r\n  и\r\nпри-\t\r\nдом\r\n");
    for (bool continued : {false, true}) expect_same_as_plain(text, continued, "worked examples");
    Scanned scanned = block_scan(text, false, fastest_block_scanner());
    EXPECT_EQ(scanned.pieces, 20u);
}

}  // namespace
}  // namespace qlm
