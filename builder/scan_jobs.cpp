// Scanning jobs, joining what they found, and the threads that scan them.
#include "scan_jobs.h"

#include "line_masks.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <algorithm>
#include <limits>

namespace qlm {

OpenFile::~OpenFile() {
    if (fd >= 0) ::close(fd);
}

void ScanJob::clear() {
    used = 0;
    segments.clear();
    found_any = false;
    raw_text.reset();
    texts_to_copy.clear();
    read_failed = false;
    done.store(false);
}

namespace {

// Bytes by position into buffer; fewer when the file ends or a read fails (failed then).
std::size_t read_at(int fd, std::uint64_t offset, char* buffer, std::size_t size, bool& failed) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// A CP866 text straight into the block, watched for the signs of UTF-8.
void read_own_cp866(ScanJob& job) {
    const RawText& text = *job.raw_text;
    std::size_t got = read_at(text.file->fd, text.offset, job.block.get(), text.size, job.read_failed);
    job.used = got;
    job.segments.resize(1);
    job.segments[0].offset = 0;
    job.segments[0].size = got;
    if (text.tally && !text.tally->ruled_out.load(std::memory_order_relaxed)) {
        Utf8Sniffer sniffer;
        sniffer.feed(job.block.get(), got);
        if (text.ends_text) sniffer.finish();
        if (sniffer.ruled_out())
            text.tally->ruled_out.store(true, std::memory_order_relaxed);
        else if (sniffer.looks_like_russian_utf8())
            text.tally->russian_letter.store(true, std::memory_order_relaxed);
    }
}

// The job's own text: its raw bytes read by position and converted into the block. A read
// that fails ends the text there.
void read_own_text(ScanJob& job) {
    const RawText& text = *job.raw_text;
    if (text.encoding == TextEncoding::Cp866) {
        read_own_cp866(job);
        return;
    }
    if (job.raw_capacity < text.size) {
        job.raw = std::make_unique<char[]>(text.size);
        job.raw_capacity = text.size;
    }
    std::size_t got = read_at(text.file->fd, text.offset, job.raw.get(), text.size, job.read_failed);
    TextConverter converter(text.encoding);
    std::size_t size = converter.convert(job.raw.get(), got, job.block.get());
    if (text.ends_text && !job.read_failed) size += converter.finish(job.block.get() + size);
    job.used = size;
    job.segments.resize(1);
    job.segments[0].offset = 0;
    job.segments[0].size = size;
}

}  // namespace

void ScanJob::run() {
    if (raw_text) read_own_text(*this);
    for (const TextToCopy& text : texts_to_copy) std::memcpy(block.get() + text.offset, text.text.data(), text.text.size());
    texts_to_copy.clear();
    scan_job(*this);
}

namespace {

inline void set_bit(std::uint8_t* image, std::uint32_t bit) {
    image[bit >> 3] = static_cast<std::uint8_t>(image[bit >> 3] | (1u << (bit & 7)));
}
inline void clear_bit(std::uint8_t* image, std::uint32_t bit) {
    image[bit >> 3] = static_cast<std::uint8_t>(image[bit >> 3] & ~(1u << (bit & 7)));
}

}  // namespace

void scan_job(ScanJob& job) {
    // One scratch a thread: it is too large for a stack and costly to make for every job.
    thread_local BlockScratchPtr scratch = make_block_scratch();
    if (job.found_to_empty) {
        // Here rather than at the join, which the walk's own thread does in order.
        std::fill(job.found->image, job.found->image + kDictionarySize, std::uint8_t{0});
        job.found_to_empty = false;
    }
    std::uint64_t found = 0;
    for (Segment& segment : job.segments) {
        BlockScan scan = scan_block(job.block.get() + segment.offset, segment.size, segment.continued,
                                    job.found->image, *scratch, job.scanner);
        segment.pieces = scan.pieces;
        found += scan.found;
    }
    job.found_any = found != 0;
}

bool record_pieces(RecordState& state, const char* data, const Segment& segment, std::uint64_t pieces) {
    std::uint8_t* image = state.dictionary->image;
    bool found_any = false;
    for_each_piece(data + segment.offset, segment.size, segment.continued, pieces,
                   [&](const char* line, std::size_t length, bool continued) {
                       for_each_combination(line, length, continued, [&](std::size_t, std::uint32_t bit) {
                           if (state.exclude_mode)
                               clear_bit(image, bit);
                           else
                               set_bit(image, bit);
                           found_any = true;
                       });
                   });
    if (found_any) state.dictionary_changed = true;
    return found_any;
}

void join_found(RecordState& state, ScanJob& job) {
    if (job.found_any) {
        // Word by word; the image's size is a whole number of 4-byte sets.
        static_assert(kDictionarySize % 4 == 0);
        auto* into = state.dictionary->image;
        auto* found = job.found->image;
        if (state.exclude_mode) {
            for (std::size_t i = 0; i < kDictionarySize; ++i) into[i] = static_cast<std::uint8_t>(into[i] & ~found[i]);
        } else {
            for (std::size_t i = 0; i < kDictionarySize; ++i) into[i] = static_cast<std::uint8_t>(into[i] | found[i]);
        }
        job.found_to_empty = true;
        state.dictionary_changed = true;
    }
    job.clear();
}

ScanPool::ScanPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

ScanPool::~ScanPool() { stop(); }

void ScanPool::hand_over(PoolTask& task) {
    if (threads_.empty()) {
        task.run();
        task.done.store(true);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        task.done.store(false);
        queue_.push_back(&task);
    }
    job_waiting_.notify_one();
}

void ScanPool::wait_for(PoolTask& task) {
    if (threads_.empty()) return;
    std::unique_lock<std::mutex> guard(lock_);
    job_done_.wait(guard, [&] { return task.done.load(); });
}

void ScanPool::stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) return;
        stopping_ = true;
        queue_.clear();
    }
    job_waiting_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void ScanPool::work() {
    for (;;) {
        PoolTask* task = nullptr;
        {
            std::unique_lock<std::mutex> guard(lock_);
            job_waiting_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            task = queue_.front();
            queue_.pop_front();
        }
        task->run();
        {
            std::lock_guard<std::mutex> guard(lock_);
            task->done.store(true, std::memory_order_release);
        }
        job_done_.notify_all();
    }
}

std::size_t scan_thread_count() {
    std::size_t cpus = 1;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<std::size_t>(CPU_COUNT(&set));
    if (const char* cap = std::getenv("QLM_THREADS")) {
        char* end = nullptr;
        unsigned long value = std::strtoul(cap, &end, 10);
        if (end != cap && *end == '\0' && value >= 1 && value < cpus) cpus = value;
    }
    return cpus <= 1 ? 0 : cpus;
}

}  // namespace qlm
