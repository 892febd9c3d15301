// The plain walk's loop over the lines of one file: the line counter, Escape, the plain scan
// of each line and the total.
#include "builder/line_loop.h"

#include <chrono>
#include <utility>

#include "console/console.h"
#include "console/texts.h"
#include "reading/plain_scan.h"

namespace qlm {

namespace {

// On a terminal only the last figure is visible, so the counter is redrawn at most every
// 50 ms there; elsewhere every line's counter is written.
class LineCounter {
public:
    explicit LineCounter(bool thinned) : thinned_(thinned) {}

    void show(long long line_number) {
        shown_ = false;
        if (thinned_) {
            auto now = std::chrono::steady_clock::now();
            if (drawn_once_ && now - last_drawn_ < std::chrono::milliseconds(50)) {
                pending_ = line_number;
                return;
            }
            last_drawn_ = now;
            drawn_once_ = true;
        }
        write(line_number);
    }

    // The last line's counter always stands before the total.
    void finish() {
        if (!shown_ && pending_ > 0) write(pending_);
    }

private:
    void write(long long line_number) {
        write_text(texts::kLineCounter);
        write_number(line_number);
        write_text(" ");
        shown_ = true;
    }

    bool thinned_;
    bool drawn_once_ = false;
    bool shown_ = false;
    long long pending_ = 0;
    std::chrono::steady_clock::time_point last_drawn_{};
};

}  // namespace

void scan_file_lines(BuilderRun& run) {
    hide_cursor();
    console().start_polling();
    LineCounter counter(console().is_screen());
    do {
        counter.show(run.line_number);
        ++run.line_number;
        if (escape_pressed()) confirm_abort();
        scan_line(run, run.current_line, run.previous_line);
        std::swap(run.current_line, run.previous_line);
        // With a memory, where the next line begins: an abort counts the text before it.
        if (run.memory) run.memory->plain_line_offset = static_cast<std::uint64_t>(ftello(run.text_file));
    } while (read_text_line(run.text_file, run.current_line));
    counter.finish();
    write_text(texts::kLineTotal);
    write_number(run.line_number - 1);
    write_text("\n");
    restore_cursor();
}

}  // namespace qlm
