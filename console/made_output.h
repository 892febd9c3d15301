// Output described where it is handed over and made where it is written: long runs of bytes
// that cost less to make again than to carry from one thread's caches to another's. What the
// bytes are is the maker's; when they are made, the terminal's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qlm {

class MadeOutput {
public:
    // The least room that make is given.
    static constexpr std::size_t kLeastRoom = 4096;

    virtual ~MadeOutput() = default;
    // How many bytes it makes in all, known before any is made.
    virtual std::uint64_t size() const = 0;
    // Makes the next bytes into out, which has room for room bytes (kLeastRoom or more);
    // gives how many, none once every byte is made.
    virtual std::size_t make(char* out, std::size_t room) = 0;
};

}  // namespace qlm
