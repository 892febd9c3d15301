// Reading standard input for the terminal.
#include "console/input_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "core/code_pages.h"
#include "core/utf8.h"

namespace qlm {

bool InputReader::fill(int wait_ms) {
    head_ = tail_ = 0;
    for (;;) {
        if (wait_ms >= 0) {
            pollfd in{STDIN_FILENO, POLLIN, 0};
            int ready = ::poll(&in, 1, wait_ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
        }
        ssize_t n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
        if (n > 0) {
            tail_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN && wait_ms < 0) {
            pollfd in{STDIN_FILENO, POLLIN, 0};
            ::poll(&in, 1, -1);
            continue;
        }
        return false;  // a hung-up terminal reads as the end of input
    }
}

void skip_key_sequence(InputReader& input) {
    int introducer = input.next();
    if (introducer == '[' && input.peek(kSequenceWaitMs) == '[') {
        input.next();
        if (input.peek(kSequenceWaitMs) >= 0) input.next();
        return;
    }
    for (;;) {
        int c = input.peek(kSequenceWaitMs);
        if (c < 0x20 || c > 0x7E) return;
        input.next();
        if (c >= 0x40) return;  // the final byte
    }
}

int read_utf8_key(InputReader& input, int lead) {
    const Utf8Lead form = utf8_lead(static_cast<unsigned char>(lead));
    if (!form.valid || form.continuations == 0) return -1;
    char32_t code = static_cast<char32_t>(lead & form.payload());
    for (int i = 0; i < form.continuations; ++i) {
        int c = input.peek(kSequenceWaitMs);
        const int lowest = i == 0 ? form.lowest : 0x80, highest = i == 0 ? form.highest : 0xBF;
        if (c < lowest || c > highest) return -1;
        input.next();
        code = (code << 6) | static_cast<char32_t>(c & 0x3F);
    }
    int byte = cp866_from_unicode(code);
    return byte >= 0x80 ? byte : -1;
}

}  // namespace qlm
