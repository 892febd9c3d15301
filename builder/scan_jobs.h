// The builder's scanning cut into jobs that any thread can do: a job is a block of text
// bytes, in one or more segments (each a run of whole pieces of one file), or a stretch of a
// large file that the thread reads and scans a block at a time, and the image of what they
// give. The dictionary is the union of what the lines give (with -E, the
// removal of it), so jobs may be scanned in any order on any thread; the images are joined in
// the order of the text, which keeps an abort exact.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "block_scan.h"
#include "combinations.h"
#include "dictionary.h"
#include "text_encoding.h"

namespace qlm {

// A job's block holds this many bytes of text at the most, unless the walk is given another
// size (the tests take small ones, to cut small texts into many jobs).
inline constexpr std::size_t kJobCapacity = 512 * 1024;
inline constexpr std::size_t kPieceSize = 254;
// A job that streams its own text reads this much of it at a time at the most.
inline constexpr std::size_t kStreamBlock = 32 * 1024;

// Whole pieces of one file, as the line reader would read them, lying in a job's block.
struct Segment {
    std::size_t offset = 0;  // in the job's block
    std::size_t size = 0;
    bool continued = false;  // the piece before the first one broke a word at its end
    std::uint64_t pieces = 0;  // counted by the scan
};

// Work that a thread of the pool can do; done is set when it is over.
struct PoolTask {
    virtual ~PoolTask() = default;
    virtual void run() = 0;
    std::atomic<bool> done{false};  // set under the pool's lock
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
    std::unique_ptr<Dictionary> found = allocate_dictionary();  // what the segments give
    bool found_any = false;  // any combination at all, as a record raises dictionary_changed
    bool found_to_empty = false;  // joined, and emptied by the thread that scans the job next
    std::optional<RawText> raw_text;  // a job that reads and converts its text itself
    std::vector<TextToCopy> texts_to_copy;
    std::unique_ptr<char[]> raw;
    std::size_t raw_capacity = 0;
    bool read_failed = false;
    std::size_t stream_block = kStreamBlock;  // what a job that streams its text reads at a time

    std::size_t room() const { return capacity - used; }
    // A CP866 text of its own, read and scanned a block at a time, never held in the job.
    bool streams_own_text() const { return raw_text && raw_text->encoding == TextEncoding::Cp866; }
    void clear();
};

// Calls visit(line, length, continued) for each piece of the segment's bytes, with the line
// that piece stands for; gives whether the last piece breaks a word at its end. Stops after
// limit pieces. Pieces end after a line feed or after 254 bytes, as the line reader cuts them.
// Where the piece at p ends (after its line feed, or after most bytes) and where its first
// zero byte stands (most when none does before its end), in one look at each byte.
struct PieceBounds {
    std::size_t size;
    std::size_t first_zero;
};

inline PieceBounds piece_bounds(const char* p, std::size_t most) {
    std::size_t i = 0;
    std::size_t zero = most;
#if defined(__SSE2__)
    const __m128i line_feeds = _mm_set1_epi8('\n');
    const __m128i zeros = _mm_setzero_si128();
    for (; i + 16 <= most; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned feed = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feeds)));
        unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zeros)));
        if (nul != 0 && zero == most) zero = i + static_cast<std::size_t>(__builtin_ctz(nul));
        if (feed != 0) {
            std::size_t size = i + static_cast<std::size_t>(__builtin_ctz(feed)) + 1;
            return {size, zero < size ? zero : size};
        }
    }
#endif
    for (; i < most; ++i) {
        if (p[i] == '\0' && zero == most) zero = i;
        if (p[i] == '\n') return {i + 1, zero < i + 1 ? zero : i + 1};
    }
    return {most, zero};
}

template <typename Visit>
bool for_each_piece(const char* data, std::size_t size, bool continued, std::uint64_t limit, Visit&& visit) {
    const char* p = data;
    const char* end = data + size;
    for (std::uint64_t piece = 0; p < end && piece < limit; ++piece) {
        std::size_t rest = static_cast<std::size_t>(end - p);
        PieceBounds bounds = piece_bounds(p, rest < kPieceSize ? rest : kPieceSize);
        std::size_t piece_size = bounds.size;
        // The line end taken off; a zero byte before it ends the line there.
        std::size_t length = piece_size;
        while (length > 0 && (p[length - 1] == '\n' || p[length - 1] == '\r')) --length;
        if (bounds.first_zero < length) length = bounds.first_zero;
        visit(p, length, continued);
        continued = line_breaks_word(p, length);
        p += piece_size;
    }
    return continued;
}


// Scans every segment of the job into its image, counting each segment's pieces.
void scan_job(ScanJob& job);

// The text that a job which streams its own scanned, read again whole (for an abort).
std::string read_streamed_text(const ScanJob& job);

// Records the first pieces of a segment straight into a dictionary, setting or clearing.
// Gives whether any combination was found.
bool record_pieces(RecordState& state, const char* data, const Segment& segment, std::uint64_t pieces);

// Joins what a job found into the dictionary (set, or cleared in exclude mode) and readies
// the job for its next use; its image is emptied by the scan that uses it next.
void join_found(RecordState& state, ScanJob& job);

// Threads that scan jobs as they are handed over. With no threads, a job is scanned at once
// by the thread that hands it over.
class ScanPool {
public:
    explicit ScanPool(std::size_t threads);
    ~ScanPool();
    ScanPool(const ScanPool&) = delete;
    ScanPool& operator=(const ScanPool&) = delete;

    void hand_over(PoolTask& task);
    void wait_for(PoolTask& task);
    // Lets every thread finish its job in hand and end; jobs not yet begun stay undone.
    void stop();
    std::size_t threads() const { return threads_.size(); }

private:
    void work();

    std::mutex lock_;
    std::condition_variable job_waiting_;
    std::condition_variable job_done_;
    std::deque<PoolTask*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// How many threads scan: the CPUs that the process may run on, capped by QLM_THREADS; one
// CPU means none beside the main thread.
std::size_t scan_thread_count();

}  // namespace qlm
