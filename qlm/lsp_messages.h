// The base protocol of the Language Server Protocol: messages framed by a header of
// "Name: value" lines ended by an empty line, of which Content-Length gives the size of the
// body that follows. Reads frames from any byte source and frames bodies for writing; what a
// body says (JSON-RPC) is the server's.
//
// Bad framing never stops the reader: a header it cannot read is reported and the reader
// looks for the next "Content-Length" to carry on from; a body over the limit is read
// through and dropped. Only the end of the input ends it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qlm {

// The largest body taken; a larger one is read through and dropped.
inline constexpr std::size_t kMaxBodySize = std::size_t{64} << 20;
// The largest header taken.
inline constexpr std::size_t kMaxHeaderSize = std::size_t{64} << 10;

struct Frame {
    enum Kind {
        Message,      // body holds the message
        BadHeader,    // problem says what was wrong; the reader has moved on
        TooLarge,     // a body of more than the limit was dropped; problem says how large
        End,          // the input ended (what it cut short is dropped)
    };
    Kind kind = End;
    std::string body;
    std::string problem;
};

class MessageReader {
public:
    // read(buffer, size) gives up to size bytes, 0 at the end of the input. The limit is
    // kMaxBodySize but for tests of the limit itself.
    explicit MessageReader(std::function<std::size_t(char*, std::size_t)> read, std::size_t max_body = kMaxBodySize)
        : read_(std::move(read)), max_body_(max_body) {}

    Frame next();

private:
    bool fill();                         // more bytes into the buffer; false at the end
    bool read_header_line(std::string& line, Frame& frame);
    void skip_to_next_header();
    bool take_body(std::size_t size, std::string& body);
    bool drop_body(std::size_t size);

    std::function<std::size_t(char*, std::size_t)> read_;
    std::size_t max_body_;
    std::string buffer_;
    std::size_t at_ = 0;  // the first byte of buffer_ not yet taken
    bool ended_ = false;
    bool resync_ = false;  // after a bad header: look for the next Content-Length first
};

// The body with its header, ready to write.
std::string framed(std::string_view body);

}  // namespace qlm
