// Fuzzes the line reader and the line scanner with any bytes as a text file, lines of any
// length included: every piece the reader gives is the file's bytes with only the line end
// taken off, every line is scanned from a buffer of exactly its length, and the file loop
// of the builder records the same entries as the lines scanned one by one, and so does the
// block scan of the threaded builder, window by window and piece by piece.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reading/block_scan.h"
#include "builder/builder_state.h"
#include "core/dictionary.h"
#include "tests/fuzz/fuzz_support.h"
#include "builder/scan_jobs.h"
#include "builder/line_loop.h"
#include "reading/plain_scan.h"
#include "console/terminal.h"
#include "console/texts.h"

namespace {

using qlm::Dictionary;
using qlm::kDictionarySize;

Dictionary& fresh(std::unique_ptr<Dictionary>& dictionary) {
    if (!dictionary) dictionary = qlm::allocate_dictionary();
    FUZZ_CHECK(dictionary != nullptr);
    std::memset(dictionary->image, 0, kDictionarySize);
    return *dictionary;
}

bool is_empty(const Dictionary& dictionary) {
    static const Dictionary empty{};
    return std::memcmp(dictionary.image, empty.image, kDictionarySize) == 0;
}

// Reads every line as the builder does and checks each piece against the bytes it came from.
std::vector<std::string> read_lines(std::string_view bytes) {
    fuzz::MemoryFile file(bytes);
    // The line buffer the builder has: 254 characters and a zero byte, nothing more.
    std::unique_ptr<char[]> buffer(new char[qlm::kLineBufferSize]);
    std::vector<std::string> lines;
    std::size_t consumed = 0;
    while (qlm::read_text_line(file.get(), buffer.get())) {
        long position = std::ftell(file.get());
        FUZZ_CHECK(position >= 0);
        std::size_t end = static_cast<std::size_t>(position);
        FUZZ_CHECK(end > consumed);
        std::string_view piece = bytes.substr(consumed, end - consumed);
        // A piece ends at a line feed, at 254 characters, or at the end of the file.
        FUZZ_CHECK(piece.size() <= qlm::kPieceLength);
        FUZZ_CHECK(piece.back() == '\n' || piece.size() == qlm::kPieceLength || end == bytes.size());
        FUZZ_CHECK(piece.find('\n') == piece.size() - 1 || piece.find('\n') == std::string_view::npos);

        std::size_t kept = piece.size();
        while (kept > 0 && (piece[kept - 1] == '\n' || piece[kept - 1] == '\r')) --kept;
        FUZZ_CHECK(std::memcmp(buffer.get(), piece.data(), kept) == 0);
        FUZZ_CHECK(buffer[kept] == '\0');
        consumed = end;
        // A zero byte inside the piece ends the line for the scanner.
        lines.emplace_back(buffer.get());
    }
    FUZZ_CHECK(consumed == bytes.size());
    return lines;
}

void scan_all(qlm::RecordState& state, const std::vector<std::string>& lines) {
    fuzz::ExactBuffer previous = fuzz::ExactBuffer::terminated("");
    for (const std::string& line : lines) {
        fuzz::ExactBuffer current = fuzz::ExactBuffer::terminated(line);
        qlm::scan_line(state, current.data(), previous.data());
        previous = std::move(current);
    }
}

std::size_t count_of(std::string_view text, std::string_view piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// The builder's own loop over the file, with a declined abort question on the way when asked.
void scan_as_builder(std::string_view bytes, Dictionary& dictionary, std::size_t line_count,
                     bool press_escape) {
    qlm::MemoryTerminal& terminal = fuzz::quiet_console();
    if (press_escape) {
        terminal.typed_keys.push_back(qlm::kEscapeKey);
        terminal.input_keys.push_back('N');
    }
    fuzz::MemoryFile file(bytes);
    qlm::BuilderRun run;
    run.dictionary = &dictionary;
    std::unique_ptr<char[]> current(new char[qlm::kLineBufferSize]);
    std::unique_ptr<char[]> previous(new char[qlm::kLineBufferSize]);
    run.current_line = current.get();
    run.previous_line = previous.get();
    run.text_file = file.get();
    if (!qlm::read_text_line(run.text_file, run.current_line)) {
        FUZZ_CHECK(line_count == 0);
        return;
    }
    run.previous_line[0] = '\0';
    run.line_number = 1;
    qlm::scan_file_lines(run);
    terminal.input_keys.clear();

    FUZZ_CHECK(run.line_number - 1 == static_cast<long long>(line_count));
    std::string total = std::string(qlm::texts::kLineTotal.view()) + std::to_string(line_count) + "\n";
    FUZZ_CHECK(terminal.output.size() >= total.size());
    FUZZ_CHECK(terminal.output.compare(terminal.output.size() - total.size(), total.size(), total) == 0);
    FUZZ_CHECK(count_of(terminal.output, qlm::texts::kLineCounter.view()) == line_count);
}

// The bytes as one block for each block scanner: the same entries, the same pieces.
void scan_as_blocks(std::string_view bytes, const Dictionary& expected, std::size_t line_count) {
    static std::unique_ptr<Dictionary> scanned;
    static qlm::BlockScratchPtr scratch = qlm::make_block_scratch();
    std::string block(bytes);
    block.append(qlm::kBlockScanSlack, '\xE0');
    for (qlm::BlockScanner scanner : {qlm::BlockScanner::Pieces, qlm::fastest_block_scanner()}) {
        Dictionary& image = fresh(scanned);
        qlm::BlockScan scan = qlm::scan_block(block.data(), bytes.size(), false, image.image, *scratch, scanner);
        FUZZ_CHECK(scan.pieces == line_count);
        FUZZ_CHECK((scan.found != 0) == !is_empty(image));
        FUZZ_CHECK(std::memcmp(image.image, expected.image, kDictionarySize) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<Dictionary> one_by_one, by_builder;
    fuzz::quiet_console();
    std::string_view bytes = fuzz::as_text(data, size);

    std::vector<std::string> lines = read_lines(bytes);

    qlm::RecordState state{&fresh(one_by_one)};
    scan_all(state, lines);
    // Every record that passes sets a bit, so the flag and the image agree.
    FUZZ_CHECK(state.dictionary_changed == !is_empty(*one_by_one));

    scan_as_builder(bytes, fresh(by_builder), lines.size(), size > 0 && data[0] % 2 == 1);
    FUZZ_CHECK(std::memcmp(one_by_one->image, by_builder->image, kDictionarySize) == 0);
    scan_as_blocks(bytes, *one_by_one, lines.size());

    // Excluding the same text passes the same tests and clears every entry it set.
    qlm::RecordState exclude{one_by_one.get(), true};
    scan_all(exclude, lines);
    FUZZ_CHECK(is_empty(*one_by_one));
    FUZZ_CHECK(exclude.dictionary_changed == state.dictionary_changed);
    return 0;
}
