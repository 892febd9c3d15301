// The walk over the found text files, scanned on every core while the dialogue keeps its
// order. The main thread opens, shows, screens and asks about each file in the order of the
// search and cuts its text into jobs; threads scan the jobs; the main thread then writes
// each file's line counters and total in order and joins the jobs' images into the
// dictionary in the order of the text. Whatever the main thread says about a file while
// earlier files are still being scanned is held back and written in its place, so standard
// output is byte for byte what a one-thread walk writes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builder/builder_state.h"
#include "builder/counter_text.h"
#include "builder/scan_jobs.h"
#include "builder/screening.h"
#include "console/terminal.h"
#include "core/text_encoding.h"
#include "builder/text_reader.h"

namespace qlm {

// What the walk said while it had to hold it back, to be written in its place.
struct HeldWrite {
    enum Kind : std::uint8_t { Text, Name, ControlSequence, Flush } kind;
    Control control = Control::HideCursor;
    std::string bytes;
};

// Says where output must be held back for now; null while it may be written.
class OutputHolder {
public:
    virtual std::vector<HeldWrite>* held_writes() = 0;

protected:
    ~OutputHolder() = default;
};

// The builder's console: the real terminal, except while the walk holds output back.
class OrderedTerminal final : public Terminal {
public:
    explicit OrderedTerminal(Terminal& real) : real_(real) {}
    void hold_for(OutputHolder* holder) { holder_ = holder; }
    // Off a screen, the flushes of the walk's many small steps are put off to its end: a
    // file or a pipe gets the output in large writes.
    void put_off_flushes(bool put_off) { put_off_flushes_ = put_off && !real_.is_screen(); }
    Terminal& real() { return real_; }

    void write_text(std::string_view cp866) override;
    void write_name(std::string_view bytes) override;
    std::string console_form(std::string_view cp866) const override { return real_.console_form(cp866); }
    void write_control(Control control) override;
    void flush() override;
    bool is_screen() const override { return real_.is_screen(); }
    void start_polling() override { real_.start_polling(); }
    bool poll_escape() override { return real_.poll_escape(); }
    void discard_keys() override { real_.discard_keys(); }
    int read_key() override { return real_.read_key(); }
    bool read_line(std::string& line) override { return real_.read_line(line); }
    void restore() override { real_.restore(); }

private:
    std::vector<HeldWrite>* held() { return holder_ ? holder_->held_writes() : nullptr; }

    Terminal& real_;
    OutputHolder* holder_ = nullptr;
    bool put_off_flushes_ = false;
};

// A found file opened, and when small enough read whole and judged, by a thread ahead of the
// walk, which then has only to say what was found, in its order.
struct FilePrefetch {
    void run();

    std::size_t index = 0;  // among the names of the search
    std::string path;
    TextEncoding encoding = TextEncoding::Cp866;
    bool opened = false;
    std::uint64_t size = 0;  // as the file system gives it
    bool whole = false;      // text holds all of it (converted, in another encoding)
    bool read_failed = false;
    std::string text;
    Judgement judgement;
    bool looks_like_utf8 = false;  // read as CP866, it is Russian UTF-8
};

// Files read ahead a few at a time, so that handing them over costs little beside them.
struct PrefetchBatch final : PoolTask {
    void run() override {
        for (FilePrefetch& file : files) file.run();
    }
    std::vector<FilePrefetch> files;
};

class TextWalk final : public OutputHolder {
public:
    // threads: how many scan beside the main thread (0: the main thread scans); job_capacity:
    // the most text a job holds, at least two pieces.
    TextWalk(BuilderRun& run, OrderedTerminal& terminal, std::size_t threads,
             std::size_t job_capacity = kJobCapacity, BlockScanner scanner = fastest_block_scanner());
    ~TextWalk();

    // The file found last, its BAK rule passed: opened, shown, screened, asked about, and its
    // text handed to the scan.
    void treat_found_file();
    // Everything written and every job joined into the dictionary.
    void finish();
    // The walk passes over backups (the pattern does not end in BAK): none is read ahead.
    void skip_backups(bool skips) { skips_backups_ = skips; }
    // The threads end; for an abort, once the dictionary holds what is to be saved.
    void stop();

    std::vector<HeldWrite>* held_writes() override;

private:
    struct Step {
        enum Kind : std::uint8_t { Held, FileStart, Lines, FileEnd, Join } kind = Held;
        std::vector<HeldWrite> writes;  // Held
        ScanJob* job = nullptr;         // Lines, Join
        std::size_t segment = 0;        // Lines
        std::shared_ptr<Utf8Tally> tally;  // FileEnd of a large text read as CP866
        std::string path;                  // its name, for the hint
    };
    enum class Wait : std::uint8_t { No, ForOneJoin, All };

    bool converted() const { return run_.text_encoding != TextEncoding::Cp866; }
    FilePrefetch prefetched_file();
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
    void hand_over_job();
    ScanJob& free_job();
    Step& add_step(Step::Kind kind, ScanJob* job = nullptr, std::size_t segment = 0);
    void drain();

    void write_ready(Wait wait);
    void write_step(Step& step);
    void replay(const HeldWrite& write);
    void write_lines(ScanJob& job, std::size_t segment);
    void append_counters(std::uint64_t lines);
    void reach_abort(ScanJob& job, std::size_t segment, std::uint64_t piece, std::uint64_t line);
    void draw_counter(std::uint64_t line);
    void flush_counters();

    BuilderRun& run_;
    OrderedTerminal& terminal_;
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
    std::vector<TextChunk> chunks_;     // of a large one
    std::string head_;                  // its first bytes converted
    Utf8Sniffer sniffer_;               // for one read as CP866
    const std::string* memory_ = nullptr;  // a text read whole by a prefetch
    std::size_t memory_at_ = 0;
    bool memory_failed_ = false;
    std::deque<std::unique_ptr<PrefetchBatch>> prefetches_;  // of the coming names, in order
    std::size_t prefetch_window_ = 0;  // batches read ahead
    bool skips_backups_ = true;

    // The file whose lines are being written.
    bool thinned_;
    std::uint64_t line_number_ = 0;
    std::uint64_t counter_shown_ = 0;
    std::uint64_t last_drawn_ms_ = 0;
    bool counter_drawn_once_ = false;
    CounterText counters_;  // not yet handed to the terminal
};

}  // namespace qlm
