// The builder's scanning cut into jobs that any thread can do: a job is a block of text
// bytes, in one or more segments (each a run of whole pieces of one file), or a stretch of a
// large file that the thread reads and scans a block at a time, and the image of what they
// give. The dictionary is the union of what the lines give (with -E, the
// removal of it), so jobs may be scanned in any order on any thread; joining the images into
// the dictionary is job_join.h's.
#pragma once

#include <atomic>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parallel/worker_pool.h"
#include "reading/block_scan.h"
#include "reading/pieces.h"
#include "core/dictionary.h"
#include "core/text_encoding.h"
#include "core/word_counts.h"
#include "reading/chunked_forms.h"

namespace qlm {

// A job's block holds this many bytes of text at the most, unless the walk is given another
// size (the tests take small ones, to cut small texts into many jobs).
inline constexpr std::size_t kJobCapacity = 512 * 1024;
// A job that streams its own text reads this much of it at a time at the most.
inline constexpr std::size_t kStreamBlock = 32 * 1024;

// Whole pieces of one file, as the line reader would read them, lying in a job's block.
struct Segment {
    std::size_t offset = 0;  // in the job's block
    std::size_t size = 0;
    bool continued = false;  // the piece before the first one broke a word at its end
    std::uint64_t pieces = 0;  // counted by the scan
    bool starts_text = false;  // the first bytes of its file's text
};

// Where a job that reads its own text finds it: raw bytes of a file that begin after a line
// feed (or at the file's start), to be converted into the job's block as one segment.
// A descriptor closed when the last job that reads through it lets it go.
struct OpenFile {
    explicit OpenFile(int fd) : fd(fd) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
};

// What the jobs of one file read as CP866 tell of it as UTF-8, for the hint at its end.
struct Utf8Tally {
    std::atomic<bool> ruled_out{false};
    std::atomic<bool> russian_letter{false};
};

struct RawText {
    std::shared_ptr<const OpenFile> file;
    std::uint64_t offset = 0;
    std::size_t size = 0;
    TextEncoding encoding = TextEncoding::Cp866;
    bool ends_text = false;  // the last bytes of the file: what the converter holds comes out
    std::shared_ptr<Utf8Tally> tally;  // read as CP866: whether the text is UTF-8 after all
};

// A text read ahead, to be copied into the job's block at offset by the thread that scans it.
struct TextToCopy {
    std::string text;
    std::size_t offset = 0;
};

struct ScanJob final : PoolTask {
    // The block's pages are taken only as the walk fills them: a job that streams its own
    // text never does.
    explicit ScanJob(std::size_t capacity, BlockScanner scanner = fastest_block_scanner())
        : capacity(capacity), block(std::make_unique_for_overwrite<char[]>(capacity + kBlockScanSlack)), scanner(scanner) {
        std::memset(block.get() + capacity, 0, kBlockScanSlack);
    }
    void run() override;

    std::size_t capacity;
    std::unique_ptr<char[]> block;  // kBlockScanSlack bytes more, for the scan to read past the text
    BlockScanner scanner;
    std::size_t used = 0;
    std::vector<Segment> segments;
    // What the segments give: emptied by the thread that scans the job first, which takes its
    // pages then, rather than by the walk's thread as it hands the first jobs over.
    std::unique_ptr<Dictionary> found = std::make_unique_for_overwrite<Dictionary>();
    bool found_any = false;  // any combination at all, as a record raises dictionary_changed
    bool found_to_empty = true;  // joined (or new), and emptied by the thread that scans the job next
    std::optional<RawText> raw_text;  // a job that reads and converts its text itself
    std::vector<TextToCopy> texts_to_copy;
    std::unique_ptr<char[]> raw;
    std::size_t raw_capacity = 0;
    bool read_failed = false;
    std::size_t stream_block = kStreamBlock;  // what a job that streams its text reads at a time
    // For a run with a word memory: the forms its segments give between their cuts, and each
    // segment's edges, for the join to count with the segments around them.
    std::unique_ptr<PartedWordCounts> forms;
    std::vector<TextEdges> edges;

    std::size_t room() const { return capacity - used; }
    // A CP866 text of its own, read and scanned a block at a time, never held in the job.
    bool streams_own_text() const { return raw_text && raw_text->encoding == TextEncoding::Cp866; }
    void clear();
    // The texts read ahead copied into the block, by the thread that scans it (or, for an
    // abort in a job not yet handed over, by the walk).
    void place_texts();
};

// Scans every segment of the job into its image, counting each segment's pieces.
void scan_job(ScanJob& job);

// What a thread scans with, made as it starts rather than by its first job: the memory of a
// run then does not depend on which threads the jobs happened to reach.
void prepare_scan_thread();

// The text that a job which streams its own scanned, read again whole (for an abort).
std::string read_streamed_text(const ScanJob& job);

}  // namespace qlm
