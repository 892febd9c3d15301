// What the language server sends, on its way to the client: framed and queued, and written
// as the client takes it, so that a client that reads slowly holds up no more than its own
// pipe. The server goes on reading and answering meanwhile; a document's diagnostics that
// have not yet begun to be written give way to newer ones of the same document (put at the
// end, after what was queued before them), so that such a client gets the latest rather than
// every one, and the queue never holds more than one of them for a document. When to write
// (the wait for input and output) is the command's.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace qlm {

class OutputQueue {
public:
    // Writes to fd; a pipe or a socket is made not to block (and made to block again by
    // finish()), another file is written as before, each message whole.
    explicit OutputQueue(int fd);
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    int fd() const { return fd_; }
    // A message body: queued, and as much written as fd takes now.
    void send(std::string_view body);
    // Writes as much as fd takes now.
    void write_some();
    bool waiting() const { return !queue_.empty() && !failed_; }
    // The client has stopped reading (a write failed): nothing more is written.
    bool failed() const { return failed_; }
    // At the end: everything left written, waiting as long as it takes.
    void finish();

private:
    struct Queued {
        std::string bytes;      // the framed message
        std::string document;   // the uri of a publishDiagnostics, else empty
    };
    void drop_unbegun(std::string_view document);

    int fd_;
    bool nonblocking_ = false;
    int flags_before_ = 0;
    std::deque<Queued> queue_;
    std::size_t written_ = 0;  // of the front message
    bool failed_ = false;
};

}  // namespace qlm
