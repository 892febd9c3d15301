// The real console layer, run in forked children on a pseudo-terminal (or on pipes): the test
// types keys at a child, reads back what it wrote and how it left the terminal's modes.
// Every wait is bounded; a child that does not end in time is killed.
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/program_runner.h"
#include "console/terminal.h"
#include "console/texts.h"

namespace {

using namespace std::chrono_literals;
using qlm::testing::cp;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kHide = "\x1b[?25l";
constexpr std::string_view kShow = "\x1b[?25h";
constexpr std::string_view kClear = "\x1b[K";
constexpr std::string_view kEcho = "\x1b[A\x1b[24G";

// ---------------------------------------------------------------------------------------
// The child's side: notes to the test, and waiting for its word to go on.

int note_fd = -1;
int go_fd = -1;

void note(std::string_view text) {
    std::string line(text);
    line += '\n';
    [[maybe_unused]] ssize_t ignored = write(note_fd, line.data(), line.size());
}

void wait_go() {
    pollfd go{go_fd, POLLIN, 0};
    char byte;
    if (poll(&go, 1, 5000) != 1 || read(go_fd, &byte, 1) != 1) _exit(90);
}

// Waits for keys on standard input without taking them.
bool keys_waiting(int timeout_ms) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, timeout_ms) == 1;
}

bool stdin_canonical() {
    termios modes{};
    tcgetattr(STDIN_FILENO, &modes);
    return (modes.c_lflag & ICANON) != 0;
}

// ---------------------------------------------------------------------------------------
// The test's side.

enum class Stream { Pty, Pipe };

// How a child is started: its locale and TERM, and where its standard input and output go.
struct ChildSetup {
    std::string locale = "C";
    std::string term = "xterm";
    Stream input = Stream::Pty;
    Stream output = Stream::Pty;
    bool controlling_terminal = true;
    std::string input_bytes;  // standard input when it is a pipe; closed after them

    ChildSetup& in_locale(std::string name) { locale = std::move(name); return *this; }
    ChildSetup& with_term(std::string name) { term = std::move(name); return *this; }
    ChildSetup& input_from(std::string bytes) { input = Stream::Pipe; input_bytes = std::move(bytes); return *this; }
    ChildSetup& output_to_pipe() { output = Stream::Pipe; return *this; }
    ChildSetup& without_terminal() { controlling_terminal = false; return *this; }
};

class Child {
public:
    Child(const ChildSetup& setup, const std::function<void()>& body) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        tcgetattr(slave_, &modes_before_);
        int notes[2], go[2], out[2], in[2];
        if (pipe(notes) || pipe(go) || pipe(out) || pipe(in)) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        std::fflush(nullptr);  // nothing of the test's own buffers may reach the child's output
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            if (setup.controlling_terminal) ioctl(slave_, TIOCSCTTY, 0);
            dup2(setup.input == Stream::Pty ? slave_ : in[0], STDIN_FILENO);
            dup2(setup.output == Stream::Pty ? slave_ : out[1], STDOUT_FILENO);
            for (int fd : {master_, slave_, notes[0], go[1], out[0], out[1], in[0], in[1]}) close(fd);
            note_fd = notes[1];
            go_fd = go[0];
            setenv("LC_ALL", setup.locale.c_str(), 1);
            if (setup.term.empty())
                unsetenv("TERM");
            else
                setenv("TERM", setup.term.c_str(), 1);
            alarm(20);  // a last guard; the test kills sooner
            body();
            qlm::end_program(0);
        }
        close(notes[1]);
        close(go[0]);
        close(out[1]);
        close(in[0]);
        notes_fd_ = notes[0];
        go_fd_ = go[1];
        output_fd_ = setup.output == Stream::Pty ? master_ : out[0];
        if (setup.output == Stream::Pty) close(out[0]);
        [[maybe_unused]] ssize_t written = write(in[1], setup.input_bytes.data(), setup.input_bytes.size());
        close(in[1]);
        fcntl(master_, F_SETFL, O_NONBLOCK);
        fcntl(output_fd_, F_SETFL, O_NONBLOCK);
        fcntl(notes_fd_, F_SETFL, O_NONBLOCK);
    }

    ~Child() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {master_, slave_, notes_fd_, go_fd_, output_fd_})
            if (fd >= 0) close(fd);
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void type(std::string_view keys) {
        [[maybe_unused]] ssize_t written = write(master_, keys.data(), keys.size());
    }
    void go() {
        [[maybe_unused]] ssize_t written = write(go_fd_, "g", 1);
    }

    bool wait_output(std::string_view text, std::chrono::milliseconds timeout = 5s) {
        return wait_until([&] { return output_.find(text) != std::string::npos; }, timeout);
    }
    bool wait_note(std::string_view text, std::chrono::milliseconds timeout = 5s) {
        return wait_until([&] { return notes_.find(text) != std::string::npos; }, timeout);
    }
    // Takes in output until none has come for a while.
    void settle() {
        for (std::size_t before = ~std::size_t{0}; before != output_.size();) {
            before = output_.size();
            pump(100ms);
        }
    }

    struct End {
        int exit_code = -1;
        int signal = 0;
        bool timed_out = false;
    };

    End finish(std::chrono::milliseconds timeout = 10s) {
        End end;
        auto deadline = Clock::now() + timeout;
        int status = 0;
        for (;;) {
            pump(10ms);
            pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (Clock::now() > deadline) {
                end.timed_out = true;
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
        }
        ended_ = true;
        settle();
        if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
        return end;
    }

    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }
    const std::string& notes() const { return notes_; }
    const termios& modes_before() const { return modes_before_; }
    termios modes_now() const {
        termios modes{};
        tcgetattr(slave_, &modes);
        return modes;
    }

