// The walk over the found files on every core, in the order of the search: taking each
// file from the read-ahead and cutting its text into jobs. The dialogue about a file is in
// walk_dialogue.cpp, large texts in walk_stretches.cpp, the writing in order in
// walk_steps.cpp.
#include "builder/text_walk.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "builder/found_files.h"
#include "console/console.h"
#include "console/files.h"
#include "console/texts.h"
#include "core/fd_io.h"

namespace qlm {

namespace {

// From this many threads on, one of them is worth less than the writing of the output
// beside them (measured: the writing is a fifteenth of the work or so; on four CPUs giving
// a thread up costs, on eight it gains).
constexpr std::size_t kThreadsToSpareOne = 8;

// The threads that scan: with the output written beside, one fewer on many CPUs, so that
// the writer has a CPU of its own rather than taking turns with the scans.
std::size_t scanning_threads(std::size_t threads, OrderedTerminal& terminal) {
    return threads >= kThreadsToSpareOne && terminal.real().can_write_beside() ? threads - 1 : threads;
}

}  // namespace

TextWalk::TextWalk(BuilderRun& run, OrderedTerminal& terminal, std::size_t threads, std::size_t job_capacity,
                   BlockScanner scanner)
    : run_(run),
      terminal_(terminal),
      threads_(scanning_threads(threads, terminal)),
      pool_(threads_, prepare_scan_thread),
      jobs_in_flight_limit_(threads_ == 0 ? 1 : threads_ + 2),
      job_capacity_(job_capacity < 2 * kPieceLength ? 2 * kPieceLength : job_capacity),
      scanner_(scanner),
      room_for_a_file_(job_capacity_ / 2 < kRoomForAFile ? job_capacity_ / 2 : kRoomForAFile),
      read_ahead_(pool_, threads_ == 0 ? 0 : 2 * threads_, run.text_encoding),
      thinned_(terminal.is_screen()),
      counter_head_(terminal.console_form(texts::kLineCounter)),
      counters_(counter_head_) {
    terminal_.hold_for(this);
    terminal_.put_off_flushes(true);
    // Off a screen the line counters are most of the output: written beside the scan, when
    // there are threads to scan beside the walk (on one CPU the writing would only take turns
    // with it).
    if (threads_ > 0) terminal_.set_output_beside(true);
    counters_made_beside_ = !thinned_ && terminal_.real().takes_made_output();
}

TextWalk::~TextWalk() {
    terminal_.hold_for(nullptr);
    terminal_.put_off_flushes(false);
    pool_.stop();
    terminal_.set_output_beside(false);
}

void TextWalk::stop() { pool_.stop(); }

void TextWalk::treat_found_file() {
    write_ready(Wait::No);
    FilePrefetch prefetch = read_ahead_.take(run_.search.names(), run_.search.given() - 1, directory_part(run_.text_path));
    if (!prefetch.opened) {
        drain();
        fail_with_name(texts::kFileReadError, run_.text_path);
    }
    write_text(texts::kFileHead);
    write_name(run_.text_path);
    write_text(" ");
    run_.text_file_size = prefetch.size;
    if (prefetch.whole) {
        if (accept_whole_text(prefetch)) feed_whole_text(prefetch);
        if (!converted() && run_.text_file_size >= kShortestText && prefetch.looks_like_utf8) write_utf8_hint(run_.text_path);
        return;
    }
    fd_ = open_regular_file(run_.text_path, run_.text_file_size);
    if (fd_ < 0) {
        drain();
        fail_with_name(texts::kFileReadError, run_.text_path);
    }
    if (converted()) reader_.emplace(fd_, run_.text_encoding);
    sniffer_.reset();
    // A large text is read (and converted) on every core, stretch by stretch.
    if (run_.text_file_size > job_capacity_) {
        if (converted() ? accept_measured_text() : accept_large_text()) feed_measured_lines();
    } else if (accept_text_file()) {
        feed_lines();
    }
    stretches_.clear();
    // A large text read as CP866 is watched for UTF-8 by the threads that read it.
    if (!converted() && run_.text_file_size >= kShortestText && run_.text_file_size <= job_capacity_) hint_at_utf8();
    reader_.reset();
    ::close(fd_);
    fd_ = -1;
}

void TextWalk::feed_whole_text(FilePrefetch& file) {
    fill_job_with_room();
    begin_file();
    if (!file.read_failed && file.text.size() <= filling_->room()) {
        // The text is one segment as it stands; the thread that scans the job copies it, which
        // costs the walk's own thread nothing.
        std::size_t size = file.text.size();
        filling_->texts_to_copy.push_back({std::move(file.text), filling_->used});
        filling_->used += size;
        at_end_ = true;
        // Counted ahead: a question need not wait for the scan to write its lines.
        counted_pieces_ = file.pieces;
        feed_lines();
        counted_pieces_ = kUncountedPieces;
        return;
    }
    memory_ = &file.text;
    memory_at_ = 0;
    memory_failed_ = file.read_failed;
    read_into_job();
    feed_lines();
    memory_ = nullptr;
}

void TextWalk::begin_file() {
    segment_start_ = filling_->used;
    file_read_ = 0;
    continued_ = false;
    at_end_ = false;
    read_failed_ = false;
    file_started_ = false;
}

std::size_t TextWalk::read_into_job() {
    if (memory_ != nullptr) {
        std::size_t got = std::min(filling_->room(), memory_->size() - memory_at_);
        std::memcpy(filling_->block.get() + filling_->used, memory_->data() + memory_at_, got);
        filling_->used += got;
        memory_at_ += got;
        if (memory_at_ == memory_->size()) {
            at_end_ = true;
            read_failed_ = memory_failed_;
        }
        return got;
    }
    if (reader_) {
        std::size_t got = reader_->read(filling_->block.get() + filling_->used, filling_->room());
        if (!converted() && !sniffer_.ruled_out()) sniffer_.feed(filling_->block.get() + filling_->used, got);
        filling_->used += got;
        if (filling_->room() > 0) {
            at_end_ = true;
            read_failed_ = reader_->failed();
        }
        return got;
    }
    std::size_t got = 0;
    std::size_t from = filling_->used;
    while (!at_end_ && filling_->room() > 0) {
        std::size_t wanted = filling_->room();
        ssize_t n = read_some(fd_, filling_->block.get() + filling_->used, wanted);
        if (n <= 0) {
            at_end_ = true;
            read_failed_ = n < 0;
            break;
        }
        filling_->used += static_cast<std::size_t>(n);
        got += static_cast<std::size_t>(n);
        file_read_ += static_cast<std::uint64_t>(n);
        // A short read that reaches the size the file had when it was opened is its end;
        // a file that grows meanwhile is read as far as it was.
        if (static_cast<std::size_t>(n) < wanted && file_read_ >= run_.text_file_size) at_end_ = true;
    }
    if (!sniffer_.ruled_out()) sniffer_.feed(filling_->block.get() + from, got);
    return got;
}

void TextWalk::feed_lines() {
    feed_stream();
    if (file_started_) add_step(Step::FileEnd);
}

// What the filling job holds of the file and all that is still to read, cut into jobs.
void TextWalk::feed_stream() {
    while (!at_end_) {
        cut_and_carry();
        read_into_job();
    }
    std::size_t end = filling_->used;
    // A read error ends the file's lines; the piece it broke off is not one.
    if (read_failed_)
        end = segment_start_ + whole_pieces_size(filling_->block.get() + segment_start_, end - segment_start_);
    add_segment(end, continued_);
}

// The job is full: its whole pieces go to the scan, the rest begins the next job.
void TextWalk::cut_and_carry() {
    const char* data = filling_->block.get() + segment_start_;
    std::size_t size = filling_->used - segment_start_;
    PieceCut cut = cut_whole_pieces(data, size, continued_);
    char carry[kPieceLength];
    std::size_t carried = size - cut.size;
    std::memcpy(carry, data + cut.size, carried);
    add_segment(segment_start_ + cut.size, cut.breaks_word);
    hand_over_job();
    filling_ = &free_job();
    std::memcpy(filling_->block.get(), carry, carried);
    filling_->used = carried;
    segment_start_ = 0;
}

void TextWalk::add_segment(std::size_t end, bool continued_after) {
    if (end > segment_start_) {
        const bool starts_text = !file_started_;
        if (starts_text) add_step(Step::FileStart);
        file_started_ = true;
        filling_->segments.push_back({segment_start_, end - segment_start_, continued_, 0, starts_text});
        add_step(Step::Lines, filling_, filling_->segments.size() - 1).pieces = counted_pieces_;
    }
    segment_start_ = end;
    continued_ = continued_after;
}

// The job being filled, or a fresh one when it has too little room left for a file's start.
void TextWalk::fill_job_with_room() {
    if (filling_ != nullptr && filling_->room() < room_for_a_file_) hand_over_job();
    if (filling_ == nullptr) filling_ = &free_job();
}

void TextWalk::hand_over_job() {
    ScanJob* job = filling_;
    filling_ = nullptr;
    if (job->segments.empty()) {
        job->clear();
        free_jobs_.push_back(job);
        --jobs_out_;
        return;
    }
    pool_.hand_over(*job);
    add_step(Step::Join, job);
}

ScanJob& TextWalk::free_job() {
    while (free_jobs_.empty() && jobs_out_ >= jobs_in_flight_limit_) {
        if (deferred_joins_.empty())
            write_ready(Wait::ForOneJoin);
        else
            join_deferred(Wait::ForOneJoin);
    }
    ++jobs_out_;
    if (!free_jobs_.empty()) {
        ScanJob* job = free_jobs_.back();
        free_jobs_.pop_back();
        return *job;
    }
    jobs_.push_back(std::make_unique<ScanJob>(job_capacity_, scanner_));
    if (run_.memory) jobs_.back()->forms = std::make_unique<PartedWordCounts>();
    return *jobs_.back();
}

void TextWalk::finish() {
    drain();
    // The last text has ended.
    if (run_.memory) run_.memory->join.finish(run_.memory->counts);
}

void TextWalk::drain() {
    if (filling_ != nullptr) hand_over_job();
    write_ready(Wait::All);
    terminal_.real().flush();
}

}  // namespace qlm
