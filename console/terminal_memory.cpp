// The in-memory terminal that tests drive the console services and whole runs with.
#include "console/terminal.h"

#include <utility>

namespace qlm {

void MemoryTerminal::write_control(Control control) {
    make_held();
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

void MemoryTerminal::write_made(std::unique_ptr<MadeOutput> made) {
    if (!takes_made) return Terminal::write_made(std::move(made));
    held_made_.push_back(std::move(made));
}

void MemoryTerminal::make_held() {
    std::vector<std::unique_ptr<MadeOutput>> held = std::move(held_made_);
    held_made_.clear();
    for (auto& made : held) {
        const std::size_t before = output.size();
        const std::uint64_t size = made->size();
        Terminal::write_made(std::move(made));
        // A maker that miscounts its bytes would cut the writer's writes in the wrong places.
        if (output.size() - before != size) output += "<made output of the wrong size>";
    }
}

int MemoryTerminal::read_key() {
    make_held();
    if (input_keys.empty()) return kEndOfInput;
    int key = input_keys.front();
    input_keys.pop_front();
    return key;
}

bool MemoryTerminal::read_line(std::string& line) {
    make_held();
    if (input_lines.empty()) return false;
    line = input_lines.front();
    input_lines.pop_front();
    return true;
}

}  // namespace qlm
