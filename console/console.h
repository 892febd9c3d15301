// The console services both programs talk through: one-line fatal errors, yes/no questions,
// the Escape key with its abort question, the cursor, and the in-place editing of the line.
// They work on the terminal given to console_setup, so tests can run them on a MemoryTerminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "console/terminal.h"

namespace qlm {

// What a confirmed abort does; it ends the process and does not return.
using AbortAction = std::function<void()>;

// Done by each program before it writes anything: notes the cursor as visible, hides it.
// The abort action may be null (a confirmed abort then just ends with exit code 0).
void console_setup(Terminal& terminal, AbortAction abort_action);
// Another terminal for the console from now on, without a set-up of its own.
void use_terminal(Terminal& terminal);
// For a program whose abort action needs what it builds after the set-up.
void set_abort_action(AbortAction abort_action);
// The terminal of the set-up; the process's own console when there was none.
Terminal& console();

// Writing: own texts, names, numbers.
void write_text(std::string_view cp866);
void write_name(std::string_view bytes);
void write_number(long long value);

// Flushes, gives the terminal back (cursor shown, modes restored) and ends the process.
[[noreturn]] void end_program(int exit_code);

// " ! message\n", exit code 1. Nothing is asked or saved; the terminal is given back all
// the same, so that the user's shell does not inherit a hidden cursor.
[[noreturn]] void fail_with_message(std::string_view message);
// " ! message: "name"\n", the name written as the bytes it is.
[[noreturn]] void fail_with_name(std::string_view message, std::string_view name);
// " ! message: "name" (reason)\n": the reason an own text (CP866) or, where system_reason,
// the system's (strerror's, in the console's encoding, so written as the bytes it is).
void report_with_reason(std::string_view message, std::string_view name, std::string_view reason,
                        bool system_reason);
[[noreturn]] void out_of_memory();
[[noreturn]] void command_line_error();

void hide_cursor();
void restore_cursor();
void clear_line();
void flush_keyboard();
// Whether the first waiting key is Escape; every waiting key is thrown away.
bool escape_pressed();
void step_back(std::uint8_t n);
// Writes question and " (Y/N) ?", shows the cursor and waits for Y/Д (yes) or N/Escape (no);
// other keys are ignored. End of input answers no.
bool ask_yes_no(std::string_view question);
// " - прервать (Y/N) ?" after the caller's progress text. Returns only when the user declines,
// with the question wiped and the cursor hidden; a yes runs the abort action.
void confirm_abort();

}  // namespace qlm
