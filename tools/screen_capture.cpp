// Runs a program on a pseudo-terminal and prints the screen it leaves behind, as a terminal
// of the given width would show it: carriage returns, backspaces, tabs, clearing to the end
// of the line and cursor moves applied, UTF-8 characters one column each. Standard input
// comes from a file (default /dev/null), so questions are answered as if typed ahead. The
// README's output blocks are made with it.
// Usage: screen_capture [-i INPUT] [-c COLUMNS] PROGRAM [ARGUMENT...]
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Screen {
public:
    explicit Screen(std::size_t columns) : columns_(columns) {}

    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) i = feed_at(bytes, i);
    }

    void print() const {
        std::size_t last = rows_.size();
        while (last > 0 && rows_[last - 1].empty()) --last;
        for (std::size_t r = 0; r < last; ++r) {
            std::string line;
            for (const std::string& cell : rows_[r]) line += cell.empty() ? " " : cell;
            while (!line.empty() && line.back() == ' ') line.pop_back();
            std::printf("%s\n", line.c_str());
        }
    }

private:
    std::vector<std::string>& row() {
        if (rows_.size() <= row_) rows_.resize(row_ + 1);
        return rows_[row_];
    }

    void put(const std::string& character) {
        if (column_ >= columns_) {
            column_ = 0;
            ++row_;
        }
        std::vector<std::string>& cells = row();
        if (cells.size() <= column_) cells.resize(column_ + 1);
        cells[column_++] = character;
    }

    void clear_to_end_of_line() {
        std::vector<std::string>& cells = row();
        if (cells.size() > column_) cells.resize(column_);
    }

    // One control sequence ESC [ parameters final; gives the index after it.
    std::size_t control_sequence(const std::string& bytes, std::size_t i) {
        std::string parameters;
        while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E)) parameters += bytes[i++];
        if (i >= bytes.size()) return i;
        const char final_byte = bytes[i++];
        const int n = parameters.empty() || parameters[0] == '?' ? 0 : std::atoi(parameters.c_str());
        switch (final_byte) {
            case 'K': if (n == 0) clear_to_end_of_line(); break;
            case 'A': row_ -= std::min<std::size_t>(row_, n == 0 ? 1 : n); break;
            case 'G': column_ = n == 0 ? 0 : static_cast<std::size_t>(n - 1); break;
            default: break;  // cursor shape, colours: nothing on the captured screen
        }
        return i;
    }

    std::size_t feed_at(const std::string& bytes, std::size_t i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
            case '\r': column_ = 0; return i + 1;
            case '\n': ++row_; row(); return i + 1;
            case '\b': if (column_ > 0) --column_; return i + 1;
            case '\t': do put(" "); while (column_ % 8 != 0); return i + 1;
            case 0x1B:
                if (i + 1 < bytes.size() && bytes[i + 1] == '[') return control_sequence(bytes, i + 2);
                return i + 1;
            default: break;
        }
        if (c < 0x20) return i + 1;
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        length = std::min(length, bytes.size() - i);
        put(bytes.substr(i, length));
        return i + length;
    }

    std::size_t columns_;
    std::size_t row_ = 0, column_ = 0;
    std::vector<std::vector<std::string>> rows_;
};

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: screen_capture [-i INPUT] [-c COLUMNS] PROGRAM [ARGUMENT...]\n");
    std::exit(2);
}

// The child: a session of its own whose controlling terminal is the pseudo-terminal.
[[noreturn]] void run_child(const char* terminal_name, const char* input, char** argv) {
    setsid();
    const int terminal = open(terminal_name, O_RDWR);
    const int in = open(input, O_RDONLY);
    if (terminal < 0 || in < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(126);
    dup2(in, 0);
    dup2(terminal, 1);
    dup2(terminal, 2);
    close(in);
    close(terminal);
    execvp(argv[0], argv);
    _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
    const char* input = "/dev/null";
    std::size_t columns = 100;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; first += 2) {
        if (first + 1 >= argc) usage();
        if (std::strcmp(argv[first], "-i") == 0)
            input = argv[first + 1];
        else if (std::strcmp(argv[first], "-c") == 0)
            columns = static_cast<std::size_t>(std::atoi(argv[first + 1]));
        else
            usage();
    }
    if (first >= argc || columns == 0) usage();

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("screen_capture: no pseudo-terminal");
        return 2;
    }
    const std::string terminal_name = ptsname(master);
    struct winsize size{};
    size.ws_row = 50;
    size.ws_col = static_cast<unsigned short>(columns);
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        close(master);
        const int terminal = open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
        if (terminal >= 0) ioctl(terminal, TIOCSWINSZ, &size);
        run_child(terminal_name.c_str(), input, argv + first);
    }

    Screen screen(columns);
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            screen.feed(std::string(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // EIO once the child and everything it started have closed the terminal
    }
    int status = 0;
    waitpid(child, &status, 0);
    screen.print();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
