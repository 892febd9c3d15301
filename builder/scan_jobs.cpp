// Scanning jobs, joining what they found, and the threads that scan them.
#include "builder/scan_jobs.h"

#include "core/fd_io.h"
#include "reading/line_masks.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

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
    edges.clear();
    done.store(false);
}

namespace {

BlockScratch& thread_scratch() {
    // One a thread: too large for a stack, and costly to make for every job.
    thread_local BlockScratchPtr scratch = make_block_scratch();
    return *scratch;
}

// Here rather than at the join, which the walk's own thread does in order.
void empty_found(ScanJob& job) {
    if (!job.found_to_empty) return;
    std::fill(job.found->image, job.found->image + kDictionarySize, std::uint8_t{0});
    job.found_to_empty = false;
}

// The counts a job was given back from the merger may still hold what they held.
void empty_forms(ScanJob& job) {
    if (job.forms) job.forms->clear();
}

void count_segment_forms(ScanJob& job, const Segment& segment) {
    FormFeed forms(segment.starts_text);
    forms.feed(job.block.get() + segment.offset, segment.size, *job.forms);
    job.edges.push_back(std::move(forms.edges()));
}

void tell_tally(const RawText& text, const Utf8Sniffer& sniffer) {
    if (sniffer.ruled_out())
        text.tally->ruled_out.store(true, std::memory_order_relaxed);
    else if (sniffer.looks_like_russian_utf8())
        text.tally->russian_letter.store(true, std::memory_order_relaxed);
}

// Where a thread reads the texts that its jobs stream.
char* stream_buffer() {
    thread_local std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kStreamBlock + kBlockScanSlack);
    return buffer.get();
}

// A CP866 text read by position a block at a time and scanned as it comes, whole pieces of
// each read at once, the rest of the last carried to the next: a job of any size holds no
// more of its text than the block. A read that fails ends the text there; the piece it broke
// off is not one. Watched for the signs of UTF-8 on the way.
void stream_own_cp866(ScanJob& job) {
    char* const buffer = stream_buffer();
    const RawText& text = *job.raw_text;
    // At least two pieces, so that every read leaves a whole one.
    const std::size_t block = std::clamp(job.stream_block, 2 * kPieceLength, kStreamBlock);
    job.segments.resize(1);
    Segment& segment = job.segments[0];
    segment.offset = 0;
    segment.size = 0;
    segment.pieces = 0;
    std::optional<FormFeed> forms;
    empty_forms(job);
    if (job.forms) forms.emplace(segment.starts_text);
    std::optional<Utf8Sniffer> sniffer;
    if (text.tally && !text.tally->ruled_out.load(std::memory_order_relaxed)) sniffer.emplace();
    bool continued = segment.continued;
    std::uint64_t found = 0;
    std::uint64_t at = text.offset;
    const std::uint64_t end = text.offset + text.size;
    std::size_t carried = 0;
    for (;;) {
        std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block - carried, end - at));
        bool failed = false;
        std::size_t got = pread_fully(text.file->fd, buffer + carried, wanted, at, failed);
        if (sniffer) sniffer->feed(buffer + carried, got);
        at += got;
        std::size_t held = carried + got;
        bool over = got < wanted || at >= end;
        std::size_t whole = over && !failed ? held : whole_pieces_size(buffer, held);
        BlockScan scan = scan_block(buffer, whole, continued, job.found->image, thread_scratch(), job.scanner);
        if (forms) forms->feed(buffer, whole, *job.forms);
        segment.pieces += scan.pieces;
        found += scan.found;
        continued = scan.continued;
        if (over) {
            job.read_failed = failed;
            break;
        }
        carried = held - whole;
        std::memmove(buffer, buffer + whole, carried);
    }
    if (sniffer) {
        if (text.ends_text) sniffer->finish();
        tell_tally(text, *sniffer);
    }
    if (forms) job.edges.push_back(std::move(forms->edges()));
    job.found_any = found != 0;
}

// The job's own text: its raw bytes read by position and converted into the block. A read
// that fails ends the text there.
void read_own_text(ScanJob& job) {
    const RawText& text = *job.raw_text;
    if (job.raw_capacity < text.size) {
        job.raw = std::make_unique<char[]>(text.size);
        job.raw_capacity = text.size;
    }
    std::size_t got = pread_fully(text.file->fd, job.raw.get(), text.size, text.offset, job.read_failed);
    TextConverter converter(text.encoding);
    std::size_t size = converter.convert(job.raw.get(), got, job.block.get());
    if (text.ends_text && !job.read_failed) size += converter.finish(job.block.get() + size);
    job.used = size;
    job.segments.resize(1);
    job.segments[0].offset = 0;
    job.segments[0].size = size;
}

}  // namespace

void ScanJob::place_texts() {
    for (const TextToCopy& text : texts_to_copy) std::memcpy(block.get() + text.offset, text.text.data(), text.text.size());
    texts_to_copy.clear();
}

void ScanJob::run() {
    if (streams_own_text()) {
        empty_found(*this);
        stream_own_cp866(*this);
        return;
    }
    if (raw_text) read_own_text(*this);
    place_texts();
    scan_job(*this);
}

void scan_job(ScanJob& job) {
    empty_found(job);
    empty_forms(job);
    std::uint64_t found = 0;
    for (Segment& segment : job.segments) {
        BlockScan scan = scan_block(job.block.get() + segment.offset, segment.size, segment.continued,
                                    job.found->image, thread_scratch(), job.scanner);
        segment.pieces = scan.pieces;
        found += scan.found;
        if (job.forms) count_segment_forms(job, segment);
    }
    job.found_any = found != 0;
}

void prepare_scan_thread() {
    thread_scratch();
    stream_buffer();
}

std::string read_streamed_text(const ScanJob& job) {
    const RawText& text = *job.raw_text;
    std::string bytes(text.size, '\0');
    bool failed = false;
    bytes.resize(pread_fully(text.file->fd, bytes.data(), bytes.size(), text.offset, failed));
    return bytes;
}

}  // namespace qlm
