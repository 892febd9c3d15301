// A large text cut into stretches that threads read, convert and scan apart: where the cuts
// fall (after a line feed, so that each stretch begins a line and a converter of its own
// starts clean), what the measuring of a converted one finds, and the screening's view of a
// measured text. Reading a stretch is the TextReader's (text_reader.h); which stretch goes to
// which job is the walk's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builder/screening.h"
#include "builder/text_reader.h"
#include "core/text_encoding.h"
#include "parallel/worker_pool.h"

namespace qlm {

// One stretch of a converted text: raw bytes that begin at the file's start or after a line
// feed, what they become, and whether the last piece of that breaks a word at its end.
struct TextStretch {
    std::uint64_t raw_offset = 0;
    std::uint64_t raw_size = 0;
    std::uint64_t converted_size = 0;
    bool breaks_word = false;
    std::uint64_t raw_read = 0;  // by the measuring: for the last stretch, its size
};

// How the last stretches of a text fall. Together: in as many steps as they rose, so that the
// last ones end together, as the scan alone would have it. InTurn: in kInTurnFallSteps times
// as many, each that much lower, so that the stretches left at the end are short ones and the
// counters of all the text before them are written while they are scanned (for output that a
// thread writes beside the scan).
enum class StretchFall { Together, InTurn };
inline constexpr std::size_t kInTurnFallSteps = 4;

// Where a large file is cut for converting its stretches apart: at its start, and after the
// first line feed at or after each of stretch_targets. The last stretch runs to the end of
// the file, whatever its size then.
std::vector<TextStretch> plan_stretches(int fd, std::uint64_t raw_size, std::uint64_t stretch, std::size_t threads,
                                        StretchFall fall = StretchFall::Together);

// Where the stretches of raw_size bytes should end, before each is carried on to a line end.
// For threads > 1 the first stretches rise to stretch, in steps of stretch / threads, so that
// the threads that start together end one after another (the first stretch, and its lines'
// counters, are ready early and the rest follow in order), and the last fall from it as fall
// says. Otherwise every stretch is stretch long.
std::vector<std::uint64_t> stretch_targets(std::uint64_t raw_size, std::uint64_t stretch, std::size_t threads,
                                           StretchFall fall = StretchFall::Together);

// For a stretch of a text read as CP866 (which ends after a line feed): whether its last piece
// breaks a word at its end, read back from its end.
bool raw_stretch_breaks_word(int fd, const TextStretch& stretch);

// Converts one stretch and keeps what the walk needs of it: its converted size, whether it
// ends in a broken word, and (for the first) its first bytes.
struct MeasureTask final : PoolTask {
    void run() override;

    int fd = -1;
    TextEncoding encoding = TextEncoding::Cp866;
    TextStretch stretch;
    bool ends_text = false;
    std::size_t head_wanted = 0;
    std::string head;
    bool failed = false;
};

// The screening's view of a measured text: its first bytes in memory, the rest converted
// again stretch by stretch where the walk reaches it.
class StretchedScreeningBytes final : public ScreeningBytes {
public:
    StretchedScreeningBytes(int fd, TextEncoding encoding, const std::vector<TextStretch>& stretches,
                            const std::string& head);

    int next_byte() override;
    bool skip_ahead(std::uint64_t step) override;
    bool within(std::uint64_t p) override { return p < size_; }

private:
    bool reach(std::uint64_t q);

    int fd_;
    TextEncoding encoding_;
    const std::vector<TextStretch>& stretches_;
    std::vector<std::uint64_t> starts_;  // of each stretch in the converted text
    const std::string& head_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::optional<TextReader> reader_;
    std::size_t stretch_ = 0;  // that the reader is in
    std::string window_;
    std::uint64_t window_start_ = 0;
};

}  // namespace qlm
