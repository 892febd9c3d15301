// The real console on Linux: standard output through our own buffer, CP866 turned into the
// locale's UTF-8, KOI8-R, CP1251 or ISO-8859-5 (and keys read back from it), control sequences
// only on a terminal, Escape polled on /dev/tty in non-canonical mode. Giving the terminal back
// when a signal ends the process is terminal_state.cpp's; reading standard input,
// input_reader.cpp's; the single-byte code pages, console_code_pages.cpp's.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/console_code_pages.h"
#include "console/input_reader.h"
#include "console/output_writer.h"
#include "console/terminal.h"
#include "console/terminal_state.h"
#include "core/code_pages.h"
#include "core/utf8.h"

namespace qlm {

namespace {

// Real polls are spaced out to at most one per this interval.
constexpr auto kPollSpacing = std::chrono::milliseconds(10);
constexpr int kCallsPerClockRead = 64;

class PosixTerminal final : public Terminal {
public:
    PosixTerminal() {
        std::setlocale(LC_CTYPE, "");
        // The system's error texts, which a failed save shows, in the user's language.
        std::setlocale(LC_MESSAGES, "");
        const char* codeset = ::nl_langinfo(CODESET);
        utf8_ = is_utf8_codeset(codeset);
        single_byte_ = single_byte_console(codeset);
        stdout_tty_ = ::isatty(STDOUT_FILENO) == 1;
        const char* term = std::getenv("TERM");
        terminal_state.controls = stdout_tty_ && !(term != nullptr && std::strcmp(term, "dumb") == 0);

        int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios probe;
        if (fd >= 0 && ::tcgetattr(fd, &probe) != 0) {
            ::close(fd);
            fd = -1;
        }
        terminal_state.tty_fd = fd;
        // Standard input is that same terminal when its session is ours.
        stdin_is_tty_ = fd >= 0 && ::isatty(STDIN_FILENO) == 1 &&
                        ::tcgetsid(STDIN_FILENO) == ::getsid(0);

        install_terminal_handlers(fd >= 0);
        take_terminal();
    }

    void write_text(std::string_view cp866) override {
        if (single_byte_ != nullptr) {
            for (char ch : cp866) {
                if (size_ + 1 > kCapacity) flush();
                unsigned char b = static_cast<unsigned char>(ch);
                buffer_[size_++] = b < 0x80 ? ch : single_byte_->shown[b - 0x80];
            }
        } else if (!utf8_) {
            append(cp866.data(), cp866.size());
        } else {
            for (char ch : cp866) {
                if (size_ + 3 > kCapacity) flush();
                unsigned char b = static_cast<unsigned char>(ch);
                if (b < 0x80) {
                    buffer_[size_++] = ch;
                } else {
                    const Utf8Form& form = kCp866Utf8Forms[b - 0x80];
                    std::memcpy(buffer_.get() + size_, form.bytes, form.size);
                    size_ += form.size;
                }
            }
        }
        // On the screen every text shows at once, as it would unbuffered.
        if (stdout_tty_) flush();
    }

    void write_name(std::string_view bytes) override {
        append(bytes.data(), bytes.size());
        if (stdout_tty_) flush();
    }

    std::string console_form(std::string_view cp866) const override {
        if (utf8_) return cp866_to_utf8(cp866);
        std::string shown(cp866);
        if (single_byte_ != nullptr)
            for (char& ch : shown)
                if (static_cast<unsigned char>(ch) >= 0x80) ch = single_byte_->shown[static_cast<unsigned char>(ch) - 0x80];
        return shown;
    }

    void write_control(Control control) override {
        if (!terminal_state.controls) return;
        switch (control) {
            case Control::HideCursor:
                append(kHideCursor, sizeof kHideCursor - 1);
                terminal_state.cursor_hidden = 1;
                break;
            case Control::ShowCursor:
                append(kShowCursor, sizeof kShowCursor - 1);
                terminal_state.cursor_hidden = 0;
                break;
            case Control::ClearToEndOfLine: append(kClearToEnd, sizeof kClearToEnd - 1); break;
            case Control::EchoColumn:
                // Up over the line end the terminal echoed; a line from a file or pipe, or
                // ended by Ctrl-D, left the cursor on the question's own line.
                if (line_echoed_) append(kUpOneLine, sizeof kUpOneLine - 1);
                append(kToEchoColumn, sizeof kToEchoColumn - 1);
                break;
        }
        flush();
    }