private:
    template <typename Done>
    bool wait_until(Done done, std::chrono::milliseconds timeout) {
        auto deadline = Clock::now() + timeout;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            pump(10ms);
        }
        return true;
    }

    void pump(std::chrono::milliseconds timeout) {
        pollfd fds[2] = {{output_fd_, POLLIN, 0}, {notes_fd_, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(timeout.count())) <= 0) return;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) (i == 0 ? output_ : notes_).append(buffer, static_cast<std::size_t>(n));
        }
    }

    int master_ = -1;
    int slave_ = -1;
    int notes_fd_ = -1;
    int go_fd_ = -1;
    int output_fd_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    termios modes_before_{};
    std::string output_;
    std::string notes_;
};

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The program's own text as it reaches the console in a locale.
std::string shown(std::string_view utf8, const std::string& locale) {
    return locale == "C" ? cp(utf8) : std::string(utf8);
}

// Keys typed in a locale: CP866 bytes in C, UTF-8 elsewhere.
std::string typed(std::string_view utf8, const std::string& locale) { return shown(utf8, locale); }

const std::vector<std::string> kLocales = {"C", "C.UTF-8"};

// ---------------------------------------------------------------------------------------
// One line of a screen, as far as the programs draw on it.

struct ScreenLine {
    std::u32string cells;
    std::size_t column = 0;
    bool cursor_visible = true;

    void feed(std::string_view bytes, bool utf8) {
        for (std::size_t i = 0; i < bytes.size();) {
            unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B) {
                std::size_t end = bytes.find_first_of("ABCDGHJKhl", i + 1);
                if (end == std::string_view::npos) return;
                std::string_view sequence = bytes.substr(i, end - i + 1);
                if (sequence == kHide) cursor_visible = false;
                if (sequence == kShow) cursor_visible = true;
                if (sequence == kClear) cells.resize(std::min(cells.size(), column));
                i = end + 1;
                continue;
            }
            char32_t c = b;
            std::size_t length = 1;
            if (utf8 && b >= 0xC0) {
                length = b >= 0xE0 ? 3 : 2;
                c = b & (length == 3 ? 0x0F : 0x1F);
                for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
            }
            i += length;
            if (c == '\r') {
                column = 0;
            } else if (c == '\n') {
                cells.clear();
                column = 0;
            } else if (c == '\b') {
                if (column > 0) --column;
            } else {
                if (cells.size() <= column) cells.resize(column + 1, U' ');
                cells[column++] = c;
            }
        }
    }
};

