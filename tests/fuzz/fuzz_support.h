// What every fuzz target shares: a console that writes nowhere, input copied into buffers of
// exactly its size (so that AddressSanitizer sees a read one byte past it), the input as an
// open file, and a check that stops the run with a message the finding can be read by.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/terminal.h"

namespace fuzz {

// Installed once; its output is dropped before every input so that it never grows.
inline qlm::MemoryTerminal& quiet_console() {
    static qlm::MemoryTerminal* terminal = [] {
        auto* t = new qlm::MemoryTerminal;
        qlm::console_setup(*t, nullptr);
        return t;
    }();
    terminal->output.clear();
    terminal->typed_keys.clear();
    terminal->polls = 0;
    return *terminal;
}

[[noreturn]] inline void failed(const char* file, int line, const char* what) {
    std::fprintf(stderr, "\n*** fuzz check failed at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                         \
    do {                                                              \
        if (!(condition)) ::fuzz::failed(__FILE__, __LINE__, #condition); \
    } while (0)

// A copy of bytes on the heap with nothing behind it.
class ExactBuffer {
public:
    explicit ExactBuffer(std::string_view bytes)
        : size_(bytes.size()), data_(new char[bytes.size() == 0 ? 1 : bytes.size()]) {
        if (size_ != 0) std::memcpy(data_.get(), bytes.data(), size_);
    }
    // The bytes and a zero byte, and nothing after that.
    static ExactBuffer terminated(std::string_view bytes) {
        std::string text(bytes);
        return ExactBuffer(std::string_view(text.c_str(), text.size() + 1));
    }
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_.get(), size_}; }

private:
    std::size_t size_;
    std::unique_ptr<char[]> data_;
};

// The bytes as a read-only stream, as the programs open their files: binary, no translation.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes) : buffer_(bytes) {
        file_ = fmemopen(buffer_.data(), buffer_.size(), "rb");
        if (file_ == nullptr) failed(__FILE__, __LINE__, "fmemopen");
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { std::fclose(file_); }
    std::FILE* get() const { return file_; }

private:
    ExactBuffer buffer_;
    std::FILE* file_;
};

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
