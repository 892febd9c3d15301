// The walk's steps, written in order: what was held back, each file's line counters (every
// line's off a screen, thinned to one every 50 ms on it; written beside, handed on in runs
// that the writer makes) and total, and the joins of the jobs' images into the dictionary;
// and Escape at a line, which brings the dictionary to that line before it asks. How the
// steps are made is the rest of the walk's.
#include "builder/text_walk.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "builder/job_join.h"
#include "console/console.h"
#include "console/texts.h"

namespace qlm {

namespace {

constexpr auto kCounterSpacing = std::chrono::milliseconds(50);
// Below this, a run of counters is made here: handing it over would cost more.
constexpr std::uint64_t kLinesMadeByTheWriter = 2048;

std::uint64_t milliseconds_now() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

std::vector<HeldWrite>* TextWalk::held_writes() {
    if (writing_ || steps_.empty()) return nullptr;
    if (steps_.back().kind != Step::Held) add_step(Step::Held);
    return &steps_.back().writes;
}

TextWalk::Step& TextWalk::add_step(Step::Kind kind, ScanJob* job, std::size_t segment) {
    Step& step = steps_.emplace_back();
    step.kind = kind;
    step.job = job;
    step.segment = segment;
    return step;
}

void TextWalk::write_ready(Wait wait) {
    writing_ = true;
    join_deferred(Wait::No);
    while (!steps_.empty()) {
        Step& step = steps_.front();
        if (step.job != nullptr && !step.job->done.load(std::memory_order_acquire)) {
            const bool counted = wait == Wait::ForText && step.pieces != kUncountedPieces;
            if (wait == Wait::No || (step.job == filling_ && !counted && wait != Wait::ForText)) break;
            if (wait == Wait::ForText && step.kind == Step::Join) {
                // Put off: nothing is written of a join, and a question waits for the text.
                deferred_joins_.push_back(step.job);
                steps_.pop_front();
                continue;
            }
            if (!counted) {
                // Lines that only the scan counts: a question waits for it.
                if (step.job == filling_) hand_over_job();
                pool_.wait_for(*step.job);
            }
        }
        bool joined = step.kind == Step::Join;
        write_step(step);
        steps_.pop_front();
        if (joined && wait == Wait::ForOneJoin) break;
    }
    if (wait == Wait::All) join_deferred(Wait::All);
    flush_counters();
    writing_ = false;
}

// Joins put off for a question are made in their order as their scans end: those over, at
// least one (waited for), or all.
void TextWalk::join_deferred(Wait wait) {
    for (bool joined = false; !deferred_joins_.empty(); joined = true) {
        ScanJob* job = deferred_joins_.front();
        if (!job->done.load(std::memory_order_acquire)) {
            if (wait == Wait::No || (wait == Wait::ForOneJoin && joined)) return;
            pool_.wait_for(*job);
        }
        join_job(*job);
        deferred_joins_.pop_front();
    }
}

void TextWalk::join_job(ScanJob& job) {
    if (run_.memory) join_forms(run_.memory->join, run_.memory->counts, run_.memory->merger, job);
    join_found(run_, job);
    free_jobs_.push_back(&job);
    --jobs_out_;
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
            write_lines(*step.job, step.segment,
                        step.pieces != kUncountedPieces ? step.pieces : step.job->segments[step.segment].pieces);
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
            join_job(*step.job);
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

void TextWalk::write_lines(ScanJob& job, std::size_t segment, std::uint64_t pieces) {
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
        std::uint64_t line = line_number_;
        if (thinned_)
            ++line_number_;
        else
            append_counters(1);
        // escape_pressed, asked of the terminal itself: this is once a line.
        if (real.poll_escape()) reach_abort(job, segment, piece, line);
        ++piece;
    }
    // A stretch's counters go on as one run, whatever the polls cut them into.
    if (pending_lines_ > 0) hand_over_counter_run();
    if (thinned_ && pieces > 0) {
        std::uint64_t now = milliseconds_now();
        if (!counter_drawn_once_ || now - last_drawn_ms_ >= static_cast<std::uint64_t>(kCounterSpacing.count())) {
            draw_counter(line_number_ - 1);
            last_drawn_ms_ = now;
        }
    }
}

void TextWalk::append_counters(std::uint64_t lines) {
    if (counters_made_beside_)
        pending_lines_ += lines;
    else
        make_counters(line_number_, lines);
    line_number_ += lines;
}

void TextWalk::make_counters(std::uint64_t first, std::uint64_t count) {
    for (std::uint64_t line = first, end = first + count; line < end;) {
        line += counters_.append_lines(line, end - line);
        if (counters_.full()) flush_counters();
    }
}

// The pending run, handed on as its first line and count: the writer makes the counters in
// its turn, into memory that it writes from at once. A short one costs less made here.
void TextWalk::hand_over_counter_run() {
    const std::uint64_t count = std::exchange(pending_lines_, 0);
    const std::uint64_t first = line_number_ - count;
    if (count >= kLinesMadeByTheWriter) {
        flush_counters();
        terminal_.real().write_made(std::make_unique<CounterRun>(counter_head_, first, count));
        return;
    }
    make_counters(first, count);
}

// Escape at a line: the dictionary is brought to what a one-thread walk had gathered when it
// reached that line (every line before it, nothing of it), and the question is asked.
void TextWalk::reach_abort(ScanJob& job, std::size_t segment, std::uint64_t piece, std::uint64_t line) {
    // Its lines may have been written from a count made ahead of its scan (even while it was
    // being filled), and joins put off.
    if (&job == filling_)
        job.place_texts();
    else
        pool_.wait_for(job);
    join_deferred(Wait::All);
    flush_counters();
    if (thinned_) draw_counter(line);
    if (job.streams_own_text()) {
        std::string text = read_streamed_text(job);
        const Segment whole{0, text.size(), job.segments[0].continued, 0, job.segments[0].starts_text};
        record_pieces(run_, text.data(), whole, piece);
        if (run_.memory) count_forms_at_abort(text.data(), std::span(&whole, 1), 0, piece);
        ask_about_abort();
        return;
    }
    const char* block = job.block.get();
    // Every piece of the segments before it (a job being filled has counted none).
    for (std::size_t earlier = 0; earlier < segment; ++earlier)
        record_pieces(run_, block, job.segments[earlier], ~std::uint64_t{0});
    record_pieces(run_, block, job.segments[segment], piece);
    if (run_.memory) count_forms_at_abort(block, job.segments, segment, piece);
    ask_about_abort();
}

// The forms of what the dictionary now holds beyond what was joined: the segments before
// the line reached, and that segment's pieces before it, joined to what is pending of their
// text, which itself stays as it is for a no.
void TextWalk::count_forms_at_abort(const char* block, std::span<const Segment> segments, std::size_t segment,
                                    std::uint64_t piece) {
    RunMemory& memory = *run_.memory;
    FormJoin join = memory.join;
    WordCounts& forms = memory.at_abort.emplace();
    for (std::size_t i = 0; i <= segment; ++i) {
        const Segment& part = segments[i];
        const char* data = block + part.offset;
        FormFeed feed(part.starts_text);
        feed.feed(data, i < segment ? part.size : size_of_pieces(data, part.size, piece), forms);
        join.join(feed.edges(), forms);
    }
    join.finish(forms);
}

void TextWalk::ask_about_abort() {
    confirm_abort();
    // No: the run goes on, and the lines reached are joined as they come.
    if (run_.memory) run_.memory->at_abort.reset();
}

void TextWalk::draw_counter(std::uint64_t line) {
    counters_.append(line);
    flush_counters();
    counter_shown_ = line;
    counter_drawn_once_ = true;
}

void TextWalk::flush_counters() {
    if (pending_lines_ > 0) hand_over_counter_run();
    if (counters_.text().empty()) return;
    // Written beside, the buffer itself goes to the writer and another comes back: no copy on
    // this thread.
    const std::size_t size = counters_.text().size();
    counters_.exchange_buffer(
        terminal_.real().write_block(counters_.exchange_buffer(nullptr), size, CounterText::kBufferSize));
}

}  // namespace qlm
