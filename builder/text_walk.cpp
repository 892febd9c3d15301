// The walk over the found files on every core, in the order of the search.
#include "builder/text_walk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "console/console.h"
#include "console/files.h"
#include "builder/screening.h"
#include "builder/text_reader.h"
#include "console/texts.h"

namespace qlm {

void OrderedTerminal::write_text(std::string_view cp866) {
    if (auto* writes = held())
        writes->push_back({HeldWrite::Text, Control::HideCursor, std::string(cp866)});
    else
        real_.write_text(cp866);
}

void OrderedTerminal::write_name(std::string_view bytes) {
    if (auto* writes = held())
        writes->push_back({HeldWrite::Name, Control::HideCursor, std::string(bytes)});
    else
        real_.write_name(bytes);
}

void OrderedTerminal::write_control(Control control) {
    if (auto* writes = held())
        writes->push_back({HeldWrite::ControlSequence, control, {}});
    else
        real_.write_control(control);
}

void OrderedTerminal::flush() {
    if (put_off_flushes_) return;
    if (auto* writes = held())
        writes->push_back({HeldWrite::Flush, Control::HideCursor, {}});
    else
        real_.flush();
}

namespace {

// A file is begun in a job only with this much room left (or half the job, for small jobs),
// so that its first block, which the screening looks at, holds a good part of it.
constexpr std::size_t kRoomForAFile = 64 * 1024;
constexpr auto kCounterSpacing = std::chrono::milliseconds(50);

struct PieceCut {
    std::size_t size;  // the whole pieces at the front of the bytes
    bool breaks_word;  // the last of them breaks a word at its end
};

// The whole pieces at the front of bytes that begin with a piece: everything up to the last
// line feed, and of the line after it as many 254-byte pieces as it holds.
PieceCut whole_pieces(const char* data, std::size_t size, bool continued) {
    const char* end = data + size;
    const char* line = data;
    for (const char* p = end; p > data; --p) {
        if (p[-1] == '\n') {
            line = p;
            break;
        }
    }
    std::size_t cut = static_cast<std::size_t>(line - data) +
                      (static_cast<std::size_t>(end - line) / kPieceLength) * kPieceLength;
    if (cut == 0) return {0, continued};
    const char* last_piece;
    if (data + cut > line) {
        last_piece = data + cut - kPieceLength;
    } else {
        // The cut follows a line feed: the last piece is the end of the line it closes.
        const char* start = data;
        for (const char* p = line - 1; p > data; --p) {
            if (p[-1] == '\n') {
                start = p;
                break;
            }
        }
        std::size_t before = static_cast<std::size_t>(line - 1 - start);  // the line feed's place
        last_piece = start + (before / kPieceLength) * kPieceLength;
    }
    std::size_t piece_size = static_cast<std::size_t>(data + cut - last_piece);
    return {cut, line_breaks_word(last_piece, line_length_of_piece(last_piece, piece_size))};
}

std::uint64_t milliseconds_now() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

TextWalk::TextWalk(BuilderRun& run, OrderedTerminal& terminal, std::size_t threads, std::size_t job_capacity,
                   BlockScanner scanner)
    : run_(run),
      terminal_(terminal),
      pool_(threads, prepare_scan_thread),
      jobs_in_flight_limit_(threads == 0 ? 1 : threads + 2),
      job_capacity_(job_capacity < 2 * kPieceLength ? 2 * kPieceLength : job_capacity),
      scanner_(scanner),
      room_for_a_file_(job_capacity_ / 2 < kRoomForAFile ? job_capacity_ / 2 : kRoomForAFile),
      thinned_(terminal.is_screen()),
      counters_(terminal.console_form(texts::kLineCounter)) {
    prefetch_window_ = threads == 0 ? 0 : 2 * threads;
    terminal_.hold_for(this);
    terminal_.put_off_flushes(true);
}

TextWalk::~TextWalk() {
    terminal_.hold_for(nullptr);
    terminal_.put_off_flushes(false);
    pool_.stop();
}

void TextWalk::stop() { pool_.stop(); }

std::vector<HeldWrite>* TextWalk::held_writes() {
    if (writing_ || steps_.empty()) return nullptr;
    if (steps_.back().kind != Step::Held) add_step(Step::Held);
    return &steps_.back().writes;
}

// --- The main thread's side: the dialogue and the cutting of the text into jobs.

bool ends_in_bak(const std::string& name) {
    return name.size() >= 3 && name.compare(name.size() - 3, 3, "BAK") == 0;
}

// The files a prefetch reads whole; a larger one is only opened to see that it opens.
constexpr std::uint64_t kPrefetchedText = 64 * 1024;

void FilePrefetch::run() {
    int fd = open_regular_file(path, size);
    opened = fd >= 0;
    if (!opened || size > kPrefetchedText) {
        if (opened) ::close(fd);
        return;
    }
    std::string raw(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        ssize_t n = ::read(fd, raw.data() + got, raw.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) read_failed = true;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (got == raw.size()) break;  // grown since: left to the walk itself
    }
    ::close(fd);
    if (got == raw.size()) return;
    raw.resize(got);
    whole = true;
    if (encoding == TextEncoding::Cp866) {
        text = std::move(raw);
        Utf8Sniffer sniffer;
        sniffer.feed(text);
        sniffer.finish();
        looks_like_utf8 = sniffer.looks_like_russian_utf8();
        if (size >= 30) judgement = judge_text_in_memory(text.data(), text.size(), size);
    } else {
        TextConverter converter(encoding);
        converter.convert(raw, text);
        if (!read_failed) converter.finish(text);
        if (text.size() >= 30) judgement = judge_text_in_memory(text.data(), text.size(), text.size());
    }
}

// The prefetch of the file found last, with those of the next names set going (not of the
// backups the walk passes over).
FilePrefetch TextWalk::prefetched_file() {
    // With no threads to read ahead, the walk reads each file as it comes to it.
    const std::size_t batch_size = prefetch_window_ == 0 ? 1 : 8;
    const std::vector<std::string>& names = run_.search.names();
    std::size_t current = run_.search.given() - 1;
    while (!prefetches_.empty() && prefetches_.front()->files.back().index < current) prefetches_.pop_front();
    std::size_t next = prefetches_.empty() ? current : prefetches_.back()->files.back().index + 1;
    std::string folder(directory_part(run_.text_path));
    while (next < names.size() && prefetches_.size() <= prefetch_window_) {
        auto batch = std::make_unique<PrefetchBatch>();
        for (; next < names.size() && batch->files.size() < batch_size; ++next) {
            if (skips_backups_ && ends_in_bak(names[next])) continue;
            FilePrefetch& file = batch->files.emplace_back();
            file.index = next;
            file.path = folder + names[next];
            upper_case_latin(file.path);
            file.encoding = run_.text_encoding;
        }
        if (batch->files.empty()) break;
        pool_.hand_over(*batch);
        prefetches_.push_back(std::move(batch));
    }
    PrefetchBatch& batch = *prefetches_.front();
    pool_.wait_for(batch);
    // Taken out of its batch: a question may drop the batches read ahead.
    for (FilePrefetch& file : batch.files)
        if (file.index == current) return std::move(file);
    // Never: the current name is not passed over and is in the first batch.
    return std::move(batch.files.front());
}

void TextWalk::treat_found_file() {
    write_ready(Wait::No);
    FilePrefetch prefetch = prefetched_file();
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
        if (!converted() && run_.text_file_size >= 30 && prefetch.looks_like_utf8) write_utf8_hint(run_.text_path);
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
    chunks_.clear();
    // A large text read as CP866 is watched for UTF-8 by the threads that read it.
    if (!converted() && run_.text_file_size >= 30 && run_.text_file_size <= job_capacity_) hint_at_utf8();
    reader_.reset();
    ::close(fd_);
    fd_ = -1;
}

// "! Пустой файл" for a text of fewer than 30 bytes; true when it was said.
bool TextWalk::too_short(std::uint64_t size) {
    if (size >= 30) return false;
    write_text(texts::kEmptyFile);
    write_text("\n");
    return true;
}

// What follows the screening's answer: "! Нетекстовый файл", the line end of a Russian text,
// or the question for another. Whether the text is read.
bool TextWalk::accept_screened(bool text) {
    if (!text) {
        write_text(texts::kNotTextFile);
        write_text("\n");
        return false;
    }
    if (run_.looks_russian) {
        write_text("\n");
        return true;
    }
    return ask_about_foreign_text();
}

bool TextWalk::accept_text_file() {
    // A converted text is as long as its conversion: it is read before it is measured.
    if (!converted() && too_short(run_.text_file_size)) return false;
    if (filling_ != nullptr && filling_->room() < room_for_a_file_) hand_over_job();
    if (filling_ == nullptr) filling_ = &free_job();
    begin_file();
    std::size_t head = read_into_job();
    if (converted() && too_short(head)) {
        filling_->used = segment_start_;
        return false;
    }
    bool text = screen_head(head);
    if (text && run_.looks_russian) {
        write_text("\n");
        return true;
    }
    // Not read as it stands: its first block goes from the job, and a yes to the question,
    // which waits for everything before it to be on the screen, reads that block again.
    filling_->used = segment_start_;
    if (!accept_screened(text)) return false;
    if (converted())
        reader_->rewind();
    else if (::lseek(fd_, 0, SEEK_SET) != 0)
        return false;
    sniffer_.reset();
    file_read_ = 0;
    filling_ = &free_job();
    begin_file();
    read_into_job();
    return true;
}

bool TextWalk::accept_whole_text(const FilePrefetch& file) {
    if (too_short(converted() ? file.text.size() : file.size)) return false;
    return accept_screened(show_judgement(file.judgement, run_.looks_russian));
}

void TextWalk::feed_whole_text(FilePrefetch& file) {
    if (filling_ != nullptr && filling_->room() < room_for_a_file_) hand_over_job();
    if (filling_ == nullptr) filling_ = &free_job();
    begin_file();
    if (!file.read_failed && file.text.size() <= filling_->room()) {
        // The text is one segment as it stands; the thread that scans the job copies it, which
        // costs the walk's own thread nothing.
        std::size_t size = file.text.size();
        filling_->texts_to_copy.push_back({std::move(file.text), filling_->used});
        filling_->used += size;
        at_end_ = true;
        feed_lines();
        return;
    }
    memory_ = &file.text;
    memory_at_ = 0;
    memory_failed_ = file.read_failed;
    read_into_job();
    feed_lines();
    memory_ = nullptr;
}

// The question waits for everything before it to be on the screen. What was read ahead of
// the walk is read again after it: the user may have changed the files meanwhile.
bool TextWalk::ask_about_foreign_text() {
    drain();
    for (auto& batch : prefetches_) pool_.wait_for(*batch);
    prefetches_.clear();
    bool yes = ask_yes_no(texts::kNotRussianQuestion);
    step_back(48);
    console().write_control(Control::ClearToEndOfLine);
    write_text("\n");
    return yes;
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
        ssize_t n = ::read(fd_, filling_->block.get() + filling_->used, wanted);
        if (n < 0 && errno == EINTR) continue;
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

bool TextWalk::screen_head(std::size_t head) {
    if (converted()) {
        ConvertedScreeningBytes bytes(fd_, run_.text_encoding);
        return screen_text_bytes(bytes, run_.looks_russian);
    }
    return screen_text_head(filling_->block.get() + segment_start_, head, at_end_ ? -1 : fd_, run_.text_file_size,
                            run_.looks_russian);
}

// A text read as CP866 that is UTF-8 through and through, Russian letters and all, was
// meant for -U; standard error says so, standard output stays as it is.
void TextWalk::hint_at_utf8() {
    sniffer_.finish();
    if (sniffer_.looks_like_russian_utf8()) write_utf8_hint(run_.text_path);
}

void TextWalk::write_utf8_hint(const std::string& path) {
    std::string line = "verban: " + path + terminal_.real().console_form(texts::kUtf8Hint) + "\n";
    for (std::size_t done = 0; done < line.size();) {
        ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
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
        end = segment_start_ + whole_pieces(filling_->block.get() + segment_start_, end - segment_start_, continued_).size;
    add_segment(end, continued_);
}

namespace {
// Below this a stretch costs more to hand over and join than it saves.
constexpr std::uint64_t kSmallestStretch = 16 * 1024;
constexpr std::uint64_t kEvenStretch = 1024 * 1024;
constexpr std::uint64_t kLargestStretch = 8 * 1024 * 1024;
}  // namespace

// --- A large text, scanned stretch by stretch: in CP866 each stretch streamed by the thread
// that scans it; in another encoding measured on every core first, then each stretch read and
// converted by the thread that scans it.

std::uint64_t TextWalk::stretch() const {
    if (!converted()) {
        // Streamed by the thread that scans it, a stretch is limited by no job: as many as the
        // jobs in flight, four times as many for a text large enough for the threads to be
        // kept even, each at least a few lines and at most what an abort reads again at once.
        std::uint64_t jobs = jobs_in_flight_limit_;
        std::uint64_t spread = (run_.text_file_size + jobs - 1) / jobs;
        std::uint64_t even = std::max(kEvenStretch, (run_.text_file_size + 4 * jobs - 1) / (4 * jobs));
        std::uint64_t smallest = std::min<std::uint64_t>(kSmallestStretch, std::max(job_capacity_ / 2, kPieceLength));
        return std::clamp(std::min(spread, even), smallest, kLargestStretch);
    }
    // A stretch runs to the first line feed after its size, and must fit a job converted: an
    // eighth of the job is left for the line that it ends in.
    std::uint64_t most = TextConverter(run_.text_encoding).max_output(job_capacity_) / job_capacity_ > 1
                             ? job_capacity_ / 6
                             : job_capacity_ - job_capacity_ / 8;
    // A text is spread over every job that may be in flight: each thread has a part of it, and
    // a text takes the same memory whatever its size once it is larger than a job.
    std::uint64_t spread = (run_.text_file_size + jobs_in_flight_limit_ - 1) / jobs_in_flight_limit_;
    std::uint64_t stretch = std::min(most, std::max(spread, std::min<std::uint64_t>(kSmallestStretch, most)));
    return stretch < kPieceLength ? kPieceLength : stretch;
}

void TextWalk::measure_text() {
    chunks_ = plan_chunks(fd_, run_.text_file_size, stretch());
    std::vector<std::unique_ptr<MeasureTask>> tasks;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        auto task = std::make_unique<MeasureTask>();
        task->fd = fd_;
        task->encoding = run_.text_encoding;
        task->chunk = chunks_[i];
        task->ends_text = i + 1 == chunks_.size();
        task->head_wanted = i == 0 ? kRoomForAFile : 0;
        pool_.hand_over(*task);
        tasks.push_back(std::move(task));
    }
    for (std::size_t i = 0; i < tasks.size(); ++i) pool_.wait_for(*tasks[i]);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        chunks_[i] = tasks[i]->chunk;
        // A read error ends the text there.
        if (tasks[i]->failed) {
            chunks_.resize(i + 1);
            break;
        }
    }
    head_ = std::move(tasks[0]->head);
}

bool TextWalk::accept_large_text() {
    head_.resize(kRoomForAFile);
    ssize_t n;
    do {
        n = ::pread(fd_, head_.data(), head_.size(), 0);
    } while (n < 0 && errno == EINTR);
    head_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (!accept_screened(screen_text_head(head_.data(), head_.size(), fd_, run_.text_file_size, run_.looks_russian)))
        return false;
    chunks_ = plan_chunks(fd_, run_.text_file_size, stretch());
    for (std::size_t i = 0; i + 1 < chunks_.size(); ++i) chunks_[i].breaks_word = raw_chunk_breaks_word(fd_, chunks_[i]);
    // The last runs to the end of the file as it is now.
    TextChunk& last = chunks_.back();
    last.raw_read = run_.text_file_size - last.raw_offset;
    return true;
}

bool TextWalk::accept_measured_text() {
    measure_text();
    std::uint64_t size = 0;
    for (const TextChunk& chunk : chunks_) size += chunk.converted_size;
    if (too_short(size)) return false;
    ChunkedScreeningBytes bytes(fd_, run_.text_encoding, chunks_, head_);
    return accept_screened(screen_text_bytes(bytes, run_.looks_russian));
}

void TextWalk::feed_measured_lines() {
    // The threads read the file after this walk has gone on to the next: they keep their own
    // descriptor of it.
    auto file = std::make_shared<const OpenFile>(::dup(fd_));
    auto tally = converted() ? nullptr : std::make_shared<Utf8Tally>();
    file_started_ = false;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        const TextChunk& chunk = chunks_[i];
        bool continued = i > 0 && chunks_[i - 1].breaks_word;
        bool last = i + 1 == chunks_.size();
        TextConverter converter(run_.text_encoding);
        std::uint64_t raw = last ? chunks_[i].raw_read : chunk.raw_size;
        bool streamed = !converted();
        if (file->fd >= 0 && (streamed || (raw <= job_capacity_ && converter.max_output(static_cast<std::size_t>(raw)) +
                                                                       TextConverter::kMaxFinishOutput <=
                                                                   job_capacity_))) {
            if (filling_ != nullptr) hand_over_job();
            ScanJob& job = free_job();
            job.raw_text = RawText{file, chunk.raw_offset, static_cast<std::size_t>(raw), run_.text_encoding, last, tally};
            // Jobs smaller than a stream block (the tests') read smaller blocks too.
            job.stream_block = std::min(job_capacity_, kStreamBlock);
            job.segments = {Segment{0, 0, continued, 0}};
            if (!file_started_) add_step(Step::FileStart);
            file_started_ = true;
            add_step(Step::Lines, &job);
            pool_.hand_over(job);
            add_step(Step::Join, &job);
            continue;
        }
        // A stretch too long for a job (a line longer than a job holds) is read here, and
        // watched for UTF-8 here.
        sniffer_.reset();
        reader_.emplace(fd_, run_.text_encoding, chunk.raw_offset, chunk.raw_size, last);
        if (filling_ != nullptr && filling_->room() < room_for_a_file_) hand_over_job();
        if (filling_ == nullptr) filling_ = &free_job();
        segment_start_ = filling_->used;
        continued_ = continued;
        at_end_ = false;
        read_failed_ = false;
        read_into_job();
        feed_stream();
        if (tally) {
            if (last) sniffer_.finish();
            if (sniffer_.ruled_out())
                tally->ruled_out = true;
            else if (sniffer_.looks_like_russian_utf8())
                tally->russian_letter = true;
        }
    }
    reader_.reset();
    if (file_started_) {
        Step& end = add_step(Step::FileEnd);
        end.tally = tally;
        end.path = run_.text_path;
    }
}

// The job is full: its whole pieces go to the scan, the rest begins the next job.
void TextWalk::cut_and_carry() {
    const char* data = filling_->block.get() + segment_start_;
    std::size_t size = filling_->used - segment_start_;
    PieceCut cut = whole_pieces(data, size, continued_);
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
        if (!file_started_) add_step(Step::FileStart);
        file_started_ = true;
        filling_->segments.push_back({segment_start_, end - segment_start_, continued_, 0});
        add_step(Step::Lines, filling_, filling_->segments.size() - 1);
    }
    segment_start_ = end;
    continued_ = continued_after;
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
    while (free_jobs_.empty() && jobs_out_ >= jobs_in_flight_limit_) write_ready(Wait::ForOneJoin);
    ++jobs_out_;
    if (!free_jobs_.empty()) {
        ScanJob* job = free_jobs_.back();
        free_jobs_.pop_back();
        return *job;
    }
    jobs_.push_back(std::make_unique<ScanJob>(job_capacity_, scanner_));
    return *jobs_.back();
}

