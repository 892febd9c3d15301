// A found text as the builder reads it when the texts are in another encoding: the file's
// bytes converted to CP866 block by block, by position (pread), so that two readers of one
// file do not disturb each other; and the screening's view of that converted text, whose
// size is found only as far as the screening asks. A large text cut into stretches that are
// converted apart is text_stretches.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "builder/screening.h"
#include "core/text_encoding.h"

namespace qlm {

// How much of a converted text the screening's views hold at a time.
inline constexpr std::size_t kConvertedWindow = 64 * 1024;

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

}  // namespace qlm