std::u32string u32(std::string_view utf8) {
    ScreenLine line;
    line.feed(utf8, true);
    return line.cells;
}

// The cells a text of the program's own fills in a locale.
std::u32string cells(std::string_view utf8, const std::string& locale) {
    ScreenLine line;
    line.feed(shown(utf8, locale), locale != "C");
    return line.cells;
}

// ---------------------------------------------------------------------------------------
// The code page

TEST(CodePage, EveryHighByteConvertsAsTheSystemsCodePageTableSays) {
    iconv_t reference = iconv_open("UTF-8", "IBM866");
    if (reference == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM866 converter here";
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8];
        char* in_pointer = in;
        char* out_pointer = out;
        std::size_t in_left = 1, out_left = sizeof out;
        ASSERT_NE(iconv(reference, &in_pointer, &in_left, &out_pointer, &out_left), static_cast<std::size_t>(-1));
        EXPECT_EQ(qlm::cp866_to_utf8(std::string_view(in, 1)), std::string(out, out_pointer))
            << "byte " << std::hex << b;
    }
    iconv_close(reference);
}

TEST(CodePage, CodePointsGoBackToTheirBytes) {
    for (int b = 0x20; b <= 0xFF; ++b) {
        std::u32string decoded = u32(qlm::cp866_to_utf8(std::string(1, static_cast<char>(b))));
        ASSERT_EQ(decoded.size(), 1u) << b;
        EXPECT_EQ(qlm::cp866_from_unicode(decoded[0]), b);
    }
    EXPECT_EQ(qlm::cp866_from_unicode(U'€'), -1);
    EXPECT_EQ(qlm::cp866_from_unicode(U'ÿ'), -1);
}

// ---------------------------------------------------------------------------------------
// Output