    void flush() override {
        if (beside_) {
            if (size_ > 0) buffer_ = writer_->hand_over(std::move(buffer_), size_);
        } else {
            write_raw(buffer_.get(), size_);
        }
        size_ = 0;
    }

    void set_output_beside(bool beside) override {
        if (beside == beside_ || (beside && !can_write_beside())) return;
        // What was written before is in the buffer: it goes first either way.
        flush();
        if (beside) {
            OutputPlace place = output_place();
            writer_ = std::make_unique<OutputWriter>(write_raw_pieces, kCapacity, place.position, place.alignment);
        } else {
            writer_.reset();
        }
        beside_ = beside;
    }

    bool can_write_beside() const override { return !stdout_tty_ && !takes_writes_at_once(); }

    void settle_output() override {
        if (beside_) writer_->settle();
    }

    // Where the writer's bytes land: in a regular file, at its offset (its end when it is
    // appended to), cut at its large pages.
    struct OutputPlace {
        std::uint64_t position = 0;
        std::size_t alignment = 0;
    };
    static OutputPlace output_place() {
        struct stat st;
        if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return {};
        int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        off_t at = flags >= 0 && (flags & O_APPEND) ? st.st_size : ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
        if (at < 0) return {};
        return {static_cast<std::uint64_t>(at), kLargePage};
    }

    // A character device off a terminal (/dev/null, mostly) takes a write at once: a thread to
    // write beside would only cost.
    static bool takes_writes_at_once() {
        struct stat st;
        return ::fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
    }

    std::unique_ptr<char[]> write_block(std::unique_ptr<char[]> block, std::size_t size,
                                        std::size_t capacity) override {
        if (!beside_) return Terminal::write_block(std::move(block), size, capacity);
        // Behind what the buffer holds, as a write of its own, as a large write_name would be.
        if (size_ + size > kCapacity) flush();
        if (size <= kCapacity) {
            append(block.get(), size);
            return block;
        }
        return writer_->hand_over_block(std::move(block), size, capacity);
    }

    bool takes_made_output() const override { return beside_; }
    void write_made(std::unique_ptr<MadeOutput> made) override {
        if (!beside_) return Terminal::write_made(std::move(made));
        // Behind what the buffer holds.
        flush();
        writer_->hand_over_made(std::move(made));
    }

    // Everything written now, by this thread: what the writer holds first, then the buffer.
    void flush_here() {
        settle_output();
        write_raw(buffer_.get(), size_);
        size_ = 0;
    }

    bool is_screen() const override { return stdout_tty_; }

    void start_polling() override { terminal_state.poll_due = 1; }

    std::uint64_t poll_quietly(std::uint64_t wanted) override {
        if (!terminal_state.modes_taken) return wanted;  // no terminal of ours: no poll reads anything
        // As poll_escape counts down to its next look at the clock.
        if (terminal_state.poll_due || calls_until_clock_ <= 1) return 0;
        std::uint64_t quiet = std::min<std::uint64_t>(wanted, static_cast<std::uint64_t>(calls_until_clock_ - 1));
        calls_until_clock_ -= static_cast<int>(quiet);
        return quiet;
    }

    bool poll_escape() override {
        if (!terminal_state.modes_taken) return false;  // no terminal of ours: not a single call
        // The work loops poll far more often than every 10 ms; the clock is read only every
        // so many calls, so a spaced poll costs a decrement.
        if (!terminal_state.poll_due && --calls_until_clock_ > 0) return false;
        calls_until_clock_ = kCallsPerClockRead;
        auto now = std::chrono::steady_clock::now();
        if (!terminal_state.poll_due && now - last_poll_ < kPollSpacing) return false;
        terminal_state.poll_due = 0;
        last_poll_ = now;

        char keys[64];
        std::size_t count = stdin_is_tty_ ? input_.take_all(keys, sizeof keys) : 0;
        bool read_any = false;
        ssize_t n = ::read(terminal_state.tty_fd, keys + count, sizeof keys - count);
        if (n > 0) {
            count += static_cast<std::size_t>(n);
            read_any = true;
        }
        if (count == 0) return false;
        if (count == 1 && keys[0] == kEscape) {
            // Is it the Escape key, or the start of an arrow or function key?
            pollfd more{terminal_state.tty_fd, POLLIN, 0};
            if (::poll(&more, 1, kSequenceWaitMs) > 0) {
                n = ::read(terminal_state.tty_fd, keys + 1, sizeof keys - 1);
                if (n > 0) {
                    count += static_cast<std::size_t>(n);
                    read_any = true;
                }
            }
        }
        bool escape = keys[0] == kEscape && !(count > 1 && (keys[1] == '[' || keys[1] == 'O'));
        if (read_any) ::tcflush(terminal_state.tty_fd, TCIFLUSH);
        return escape;
    }

