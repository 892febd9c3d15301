// The builder's console during the walk on every core: the real terminal, except that what
// the main thread says about a file while earlier files are still being scanned is held back,
// to be written in its place by the walk. Which output is held, and when it is let out, is
// the walk's (text_walk.h); how bytes reach the screen is the terminal's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace qlm {

// What the walk said while it had to hold it back, to be written in its place.
struct HeldWrite {
    enum Kind : std::uint8_t { Text, Name, ControlSequence, Flush } kind;
    Control control = Control::HideCursor;
    std::string bytes;
};

// Says where output must be held back for now; null while it may be written.
class OutputHolder {
public:
    virtual std::vector<HeldWrite>* held_writes() = 0;

protected:
    ~OutputHolder() = default;
};

// The builder's console: the real terminal, except while the walk holds output back.
class OrderedTerminal final : public Terminal {
public:
    explicit OrderedTerminal(Terminal& real) : real_(real) {}
    void hold_for(OutputHolder* holder) { holder_ = holder; }
    // Off a screen, the flushes of the walk's many small steps are put off to its end: a
    // file or a pipe gets the output in large writes.
    void put_off_flushes(bool put_off) { put_off_flushes_ = put_off && !real_.is_screen(); }
    Terminal& real() { return real_; }

    void write_text(std::string_view cp866) override;
    void write_name(std::string_view bytes) override;
    std::string console_form(std::string_view cp866) const override { return real_.console_form(cp866); }
    void write_control(Control control) override;
    void flush() override;
    bool is_screen() const override { return real_.is_screen(); }
    void start_polling() override { real_.start_polling(); }
    bool poll_escape() override { return real_.poll_escape(); }
    void discard_keys() override { real_.discard_keys(); }
    int read_key() override { return real_.read_key(); }
    bool read_line(std::string& line) override { return real_.read_line(line); }
    void restore() override { real_.restore(); }
    void set_output_beside(bool beside) override { real_.set_output_beside(beside); }
    void settle_output() override { real_.settle_output(); }
    std::unique_ptr<char[]> write_block(std::unique_ptr<char[]> block, std::size_t size,
                                        std::size_t capacity) override {
        return real_.write_block(std::move(block), size, capacity);
    }

private:
    std::vector<HeldWrite>* held() { return holder_ ? holder_->held_writes() : nullptr; }

    Terminal& real_;
    OutputHolder* holder_ = nullptr;
    bool put_off_flushes_ = false;
};

}  // namespace qlm