TextWalk::Step& TextWalk::add_step(Step::Kind kind, ScanJob* job, std::size_t segment) {
    Step& step = steps_.emplace_back();
    step.kind = kind;
    step.job = job;
    step.segment = segment;
    return step;
}

void TextWalk::finish() { drain(); }

void TextWalk::drain() {
    if (filling_ != nullptr) hand_over_job();
    write_ready(Wait::All);
    terminal_.real().flush();
}

// --- Writing in order: what was held back, the line counters and totals, the joins.

void TextWalk::write_ready(Wait wait) {
    writing_ = true;
    while (!steps_.empty()) {
        Step& step = steps_.front();
        if (step.job != nullptr) {
            if (step.job == filling_) break;
            if (!step.job->done.load(std::memory_order_acquire)) {
                if (wait == Wait::No) break;
                pool_.wait_for(*step.job);
            }
        }
        bool joined = step.kind == Step::Join;
        write_step(step);
        steps_.pop_front();
        if (joined && wait == Wait::ForOneJoin) break;
    }
    flush_counters();
    writing_ = false;
}

void TextWalk::write_step(Step& step) {
    switch (step.kind) {
        case Step::Held:
            for (const HeldWrite& write : step.writes) replay(write);
            break;
        case Step::FileStart:
            hide_cursor();
            console().start_polling();
            line_number_ = 1;
            counter_shown_ = 0;
            last_drawn_ms_ = 0;
            counter_drawn_once_ = false;
            break;
        case Step::Lines:
            write_lines(*step.job, step.segment);
            break;
        case Step::FileEnd:
            flush_counters();
            // The last line's counter always stands before the total.
            if (thinned_ && counter_shown_ != line_number_ - 1) draw_counter(line_number_ - 1);
            write_text(texts::kLineTotal);
            write_number(static_cast<long long>(line_number_ - 1));
            write_text("\n");
            restore_cursor();
            if (step.tally && !step.tally->ruled_out && step.tally->russian_letter) write_utf8_hint(step.path);
            break;
        case Step::Join:
            join_found(run_, *step.job);
            free_jobs_.push_back(step.job);
            --jobs_out_;
            break;
    }
}

