// The console services, written against the terminal seam: what the programs say and ask
// is decided here, how it reaches the screen and keyboard is the terminal's business.
#include "console/console.h"

#include <charconv>
#include <cstdlib>
#include <utility>

#include "console/texts.h"

namespace qlm {

namespace {

struct ConsoleState {
    Terminal* terminal = nullptr;
    AbortAction abort_action;
};

ConsoleState& state() {
    static ConsoleState console_state;
    return console_state;
}

}  // namespace

void console_setup(Terminal& terminal, AbortAction abort_action) {
    state().terminal = &terminal;
    state().abort_action = std::move(abort_action);
    hide_cursor();
}

void use_terminal(Terminal& terminal) { state().terminal = &terminal; }

void set_abort_action(AbortAction abort_action) { state().abort_action = std::move(abort_action); }

Terminal& console() {
    if (state().terminal == nullptr) state().terminal = &posix_terminal();
    return *state().terminal;
}

void write_text(std::string_view cp866) { console().write_text(cp866); }
void write_name(std::string_view bytes) { console().write_name(bytes); }

void write_number(long long value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    console().write_text(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void end_program(int exit_code) {
    Terminal& terminal = console();
    terminal.flush();
    terminal.restore();
    std::exit(exit_code);
}

void fail_with_message(std::string_view message) {
    write_text(" ! ");
    write_text(message);
    write_text("\n");
    end_program(1);
}

void fail_with_name(std::string_view message, std::string_view name) {
    write_text(" ! ");
    write_text(message);
    write_text(": \"");
    write_name(name);
    write_text("\"\n");
    end_program(1);
}

void report_with_reason(std::string_view message, std::string_view name, std::string_view reason,
                        bool system_reason) {
    write_text(" ! ");
    write_text(message);
    write_text(": \"");
    write_name(name);
    write_text("\" (");
    if (system_reason)
        write_name(reason);
    else
        write_text(reason);
    write_text(")\n");
}

void out_of_memory() { fail_with_message(texts::kOutOfMemory); }
void command_line_error() { fail_with_message(texts::kCommandLineError); }

void hide_cursor() {
    console().write_control(Control::HideCursor);
    console().flush();
}

void restore_cursor() {
    console().write_control(Control::ShowCursor);
    console().flush();
}

void clear_line() {
    Terminal& terminal = console();
    terminal.write_text("\r");
    terminal.write_control(Control::ClearToEndOfLine);
    terminal.flush();
}

void flush_keyboard() { console().discard_keys(); }

bool escape_pressed() { return console().poll_escape(); }

void step_back(std::uint8_t n) {
    static constexpr std::string_view kBackspaces(
        "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"
        "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b");
    while (n > 0) {
        std::uint8_t piece = n < kBackspaces.size() ? n : static_cast<std::uint8_t>(kBackspaces.size());
        console().write_text(kBackspaces.substr(0, piece));
        n = static_cast<std::uint8_t>(n - piece);
    }
}

bool ask_yes_no(std::string_view question) {
    write_text(question);
    write_text(texts::kYesNoTail);
    restore_cursor();
    for (;;) {
        int key = console().read_key();
        if (key == kEndOfInput) return false;
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        if (key == 'Y' || key == 0x84 || key == 0xA4) return true;
        if (key == 'N' || key == kEscapeKey) return false;
    }
}

void confirm_abort() {
    if (ask_yes_no(texts::kAbortQuestion)) {
        if (state().abort_action) state().abort_action();
        end_program(0);
    }
    // The 11 characters of " - прервать" and the 8 of " (Y/N) ?".
    step_back(19);
    console().write_control(Control::ClearToEndOfLine);
    hide_cursor();
}

}  // namespace qlm