    void discard_keys() override {
        if (stdin_is_tty_) input_.clear();
        if (terminal_state.modes_taken) ::tcflush(terminal_state.tty_fd, TCIFLUSH);
    }

    int read_key() override {
        // The question is out before its answer is waited for.
        flush_here();
        int b = input_.next();
        if (b < 0) return kEndOfInput;
        if (b == kEscape) {
            int following = input_.peek(kSequenceWaitMs);
            if (following != '[' && following != 'O') return kEscapeKey;
            skip_key_sequence(input_);
            return kOtherKey;
        }
        if (b < 0x80) return b;
        if (utf8_) {
            int key = read_utf8_key(input_, b);
            return key >= 0 ? key : kOtherKey;
        }
        if (single_byte_ != nullptr) {
            int key = single_byte_->key[b - 0x80];
            return key >= 0x80 ? key : kOtherKey;
        }
        return b;
    }

    bool read_line(std::string& line) override {
        flush_here();
        bool switched = stdin_is_tty_ && set_line_modes(true);
        line.clear();
        bool any = false;
        bool ended = false;
        for (int c; (c = input_.next()) >= 0;) {
            any = true;
            if ((ended = c == '\n')) break;
            line.push_back(static_cast<char>(c));
        }
        line_echoed_ = stdin_is_tty_ && ended;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (switched) set_line_modes(false);
        return any;
    }

    void restore() override {
        if (terminal_state.controls && terminal_state.cursor_hidden) write_control(Control::ShowCursor);
        flush_here();
        terminal_state.given_back = 1;
        give_back_modes();
    }

private:
    static constexpr std::size_t kCapacity = 1 << 16;
    // The page cache's large pages for a file written in long runs.
    static constexpr std::size_t kLargePage = 256 * 1024;

    void append(const char* data, std::size_t size) {
        if (size_ + size > kCapacity) flush();
        if (size > kCapacity && beside_) {
            // In one piece behind what came before, as it would be written here.
            auto copy = std::make_unique_for_overwrite<char[]>(size);
            std::memcpy(copy.get(), data, size);
            writer_->hand_over_block(std::move(copy), size, size);
            return;
        }
        if (size > kCapacity) {
            write_raw(data, size);
            return;
        }
        std::memcpy(buffer_.get() + size_, data, size);
        size_ += size;
    }

    bool set_line_modes(bool typing) {
        terminal_state.line_wanted = typing ? 1 : 0;
        if (!terminal_state.modes_taken) return typing;
        ::tcsetattr(terminal_state.tty_fd, TCSANOW, typing ? &terminal_state.line : &terminal_state.work);
        return true;
    }

    int calls_until_clock_ = kCallsPerClockRead;
    bool utf8_ = false;
    const SingleByteConsole* single_byte_ = nullptr;  // KOI8-R, CP1251 or ISO-8859-5
    bool stdout_tty_ = false;
    bool stdin_is_tty_ = false;
    bool line_echoed_ = true;  // the last line typed moved the cursor down a line
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kCapacity);
    std::size_t size_ = 0;
    bool beside_ = false;  // flushes go to the writer
    std::unique_ptr<OutputWriter> writer_;
    InputReader input_;
    std::chrono::steady_clock::time_point last_poll_{};
};

PosixTerminal* the_terminal = nullptr;

void at_exit() {
    if (the_terminal != nullptr) the_terminal->restore();
    remove_cleanup_file();
}

}  // namespace

Terminal& posix_terminal() {
    // Never destroyed: it is needed up to the last exit handler.
    static PosixTerminal* terminal = [] {
        the_terminal = new PosixTerminal();
        std::atexit(at_exit);
        return the_terminal;
    }();
    return *terminal;
}

}  // namespace qlm
