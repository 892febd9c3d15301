// What qlm writes: its output on standard output through one buffer, and its error lines
// "qlm: NAME: message" on standard error. A reader that has gone away (qlm list D | head)
// ends the program quietly, as it ends coreutils: by SIGPIPE.
#pragma once

#include <string>
#include <string_view>

namespace qlm {

class Output {
public:
    // fd -1: nothing is written anywhere, everything stays in buffer() (for tests).
    static constexpr int kInMemory = -1;

    explicit Output(int fd = 1) : fd_(fd) { buffer_.reserve(kFlushSize); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= kFlushSize) flush();
    }
    // For writing in place: append to it, then call wrote().
    std::string& buffer() { return buffer_; }
    void wrote() {
        if (buffer_.size() >= kFlushSize) flush();
    }
    void flush();

    // A write failed for another reason than a closed pipe (a full disk, say): what errno
    // said, 0 when nothing failed. Later output is dropped.
    int error() const { return error_; }

private:
    static constexpr std::size_t kFlushSize = 1 << 16;
    int fd_;
    int error_ = 0;
    std::string buffer_;
};

// One line on standard error: "qlm: name: message", or "qlm: message" for no name.
void report_error(std::string_view name, std::string_view message);
void report_error(std::string_view message);

// Flushes output and tells of a failed write as "qlm: standard output: ..."; false then.
bool finish_output(Output& output);

}  // namespace qlm
