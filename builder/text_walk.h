// The walk over the found text files, scanned on every core while the dialogue keeps its
// order. The main thread opens, shows, screens and asks about each file in the order of the
// search and cuts its text into jobs; threads scan the jobs; the main thread then writes
// each file's line counters and total in order and joins the jobs' images into the
// dictionary in the order of the text. Whatever the main thread says about a file while
// earlier files are still being scanned is held back and written in its place, so standard
// output is byte for byte what a one-thread walk writes. A question waits only for the text
// before it to be written: the lines of a text read ahead were counted with it, so they are
// written without its scan, and joins are put off. Off a screen the output is written by the
// terminal's own thread beside the scan (Terminal::set_output_beside).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "builder/builder_state.h"
#include "builder/counter_text.h"
#include "builder/file_prefetch.h"
#include "builder/held_output.h"
#include "builder/scan_jobs.h"
#include "builder/screening.h"
#include "builder/text_reader.h"
#include "builder/text_stretches.h"
#include "core/text_encoding.h"

namespace qlm {

// A file is begun in a job only with this much room left (or half the job, for small jobs),
// so that its first block, which the screening looks at, holds a good part of it.
inline constexpr std::size_t kRoomForAFile = 64 * 1024;

// One class whose member functions live in four files, one concern each: text_walk.cpp (the
// files taken in order and cut into jobs), walk_dialogue.cpp (what is said and asked about
// a file), walk_stretches.cpp (large texts) and walk_steps.cpp (the writing in order).
class TextWalk final : public OutputHolder {
public:
    // threads: how many scan beside the main thread (0: the main thread scans; of eight or
    // more, one is left to the writer when the output is written beside); job_capacity: the
    // most text a job holds, at least two pieces.
    TextWalk(BuilderRun& run, OrderedTerminal& terminal, std::size_t threads,
             std::size_t job_capacity = kJobCapacity, BlockScanner scanner = fastest_block_scanner());
    ~TextWalk();

    // The file found last, its BAK rule passed: opened, shown, screened, asked about, and its
    // text handed to the scan.
    void treat_found_file();
    // Everything written and every job joined into the dictionary.
    void finish();
    // The walk passes over backups (the pattern does not end in BAK): none is read ahead.
    void skip_backups(bool skips) { read_ahead_.skip_backups(skips); }
    // The threads end; for an abort, once the dictionary holds what is to be saved.
    void stop();

    std::vector<HeldWrite>* held_writes() override;

private:
    struct Step {
        enum Kind : std::uint8_t { Held, FileStart, Lines, FileEnd, Join } kind = Held;
        std::vector<HeldWrite> writes;  // Held
        ScanJob* job = nullptr;         // Lines, Join
        std::size_t segment = 0;        // Lines
        std::uint64_t pieces = kUncountedPieces;  // Lines counted ahead of the scan
        std::shared_ptr<Utf8Tally> tally;  // FileEnd of a large text read as CP866
        std::string path;                  // its name, for the hint
    };
    // ForText: every step up to the last written, the scans of texts counted ahead and the
    // joins left to go on.
    enum class Wait : std::uint8_t { No, ForOneJoin, ForText, All };

    bool converted() const { return run_.text_encoding != TextEncoding::Cp866; }
    bool ask_about_foreign_text();
    bool accept_whole_text(const FilePrefetch& file);
    void feed_whole_text(FilePrefetch& file);
    bool too_short(std::uint64_t size);
    bool accept_screened(bool text);
    bool accept_text_file();
    bool screen_head(std::size_t head);
    void hint_at_utf8();
    void write_utf8_hint(const std::string& path);
    void begin_file();
    std::size_t read_into_job();
    void feed_lines();
    void feed_stream();
    std::uint64_t stretch() const;
    void measure_text();
    bool accept_measured_text();
    bool accept_large_text();
    void feed_measured_lines();
    void cut_and_carry();
    void add_segment(std::size_t end, bool continued_after);
    void fill_job_with_room();
    void hand_over_job();
    ScanJob& free_job();
    Step& add_step(Step::Kind kind, ScanJob* job = nullptr, std::size_t segment = 0);
    void drain();

    void write_ready(Wait wait);
    void write_step(Step& step);
    void replay(const HeldWrite& write);
    void join_deferred(Wait wait);
    void join_job(ScanJob& job);
    void write_lines(ScanJob& job, std::size_t segment, std::uint64_t pieces);
    void append_counters(std::uint64_t lines);
    void make_counters(std::uint64_t first, std::uint64_t count);
    void hand_over_counter_run();
    void reach_abort(ScanJob& job, std::size_t segment, std::uint64_t piece, std::uint64_t line);
    void count_forms_at_abort(const char* block, std::span<const Segment> segments, std::size_t segment,
                              std::uint64_t piece);
    void ask_about_abort();
    void draw_counter(std::uint64_t line);
    void flush_counters();

    BuilderRun& run_;
    OrderedTerminal& terminal_;
    std::size_t threads_;  // that scan beside this one
    WorkerPool pool_;
    std::size_t jobs_in_flight_limit_;
    std::size_t job_capacity_;
    BlockScanner scanner_;
    std::size_t room_for_a_file_;
    std::vector<std::unique_ptr<ScanJob>> jobs_;
    std::vector<ScanJob*> free_jobs_;
    std::size_t jobs_out_ = 0;  // being filled or handed over, not yet joined
    ScanJob* filling_ = nullptr;
    std::deque<Step> steps_;
    std::deque<ScanJob*> deferred_joins_;  // in the order of the text, scans not yet over
    std::uint64_t counted_pieces_ = kUncountedPieces;  // of the text being cut, when known
    bool writing_ = false;

    // The file being cut into jobs.
    int fd_ = -1;
    std::size_t segment_start_ = 0;  // in the filling job
    bool continued_ = false;
    bool at_end_ = false;
    bool read_failed_ = false;
    bool file_started_ = false;
    std::uint64_t file_read_ = 0;
    std::optional<TextReader> reader_;  // for a text in another encoding
    std::vector<TextStretch> stretches_;  // of a large one
    std::string head_;                  // its first bytes converted
    Utf8Sniffer sniffer_;               // for one read as CP866
    const std::string* memory_ = nullptr;  // a text read whole by a prefetch
    std::size_t memory_at_ = 0;
    bool memory_failed_ = false;
    ReadAhead read_ahead_;

    // The file whose lines are being written.
    bool thinned_;
    std::uint64_t line_number_ = 0;
    std::uint64_t counter_shown_ = 0;
    std::uint64_t last_drawn_ms_ = 0;
    bool counter_drawn_once_ = false;
    const std::string counter_head_;  // "\rСтрока " as the console shows it
    CounterText counters_;            // not yet handed to the terminal
    // Written beside, the counters are handed on as runs, a first line and a count, to be
    // made by the writer: the lines before line_number_ whose counters are not yet handed on.
    bool counters_made_beside_ = false;
    std::uint64_t pending_lines_ = 0;
};

}  // namespace qlm