TEST(PosixOutput, OwnTextsFollowTheLocaleAndNamesStayAsTheyAre) {
    const std::string name = std::string("книга") + "\x8e.txt";  // UTF-8, then a CP866 byte
    struct Case {
        std::string locale;
        std::string expected;
    } cases[] = {
        {"C", cp("Строка ") + "\xb0 " + name + "\n"},
        {"C.UTF-8", "Строка ░ " + name + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ChildSetup setup = ChildSetup().in_locale(c.locale).input_from("").output_to_pipe().without_terminal();
        Child child(setup, [&] {
            qlm::Terminal& terminal = qlm::posix_terminal();
            terminal.write_text(qlm::to_cp866("Строка ") + "\xb0 ");
            terminal.write_name(name);
            terminal.write_text("\n");
        });
        EXPECT_EQ(child.finish().exit_code, 0);
        EXPECT_EQ(child.output(), c.expected);
    }
}

TEST(PosixOutput, ControlSequencesOnlyOnATerminalThatKnowsThem) {
    struct Case {
        const char* what;
        ChildSetup setup;
        bool controls;
    } cases[] = {
        {"terminal", ChildSetup().with_term("xterm"), true},
        {"TERM unset", ChildSetup().with_term(""), true},
        {"dumb terminal", ChildSetup().with_term("dumb"), false},
        {"pipe, terminal for keys", ChildSetup().output_to_pipe(), false},
        {"pipe, no terminal", ChildSetup().output_to_pipe().without_terminal(), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup.input_from("n");
        Child child(c.setup, [] {
            qlm::console_setup(qlm::posix_terminal(), nullptr);
            qlm::write_text(qlm::to_cp866("Строка 7"));
            qlm::confirm_abort();
            qlm::clear_line();
            qlm::console().write_control(qlm::Control::EchoColumn);
            qlm::write_name("BOOK.QLM");
            qlm::restore_cursor();
            qlm::hide_cursor();
        });
        EXPECT_EQ(child.finish().exit_code, 0);
        std::string question = cp("Строка 7 - прервать (Y/N) ?");
        std::string back(19, '\b');
        std::string expected =
            c.controls ? std::string(kHide) + question + std::string(kShow) + back + std::string(kClear) +
                             std::string(kHide) + "\r" + std::string(kClear) + std::string(kEcho) +
                             "BOOK.QLM" + std::string(kShow) + std::string(kHide) + std::string(kShow)
                       : question + back + "\rBOOK.QLM";
        EXPECT_EQ(child.output(), expected);
    }
}

// ---------------------------------------------------------------------------------------
// Escape

TEST(EscapePolling, OnlyAnEscapeKeyFirstCountsAndEveryWaitingKeyIsThrownAway) {
    struct Case {
        const char* keys;
        bool escape;
    } cases[] = {
        {"\x1b", true},       {"\x1b" "A", true},  {"A\x1b", false},   {"\x1b[A", false},
        {"\x1bOP", false},    {"\x1b[15~", false}, {"\x1b\x1b", true}, {"q", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        Child child({}, [] {
            qlm::console_setup(qlm::posix_terminal(), nullptr);
            note("ready");
            wait_go();
            keys_waiting(5000);
            qlm::console().start_polling();
            note(qlm::escape_pressed() ? "escape" : "no escape");
            note(keys_waiting(50) ? "keys left" : "no keys left");
        });
        ASSERT_TRUE(child.wait_note("ready"));
        child.type(c.keys);
        child.go();
        EXPECT_EQ(child.finish().exit_code, 0);
        EXPECT_EQ(child.notes(), std::string("ready\n") + (c.escape ? "escape" : "no escape") + "\nno keys left\n");
    }
}

TEST(EscapePolling, NothingWaitingGivesNoAndAnEscapeTypedLaterIsStillSeen) {
    Child child({}, [] {
        qlm::console_setup(qlm::posix_terminal(), nullptr);
        qlm::console().start_polling();
        note(qlm::escape_pressed() ? "escape" : "no escape");
        wait_go();
        keys_waiting(5000);
        // At once after a poll: a new work loop's first poll is never skipped.
        qlm::console().start_polling();
        note(qlm::escape_pressed() ? "escape" : "no escape");
    });
    ASSERT_TRUE(child.wait_note("no escape"));
    child.type("\x1b");
    child.go();
    EXPECT_EQ(child.finish().exit_code, 0);
    EXPECT_EQ(child.notes(), "no escape\nescape\n");
}

// The polls that a run makes a run at a time are the ones that would only have counted: the
// poll that reads the clock comes when it would have, and finds the Escape typed meanwhile.
TEST(EscapePolling, QuietPollsLeaveTheLookToThePollThatWouldHaveMadeIt) {
    Child child({}, [] {
        qlm::Terminal& terminal = qlm::posix_terminal();
        qlm::console_setup(terminal, nullptr);
        terminal.start_polling();
        note(terminal.poll_escape() ? "escape" : "no escape");
        wait_go();
        keys_waiting(5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the spacing of looks
        std::uint64_t polls = 0;
        while (polls < 1000) {
            std::uint64_t quiet = terminal.poll_quietly(1000);
            polls += quiet;
            if (quiet > 0) continue;
            ++polls;
            if (terminal.poll_escape()) break;
        }
        note("escape at poll " + std::to_string(polls));
    });
    ASSERT_TRUE(child.wait_note("no escape"));
    child.type("\x1b");
    child.go();
    EXPECT_EQ(child.finish().exit_code, 0);
    EXPECT_EQ(child.notes(), "no escape\nescape at poll 64\n");
}

TEST(EscapePolling, AnEscapeTypedBeforeTheProgramTakesTheTerminalStillCounts) {
    Child child({}, [] {
        wait_go();
        qlm::console_setup(qlm::posix_terminal(), nullptr);
        qlm::console().start_polling();
        note(qlm::escape_pressed() ? "escape" : "no escape");
    });
    child.type("\x1b");
    ASSERT_TRUE(child.wait_output("^["));  // the line discipline has it, echoed
    child.go();
    EXPECT_EQ(child.finish().exit_code, 0);
    EXPECT_EQ(child.notes(), "escape\n");
}

TEST(EscapePolling, WithoutATerminalNothingIsPolled) {
    Child child(ChildSetup().input_from("\x1b").output_to_pipe().without_terminal(), [] {
        qlm::console_setup(qlm::posix_terminal(), nullptr);
        qlm::console().start_polling();
        note(qlm::escape_pressed() ? "escape" : "no escape");
        note(keys_waiting(0) ? "input untouched" : "input taken");
    });
    EXPECT_EQ(child.finish().exit_code, 0);
    EXPECT_EQ(child.notes(), "no escape\ninput untouched\n");
}

// A program started in the background must neither poll nor touch the modes: either would
// stop it with SIGTTIN or SIGTTOU. The child plays the shell and starts it as a job.
TEST(EscapePolling, ABackgroundJobLeavesTheTerminalAlone) {
    Child child({}, [] {
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            wait_go();
            qlm::console_setup(qlm::posix_terminal(), nullptr);
            qlm::console().start_polling();
            note(qlm::escape_pressed() ? "escape" : "no escape");
            qlm::end_program(0);
        }
        setpgid(job, job);
        int status = 0;
        auto deadline = Clock::now() + 5s;
        pid_t done = 0;
        while ((done = waitpid(job, &status, WNOHANG | WUNTRACED)) == 0 && Clock::now() < deadline)
            usleep(1000);
        if (done == job && WIFSTOPPED(status)) note("job stopped");
        if (done == job && WIFEXITED(status)) note("job ended " + std::to_string(WEXITSTATUS(status)));
        kill(job, SIGKILL);
        note(stdin_canonical() ? "canonical" : "single keys");
        _exit(0);
    });
    child.type("\x1b");
    ASSERT_TRUE(child.wait_output("^["));
    child.go();
    EXPECT_EQ(child.finish().exit_code, 0);
    EXPECT_EQ(child.notes(), "no escape\njob ended 0\ncanonical\n");
    EXPECT_TRUE(same_modes(child.modes_now(), child.modes_before()));
}

// ---------------------------------------------------------------------------------------
// Job control: the child plays the shell, runs a job in the foreground, and after Ctrl-Z
// continues it either in the foreground (fg) or in the background (bg).

bool go_waiting() {
    pollfd go{go_fd, POLLIN, 0};
    char byte;
    return poll(&go, 1, 0) == 1 && read(go_fd, &byte, 1) == 1;
}

void note_job(pid_t job) {
    int status = 0;
    pid_t done = 0;
    for (auto deadline = Clock::now() + 10s; Clock::now() < deadline; usleep(1000))
        if ((done = waitpid(job, &status, WNOHANG | WUNTRACED)) != 0) break;
    if (done != job) note("job still running");
    else if (WIFSTOPPED(status)) note("job stopped");
    else if (WIFEXITED(status)) note("job ended " + std::to_string(WEXITSTATUS(status)));
    else note("job killed");
}

[[noreturn]] void play_shell(bool continue_in_foreground) {
    signal(SIGTTOU, SIG_IGN);  // a shell takes the terminal back from the background
    pid_t job = fork();
    if (job == 0) {
        signal(SIGTTOU, SIG_DFL);
        setpgid(0, 0);
        wait_go();
        qlm::console_setup(qlm::posix_terminal(), nullptr);
        note("working");
        qlm::console().start_polling();
        for (auto deadline = Clock::now() + 10s; Clock::now() < deadline; usleep(1000)) {
            if (qlm::escape_pressed()) {
                note("escape");
                break;
            }
            if (go_waiting()) break;
        }
        qlm::end_program(0);
    }
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    note("job started");
    note_job(job);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    wait_go();
    if (continue_in_foreground) tcsetpgrp(STDIN_FILENO, job);
    kill(-job, SIGCONT);
    note("job continued");
    note_job(job);
    kill(-job, SIGKILL);
    _exit(0);
}

bool cursor_shown_last(const std::string& output) {
    std::size_t show = output.rfind(kShow), hide = output.rfind(kHide);
    return show != std::string::npos && (hide == std::string::npos || show > hide);
}

TEST(JobControl, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
    Child child({}, [] { play_shell(true); });
    ASSERT_TRUE(child.wait_note("job started"));
    child.go();
    ASSERT_TRUE(child.wait_note("working"));
    EXPECT_FALSE(same_modes(child.modes_now(), child.modes_before()));
    child.type("\x1a");
    ASSERT_TRUE(child.wait_note("job stopped"));
    child.settle();
    EXPECT_TRUE(same_modes(child.modes_now(), child.modes_before())) << "the shell's modes while stopped";
    EXPECT_TRUE(cursor_shown_last(child.output())) << "the cursor shown while stopped";
    child.go();
    ASSERT_TRUE(child.wait_note("job continued"));
    for (auto deadline = Clock::now() + 2s;
         same_modes(child.modes_now(), child.modes_before()) && Clock::now() < deadline;)
        child.settle();
    child.settle();  // the cursor is hidden just after the modes are taken
    EXPECT_FALSE(same_modes(child.modes_now(), child.modes_before())) << "modes taken again";
    EXPECT_FALSE(cursor_shown_last(child.output())) << "the cursor hidden again";
    child.type("\x1b");
    EXPECT_EQ(child.finish().exit_code, 0);
    EXPECT_EQ(child.notes(), "job started\nworking\njob stopped\njob continued\nescape\njob ended 0\n");
    EXPECT_TRUE(same_modes(child.modes_now(), child.modes_before()));
    EXPECT_TRUE(cursor_shown_last(child.output()));
}

TEST(JobControl, AJobSentToTheBackgroundWorksOnWithoutTheTerminal) {
    Child child({}, [] { play_shell(false); });
    ASSERT_TRUE(child.wait_note("job started"));
    child.go();
    ASSERT_TRUE(child.wait_note("working"));
    child.type("\x1a");
    ASSERT_TRUE(child.wait_note("job stopped"));
    child.go();
    ASSERT_TRUE(child.wait_note("job continued"));
    child.type("\x1b");  // the shell's now: the job must not take it
    ASSERT_TRUE(child.wait_output("^["));
    child.settle();
    child.go();
    EXPECT_EQ(child.finish().exit_code, 0);
    EXPECT_EQ(child.notes(), "job started\nworking\njob stopped\njob continued\njob ended 0\n");
    EXPECT_TRUE(same_modes(child.modes_now(), child.modes_before()));
}

TEST(JobControl, AJobStartedInTheBackgroundTakesTheTerminalWhenBroughtToTheForeground) {
    Child child({}, [] {
        signal(SIGTTOU, SIG_IGN);
        pid_t job = fork();
        if (job == 0) {
            signal(SIGTTOU, SIG_DFL);
            setpgid(0, 0);
            qlm::console_setup(qlm::posix_terminal(), nullptr);
            note("working");
            qlm::console().start_polling();
            for (auto deadline = Clock::now() + 5s; Clock::now() < deadline; usleep(1000)) {
                if (qlm::escape_pressed()) {
                    note("escape");
                    break;
                }
            }
            qlm::end_program(0);
        }
        setpgid(job, job);
        wait_go();
        tcsetpgrp(STDIN_FILENO, job);
        kill(-job, SIGCONT);
        note("job in the foreground");
        note_job(job);
        _exit(0);
    });
    ASSERT_TRUE(child.wait_note("working"));
    EXPECT_TRUE(same_modes(child.modes_now(), child.modes_before()));
    child.go();
    ASSERT_TRUE(child.wait_note("job in the foreground"));
    child.type("\x1b");
    EXPECT_EQ(child.finish().exit_code, 0);
    EXPECT_EQ(child.notes(), "working\njob in the foreground\nescape\njob ended 0\n");
    EXPECT_TRUE(same_modes(child.modes_now(), child.modes_before()));
}

// ---------------------------------------------------------------------------------------
// Questions

TEST(Questions, AskYesNoTakesOnlyItsKeysInEitherLocale) {
    struct Case {
        const char* keys;  // as the user types them
        const char* answer;
    } cases[] = {
        {"y", "yes"}, {"Y", "yes"}, {"д", "yes"}, {"Д", "yes"},
        {"n", "no"},  {"N", "no"},  {"\x1b", "no"},
        {"\r Н\x1b[Aй\x1bOPy", "yes"},  // Enter, space, Н, an arrow, й, F1: all ignored
        {" \rНn", "no"},
    };
    for (const std::string& locale : kLocales) {
        for (const Case& c : cases) {
            SCOPED_TRACE(locale + " " + testing::PrintToString(std::string(c.keys)));
            Child child(ChildSetup().in_locale(locale), [] {
                qlm::console_setup(qlm::posix_terminal(), nullptr);
                note(qlm::ask_yes_no(qlm::to_cp866("Продолжить")) ? "yes" : "no");
            });
            ASSERT_TRUE(child.wait_output("(Y/N) ?"));
            child.type(typed(c.keys, locale));
            EXPECT_EQ(child.finish().exit_code, 0);
            EXPECT_EQ(child.notes(), std::string(c.answer) + "\n");
            // The keys are not echoed; the cursor shows while the question waits and stays so.
            EXPECT_EQ(child.output(),
                      std::string(kHide) + shown("Продолжить (Y/N) ?", locale) + std::string(kShow));
        }
    }
}

TEST(Questions, EndOfInputAnswersNo) {
    Child child(ChildSetup().input_from(""), [] {
        qlm::console_setup(qlm::posix_terminal(), nullptr);
        note(qlm::ask_yes_no(qlm::to_cp866("Продолжить")) ? "yes" : "no");
    });
    EXPECT_EQ(child.finish().exit_code, 0);
    EXPECT_EQ(child.notes(), "no\n");
}

TEST(Questions, ALineIsTypedWithEchoAndTheKeysGoBackToSingleKeysAfter) {
    Child child(ChildSetup().in_locale("C.UTF-8"), [] {
        qlm::console_setup(qlm::posix_terminal(), nullptr);
        qlm::write_text(qlm::texts::kOutputNameQuestion);
        qlm::restore_cursor();
        std::string line;
        bool got = qlm::console().read_line(line);
        note(got ? "[" + line + "]" : "end of input");
        note(stdin_canonical() ? "canonical" : "single keys");
    });
    ASSERT_TRUE(child.wait_output("словаря: "));
    // The terminal echoes a key as it comes, so the name is typed only once the question has
    // put the line modes on: before that it would be read all the same, but not echoed.
    for (auto deadline = Clock::now() + 5s;
         (child.modes_now().c_lflag & (ICANON | ECHO)) != (ICANON | ECHO) && Clock::now() < deadline;)
        child.settle();
    child.type("книга.qlm\r");
    EXPECT_EQ(child.finish().exit_code, 0);
    EXPECT_EQ(child.notes(), "[книга.qlm]\nsingle keys\n");
    EXPECT_NE(child.output().find("книга.qlm\r\n"), std::string::npos) << "typed name echoed";
    EXPECT_TRUE(same_modes(child.modes_now(), child.modes_before()));
}

// The completed name is written over the answer: up over the line end the terminal echoed,
// and only when there was one, or the line above the question would be overwritten.
TEST(Questions, TheNameEchoGoesUpOnlyOverAnEchoedLineEnd) {
    struct Case {
        const char* what;
        ChildSetup setup;
        const char* typed;
        std::string_view echo;
    } cases[] = {
        {"typed on the terminal", ChildSetup(), "book\r", kEcho},
        {"from a pipe", ChildSetup().input_from("book\n"), "", "\x1b[24G"},
        {"end of input", ChildSetup().input_from(""), "", "\x1b[24G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Child child(c.setup, [] {
            qlm::console_setup(qlm::posix_terminal(), nullptr);
            qlm::write_text(qlm::texts::kOutputNameQuestion);
            std::string line;
            qlm::console().read_line(line);
            note("answered");
            qlm::console().write_control(qlm::Control::EchoColumn);
            qlm::write_name("BOOK.QLM");
        });
        ASSERT_TRUE(child.wait_output(cp("словаря: ")));
        child.type(c.typed);
        ASSERT_TRUE(child.wait_note("answered"));
        EXPECT_EQ(child.finish().exit_code, 0);
        const std::string& out = child.output();
        std::string tail = std::string(c.echo) + "BOOK.QLM" + std::string(kShow);
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
        EXPECT_EQ(out.find(kEcho) != std::string::npos, c.echo == kEcho);
    }
}

TEST(Questions, ADeclinedAbortLeavesTheLineAsItWasWithTheCursorHidden) {
    for (const std::string& locale : kLocales) {
        SCOPED_TRACE(locale);
        Child child(ChildSetup().in_locale(locale), [] {
            qlm::console_setup(qlm::posix_terminal(), nullptr);
            qlm::write_text(qlm::to_cp866("Строка 12 "));
            note("progress");
            wait_go();
            qlm::confirm_abort();
            note("declined");
            wait_go();
        });
        ASSERT_TRUE(child.wait_note("progress"));
        child.settle();
        ScreenLine before;
        before.feed(child.output(), locale != "C");
        child.go();
        ASSERT_TRUE(child.wait_output("(Y/N) ?"));
        child.type("n");
        ASSERT_TRUE(child.wait_note("declined"));
        child.settle();
        ScreenLine after;
        after.feed(child.output(), locale != "C");
        child.go();
        EXPECT_EQ(child.finish().exit_code, 0);

        EXPECT_EQ(before.cells, cells("Строка 12 ", locale));
        EXPECT_EQ(after.cells, before.cells);
        EXPECT_EQ(after.column, before.column);
        EXPECT_FALSE(after.cursor_visible);
    }
}

// ---------------------------------------------------------------------------------------
// Giving the terminal back

TEST(GivingBack, EveryWayOutShowsTheCursorRestoresTheModesAndRemovesTheHalfWrittenFile) {
    struct Case {
        const char* what;
        std::function<void(Child&, pid_t)> end_it;
        int exit_code;
    };
    std::vector<Case> cases = {
        {"fatal error", [](Child& c, pid_t) { c.go(); }, 1},
        {"confirmed abort", [](Child& c, pid_t) { c.type("\x1b"); ASSERT_TRUE(c.wait_output("(Y/N) ?")); c.type("y"); }, 0},
        {"Ctrl-C", [](Child& c, pid_t) { c.type("\x03"); }, 128 + SIGINT},
        {"Ctrl-\\", [](Child& c, pid_t) { c.type("\x1c"); }, 128 + SIGQUIT},
        {"SIGTERM", [](Child&, pid_t pid) { kill(pid, SIGTERM); }, 128 + SIGTERM},
        {"SIGHUP", [](Child&, pid_t pid) { kill(pid, SIGHUP); }, 128 + SIGHUP},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        qlm::testing::ScratchDir scratch;
        const std::string temporary = (scratch / ".BOOK.QLM.part").string();
        qlm::testing::write_file(temporary, "half");
        bool fatal = i == 0;
        Child child({}, [&] {
            qlm::console_setup(qlm::posix_terminal(), [] { qlm::write_text("saved"); });
            qlm::set_interrupt_cleanup_path(temporary.c_str());
            note("working");
            if (fatal) {
                wait_go();
                qlm::fail_with_name(qlm::texts::kDictionaryWriteError, "BOOK.QLM");
            }
            qlm::console().start_polling();
            for (auto deadline = Clock::now() + 10s; Clock::now() < deadline; usleep(1000))
                if (qlm::escape_pressed()) qlm::confirm_abort();
            _exit(91);
        });
        ASSERT_TRUE(child.wait_note("working"));
        ASSERT_FALSE(same_modes(child.modes_now(), child.modes_before())) << "modes taken while working";
        c.end_it(child, child.pid());
        Child::End end = child.finish();
        EXPECT_EQ(end.exit_code, c.exit_code);
        EXPECT_TRUE(same_modes(child.modes_now(), child.modes_before()));
        const std::string& out = child.output();
        ASSERT_NE(out.rfind(kShow), std::string::npos);
        EXPECT_GT(out.rfind(kShow), out.rfind(kHide)) << "the cursor is shown last";
        EXPECT_FALSE(std::filesystem::exists(temporary));
    }
}

}  // namespace
