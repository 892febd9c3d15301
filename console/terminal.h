// The seam between the programs and the machine's console: everything that touches a real
// terminal (encodings, control sequences, raw keys, signals) lives behind this interface.
// posix_terminal() is the process's real console; MemoryTerminal records a run for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/made_output.h"
#include "core/code_pages.h"
#include "core/utf8.h"

namespace qlm {

enum class Control {
    HideCursor,
    ShowCursor,
    ClearToEndOfLine,
    // Column 24, where the output-name question ends, on the question's line: one line up
    // when the answer was typed on the terminal and its line end echoed.
    EchoColumn,
};

// Keys as read_key gives them: CP866 bytes 0..255, or these.
inline constexpr int kEndOfInput = -1;
inline constexpr int kOtherKey = 0x100;  // a key with no CP866 byte (arrows, other letters)
inline constexpr int kEscapeKey = 0x1B;

// All console output goes through a Terminal, never through stdio: the terminal keeps its own
// buffer and its own account of the cursor, which signal handlers rely on.
class Terminal {
public:
    virtual ~Terminal() = default;

    // A text of the program's own, CP866; converted to the console's encoding where that is
    // UTF-8, KOI8-R, CP1251 or ISO-8859-5.
    virtual void write_text(std::string_view cp866) = 0;
    // Bytes of the file system (names, paths), written as they are.
    virtual void write_name(std::string_view bytes) = 0;
    // A text of the program's own as write_text would put it on the console, so that a text
    // written many times over (the line counter) is converted once and then written as bytes.
    virtual std::string console_form(std::string_view cp866) const = 0;
    // Written only when standard output is a terminal that understands them.
    virtual void write_control(Control control) = 0;
    virtual void flush() = 0;
    // Standard output is a terminal: redrawn progress may be thinned out there.
    virtual bool is_screen() const = 0;

    // A work loop begins; the first poll after this is never skipped.
    virtual void start_polling() = 0;
    // Whether the first key waiting on the controlling terminal is Escape; every waiting key
    // is thrown away. Never blocks.
    virtual bool poll_escape() = 0;
    // Makes as many of the next polls (wanted at the most) as are sure to find no key and do
    // nothing but count, and gives how many: none when the next one may read the terminal.
    virtual std::uint64_t poll_quietly(std::uint64_t wanted) {
        (void)wanted;
        return 0;
    }
    // Throws away every key waiting on the controlling terminal.
    virtual void discard_keys() = 0;

    // The next key of standard input (a CP866 byte, kOtherKey, or kEndOfInput). Blocks.
    virtual int read_key() = 0;
    // One line of standard input without its line end, as typed (a file name: no conversion).
    // False at end of input before anything was read.
    virtual bool read_line(std::string& line) = 0;

    // Gives the terminal back as it was found: cursor shown, modes restored. Idempotent.
    virtual void restore() = 0;

    // Off a screen, while beside is set, what is flushed is written by a thread of its own as
    // the program works on; set off, it returns once everything is written. A screen, and a
    // device such as /dev/null that takes a write at once, are written as ever.
    virtual void set_output_beside(bool beside) { (void)beside; }
    // Whether set_output_beside would have the output written beside.
    virtual bool can_write_beside() const { return false; }
    // Returns once everything flushed so far is written: before standard error says anything,
    // so that the two keep their order.
    virtual void settle_output() {}
    // A block of bytes written as write_name would write them; gives back an empty block of at
    // least capacity bytes to fill next. While output is written beside, the block itself is
    // handed over, without a copy; elsewhere it is written, and comes back.
    virtual std::unique_ptr<char[]> write_block(std::unique_ptr<char[]> block, std::size_t size,
                                                std::size_t capacity) {
        write_name(std::string_view(block.get(), size));
        (void)capacity;
        return block;
    }
    // Whether write_made hands its output over to be made where it is written: while output
    // is written beside, by the writer.
    virtual bool takes_made_output() const { return false; }
    // Output described rather than given, written as write_name would write its bytes.
    virtual void write_made(std::unique_ptr<MadeOutput> made) {
        std::string bytes(MadeOutput::kLeastRoom, '\0');
        for (std::size_t size; (size = made->make(bytes.data(), bytes.size())) > 0;)
            write_name(std::string_view(bytes.data(), size));
    }
};

// The process's console on standard input and output and the controlling terminal. Set up
// on first use; installs handlers so that SIGINT, SIGTERM and SIGHUP (and SIGQUIT, SIGPIPE)
// give the terminal back, remove the file named by set_interrupt_cleanup_path, and end with
// 128 + the signal. Ctrl-Z gives the terminal back while the program is stopped.
Terminal& posix_terminal();

// For a program that never uses posix_terminal(): SIGINT, SIGTERM and SIGHUP (where not
// ignored) remove the file named by set_interrupt_cleanup_path and end with 128 + the signal.
void remove_cleanup_file_on_signals();

// A file to remove should the process end while it is named (a signal, or a fatal error in
// the middle of a write); null for none. The text must stay valid until it is replaced.
void set_interrupt_cleanup_path(const char* path);

// A terminal in memory: what is written is kept in output (controls as "<hide>", "<show>",
// "<clear>", "<echo>" when screen is true, left out otherwise), keys come from queues.
class MemoryTerminal : public Terminal {
public:
    std::string output;
    bool screen = false;
    // Takes made output as a writer beside would: kept aside and made only when something
    // else is written or the run waits on a key (and by make_held).
    bool takes_made = false;
    std::deque<int> typed_keys;         // the controlling terminal's waiting keys
    std::deque<int> input_keys;         // standard input, key by key
    std::deque<std::string> input_lines;
    int polls = 0;
    int escape_at_poll = 0;             // this poll (counted from 1) finds Escape typed
    bool restored = false;

    void write_text(std::string_view cp866) override {
        make_held();
        output.append(cp866);
    }
    void write_name(std::string_view bytes) override {
        make_held();
        output.append(bytes);
    }
    std::string console_form(std::string_view cp866) const override { return std::string(cp866); }
    void write_control(Control control) override;
    void flush() override {}
    bool is_screen() const override { return screen; }
    void start_polling() override {}
    bool poll_escape() override;
    void discard_keys() override { typed_keys.clear(); }
    int read_key() override;
    bool read_line(std::string& line) override;
    void restore() override {
        make_held();
        restored = true;
    }
    bool takes_made_output() const override { return takes_made; }
    void write_made(std::unique_ptr<MadeOutput> made) override;
    // The made output kept aside, made into output.
    void make_held();

private:
    std::vector<std::unique_ptr<MadeOutput>> held_made_;
};

}  // namespace qlm