void TextWalk::replay(const HeldWrite& write) {
    Terminal& real = terminal_.real();
    switch (write.kind) {
        case HeldWrite::Text: real.write_text(write.bytes); break;
        case HeldWrite::Name: real.write_name(write.bytes); break;
        case HeldWrite::ControlSequence: real.write_control(write.control); break;
        case HeldWrite::Flush: real.flush(); break;
    }
}

void TextWalk::write_lines(ScanJob& job, std::size_t segment) {
    std::uint64_t pieces = job.segments[segment].pieces;
    Terminal& real = terminal_.real();
    for (std::uint64_t piece = 0; piece < pieces;) {
        // Polls sure to find nothing (every one, off a terminal) are made a run at a time,
        // their lines' counters with them.
        if (std::uint64_t quiet = real.poll_quietly(pieces - piece); quiet > 0) {
            if (thinned_)
                line_number_ += quiet;
            else
                append_counters(quiet);
            piece += quiet;
            continue;
        }
        std::uint64_t line = line_number_++;
        if (!thinned_) {
            counters_.append(line);
            if (counters_.full()) flush_counters();
        }
        // escape_pressed, asked of the terminal itself: this is once a line.
        if (real.poll_escape()) reach_abort(job, segment, piece, line);
        ++piece;
    }
    if (thinned_ && pieces > 0) {
        std::uint64_t now = milliseconds_now();
        if (!counter_drawn_once_ || now - last_drawn_ms_ >= static_cast<std::uint64_t>(kCounterSpacing.count())) {
            draw_counter(line_number_ - 1);
            last_drawn_ms_ = now;
        }
    }
}

