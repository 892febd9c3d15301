// A found text as the builder reads it when the texts are in another encoding: the file's
// bytes converted to CP866 block by block, by position (pread), so that two readers of one
// file do not disturb each other; and the screening's view of that converted text, whose
// size is found only as far as the screening asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builder/scan_jobs.h"

#include "builder/screening.h"
#include "core/text_encoding.h"

namespace qlm {

class TextReader {
public:
    // From offset, which is the file's start or follows a line feed, up to limit bytes; at
    // the end the converter lets out what it holds only when those are the text's last bytes.
    TextReader(int fd, TextEncoding encoding, std::uint64_t offset = 0,
               std::uint64_t limit = ~std::uint64_t{0}, bool ends_text = true);

    // Up to room bytes of the converted text into out; 0 at its end. A read error ends the
    // text there (failed() then says so).
    std::size_t read(char* out, std::size_t room);
    bool failed() const { return failed_; }
    // Raw bytes read so far.
    std::uint64_t raw_read() const { return offset_ - start_; }
    // From the start of the file again.
    void rewind();

private:
    bool refill();

    int fd_;
    TextConverter converter_;
    std::uint64_t start_;
    std::uint64_t limit_;
    bool ends_text_;
    std::uint64_t offset_;  // of the next raw byte to read
    std::unique_ptr<char[]> raw_;
    std::unique_ptr<char[]> converted_;
    std::size_t converted_size_ = 0;
    std::size_t given_ = 0;
    bool finished_ = false;
    bool failed_ = false;
};

// The converted text for the screening walk: a window of it that moves forward only, as
// the walk's positions do.
class ConvertedScreeningBytes final : public ScreeningBytes {
public:
    ConvertedScreeningBytes(int fd, TextEncoding encoding) : reader_(fd, encoding) {}

    int next_byte() override;
    bool skip_ahead(std::uint64_t step) override;
    bool within(std::uint64_t p) override;

private:
    // Converts on until the window holds position q; false when the text ends before it.
    bool reach(std::uint64_t q);

    TextReader reader_;
    std::string window_;
    std::uint64_t window_start_ = 0;
    std::uint64_t position_ = 0;
    bool ended_ = false;
};

// One stretch of a converted text: raw bytes that begin at the file's start or after a line
// feed, what they become, and whether the last piece of that breaks a word at its end.
struct TextChunk {
    std::uint64_t raw_offset = 0;
    std::uint64_t raw_size = 0;
    std::uint64_t converted_size = 0;
    bool breaks_word = false;
    std::uint64_t raw_read = 0;  // by the measuring: for the last chunk, its size
};

// Where a large file is cut for converting its stretches apart: at its start, and after the
// first line feed at or after each multiple of stretch. The last chunk runs to the end of the
// file, whatever its size then.
std::vector<TextChunk> plan_chunks(int fd, std::uint64_t raw_size, std::uint64_t stretch);

// For a chunk of a text read as CP866 (which ends after a line feed): whether its last piece
// breaks a word at its end, read back from its end.
bool raw_chunk_breaks_word(int fd, const TextChunk& chunk);

// Converts one stretch and keeps what the walk needs of it: its converted size, whether it
// ends in a broken word, and (for the first) its first bytes.
struct MeasureTask final : PoolTask {
    void run() override;

    int fd = -1;
    TextEncoding encoding = TextEncoding::Cp866;
    TextChunk chunk;
    bool ends_text = false;
    std::size_t head_wanted = 0;
    std::string head;
    bool failed = false;
};

// The screening's view of a measured text: its first bytes in memory, the rest converted
// again stretch by stretch where the walk reaches it.
class ChunkedScreeningBytes final : public ScreeningBytes {
public:
    ChunkedScreeningBytes(int fd, TextEncoding encoding, const std::vector<TextChunk>& chunks,
                          const std::string& head);

    int next_byte() override;
    bool skip_ahead(std::uint64_t step) override;
    bool within(std::uint64_t p) override { return p < size_; }

private:
    bool reach(std::uint64_t q);

    int fd_;
    TextEncoding encoding_;
    const std::vector<TextChunk>& chunks_;
    std::vector<std::uint64_t> starts_;  // of each chunk in the converted text
    const std::string& head_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::optional<TextReader> reader_;
    std::size_t chunk_ = 0;  // that the reader is in
    std::string window_;
    std::uint64_t window_start_ = 0;
};

}  // namespace qlm
