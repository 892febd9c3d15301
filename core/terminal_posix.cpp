// Placeholder console on standard output; the real terminal layer replaces it.
#include <cstdio>
#include <unistd.h>

#include "terminal.h"

namespace qlm {

namespace {

const char* cleanup_path = nullptr;

class PlainTerminal : public Terminal {
public:
    void write_text(std::string_view cp866) override { std::fwrite(cp866.data(), 1, cp866.size(), stdout); }
    void write_name(std::string_view bytes) override { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }
    void write_control(Control) override {}
    void flush() override { std::fflush(stdout); }
    bool is_screen() const override { return false; }
    void start_polling() override {}
    bool poll_escape() override { return false; }
    void discard_keys() override {}
    int read_key() override {
        int c = std::getchar();
        return c == EOF ? kEndOfInput : c;
    }
    bool read_line(std::string& line) override {
        line.clear();
        int c;
        bool any = false;
        while ((c = std::getchar()) != EOF) {
            any = true;
            if (c == '\n') break;
            line.push_back(static_cast<char>(c));
        }
        return any;
    }
    void restore() override { std::fflush(stdout); }
};

}  // namespace

Terminal& posix_terminal() {
    static PlainTerminal terminal;
    return terminal;
}

void set_interrupt_cleanup_path(const char* path) { cleanup_path = path; }

}  // namespace qlm
