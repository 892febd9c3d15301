// The builder's console during the walk: held writes, or the real terminal.
#include "builder/held_output.h"

namespace qlm {

void OrderedTerminal::write_text(std::string_view cp866) {
    if (auto* writes = held())
        writes->push_back({HeldWrite::Text, Control::HideCursor, std::string(cp866)});
    else
        real_.write_text(cp866);
}

void OrderedTerminal::write_name(std::string_view bytes) {
    if (auto* writes = held())
        writes->push_back({HeldWrite::Name, Control::HideCursor, std::string(bytes)});
    else
        real_.write_name(bytes);
}

void OrderedTerminal::write_control(Control control) {
    if (auto* writes = held())
        writes->push_back({HeldWrite::ControlSequence, control, {}});
    else
        real_.write_control(control);
}

void OrderedTerminal::flush() {
    if (put_off_flushes_) return;
    if (auto* writes = held())
        writes->push_back({HeldWrite::Flush, Control::HideCursor, {}});
    else
        real_.flush();
}

}  // namespace qlm
