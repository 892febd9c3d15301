// The reader keeps what it has read but not taken in one buffer, and drops what it has taken
// from it whenever it reads more, so that the buffer never holds more than a header and one
// read's worth beyond the body in hand.
#include "qlm/lsp_messages.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace qlm {

namespace {

constexpr std::size_t kReadSize = 1 << 16;
constexpr std::string_view kLengthName = "Content-Length";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool MessageReader::fill() {
    if (ended_) return false;
    if (at_ > 0) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kReadSize);
    const std::size_t got = read_(buffer_.data() + had, kReadSize);
    buffer_.resize(had + got);
    if (got == 0) ended_ = true;
    return got != 0;
}

// One line of the header, without its CR LF (a bare LF is taken too); false at the end of
// the input or when the header grows past its limit (frame then says why).
bool MessageReader::read_header_line(std::string& line, Frame& frame) {
    for (;;) {
        const std::size_t feed = buffer_.find('\n', at_);
        if (feed != std::string::npos) {
            std::size_t end = feed;
            if (end > at_ && buffer_[end - 1] == '\r') --end;
            line.assign(buffer_, at_, end - at_);
            at_ = feed + 1;
            return true;
        }
        if (buffer_.size() - at_ > kMaxHeaderSize) {
            frame.kind = Frame::BadHeader;
            frame.problem = "a header line longer than " + std::to_string(kMaxHeaderSize) + " bytes";
            at_ = buffer_.size();
            return false;
        }
        if (!fill()) return false;
    }
}

void MessageReader::skip_to_next_header() {
    for (;;) {
        const std::size_t found = buffer_.find(kLengthName, at_);
        if (found != std::string::npos) {
            at_ = found;
            return;
        }
        // Keep what could be the start of the name, cut by the end of what was read.
        at_ = std::max(at_, buffer_.size() - std::min(buffer_.size() - at_, kLengthName.size() - 1));
        if (!fill()) return;
    }
}

bool MessageReader::take_body(std::size_t size, std::string& body) {
    body.clear();
    body.reserve(size);
    while (body.size() < size) {
        if (at_ == buffer_.size() && !fill()) return false;
        const std::size_t n = std::min(size - body.size(), buffer_.size() - at_);
        body.append(buffer_, at_, n);
        at_ += n;
    }
    return true;
}

bool MessageReader::drop_body(std::size_t size) {
    while (size > 0) {
        if (at_ == buffer_.size() && !fill()) return false;
        const std::size_t n = std::min(size, buffer_.size() - at_);
        at_ += n;
        size -= n;
    }
    return true;
}

Frame MessageReader::next() {
    Frame frame;
    if (resync_) {
        skip_to_next_header();
        resync_ = false;
    }
    std::optional<std::size_t> length;
    std::string problem;
    std::size_t header_size = 0;
    std::string line;
    for (;;) {
        if (!read_header_line(line, frame)) {
            if (frame.kind == Frame::BadHeader) resync_ = true;
            return frame;
        }
        header_size += line.size() + 2;
        if (line.empty()) {
            // Blank lines before a header are stray line ends, not an empty header.
            if (header_size == 2 && !length && problem.empty()) {
                header_size = 0;
                continue;
            }
            break;
        }
        if (header_size > kMaxHeaderSize) problem = "a header longer than " + std::to_string(kMaxHeaderSize) + " bytes";
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            if (problem.empty()) problem = "a header line without a colon";
            continue;
        }
        if (!same_name(trimmed(std::string_view(line).substr(0, colon)), kLengthName)) continue;
        const std::string_view value = trimmed(std::string_view(line).substr(colon + 1));
        std::size_t number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
            if (problem.empty()) problem = "a Content-Length that is not a number";
            continue;
        }
        length = number;
    }
    if (problem.empty() && !length) problem = "a header without Content-Length";
    if (!problem.empty()) {
        frame.kind = Frame::BadHeader;
        frame.problem = problem;
        resync_ = true;
        return frame;
    }
    if (*length > max_body_) {
        if (!drop_body(*length)) return Frame{};
        frame.kind = Frame::TooLarge;
        frame.problem = "a message of " + std::to_string(*length) + " bytes, over the limit of " +
                        std::to_string(max_body_) + ", dropped";
        return frame;
    }
    if (!take_body(*length, frame.body)) return Frame{};
    frame.kind = Frame::Message;
    return frame;
}

std::string framed(std::string_view body) {
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out.append(body);
    return out;
}

}  // namespace qlm
