// The console services both programs talk through: one-line fatal errors, yes/no questions,
// the Escape key with its abort question, the cursor, and the in-place editing of the line.
// They work on the terminal given to console_setup, so tests can run them on a MemoryTerminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "terminal.h"

namespace qlm {

// What a confirmed abort does; it ends the process and does not return.
using AbortAction = std::function<void()>;

// Done by each program before it writes anything: notes the cursor as visible, hides it.
void console_setup(Terminal& terminal, AbortAction abort_action);
Terminal& console();

// Writing: own texts, names, numbers.
void write_text(std::string_view cp866);
void write_name(std::string_view bytes);
void write_number(long long value);

// Flushes, gives the terminal back and ends the process.
[[noreturn]] void end_program(int exit_code);

[[noreturn]] void fail_with_message(std::string_view message);
[[noreturn]] void fail_with_name(std::string_view message, std::string_view name);
[[noreturn]] void out_of_memory();
[[noreturn]] void command_line_error();

void hide_cursor();
void restore_cursor();
void clear_line();
void flush_keyboard();
bool escape_pressed();
void step_back(std::uint8_t n);
bool ask_yes_no(std::string_view question);
// Returns only when the user declines; a yes runs the abort action.
void confirm_abort();

}  // namespace qlm