void TextWalk::append_counters(std::uint64_t lines) {
    for (std::uint64_t left = lines; left > 0;) {
        std::uint64_t appended = counters_.append_lines(line_number_, left);
        line_number_ += appended;
        left -= appended;
        if (counters_.full()) flush_counters();
    }
}

// Escape at a line: the dictionary is brought to what a one-thread walk had gathered when it
// reached that line (every line before it, nothing of it), and the question is asked.
void TextWalk::reach_abort(ScanJob& job, std::size_t segment, std::uint64_t piece, std::uint64_t line) {
    flush_counters();
    if (thinned_) draw_counter(line);
    if (job.streams_own_text()) {
        std::string text = read_streamed_text(job);
        record_pieces(run_, text.data(), Segment{0, text.size(), job.segments[0].continued, 0}, piece);
        confirm_abort();
        return;
    }
    const char* block = job.block.get();
    for (std::size_t earlier = 0; earlier < segment; ++earlier)
        record_pieces(run_, block, job.segments[earlier], job.segments[earlier].pieces);
    record_pieces(run_, block, job.segments[segment], piece);
    confirm_abort();
}

void TextWalk::draw_counter(std::uint64_t line) {
    counters_.append(line);
    flush_counters();
    counter_shown_ = line;
    counter_drawn_once_ = true;
}

void TextWalk::flush_counters() {
    if (counters_.text().empty()) return;
    terminal_.real().write_name(counters_.text());
    counters_.clear();
}

}  // namespace qlm
