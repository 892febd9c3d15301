// The in-memory terminal that tests drive the console services and whole runs with.
#include "console/terminal.h"

namespace qlm {

void MemoryTerminal::write_control(Control control) {
    if (!screen) return;
    switch (control) {
        case Control::HideCursor: output += "<hide>"; break;
        case Control::ShowCursor: output += "<show>"; break;
        case Control::ClearToEndOfLine: output += "<clear>"; break;
        case Control::EchoColumn: output += "<echo>"; break;
    }
}

bool MemoryTerminal::poll_escape() {
    ++polls;
    if (polls == escape_at_poll) typed_keys.push_front(kEscapeKey);
    if (typed_keys.empty()) return false;
    bool escape = typed_keys.front() == kEscapeKey;
    typed_keys.clear();
    return escape;
}

int MemoryTerminal::read_key() {
    if (input_keys.empty()) return kEndOfInput;
    int key = input_keys.front();
    input_keys.pop_front();
    return key;
}

bool MemoryTerminal::read_line(std::string& line) {
    if (input_lines.empty()) return false;
    line = input_lines.front();
    input_lines.pop_front();
    return true;
}

}  // namespace qlm
