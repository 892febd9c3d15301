// The loops over EINTR and short counts.
#include "core/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace qlm {

ssize_t read_some(int fd, void* buffer, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t pread_some(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    ssize_t n;
    do {
        n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n;
}

std::size_t read_fully(int fd, void* buffer, std::size_t size, bool& failed) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t got = 0;
    failed = false;
    while (got < size) {
        ssize_t n = read_some(fd, bytes + got, size - got);
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::size_t pread_fully(int fd, void* buffer, std::size_t size, std::uint64_t offset, bool& failed) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t got = 0;
    failed = false;
    while (got < size) {
        ssize_t n = pread_some(fd, bytes + got, size - got, offset + got);
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

bool write_fully(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n;
        do {
            n = ::write(fd, bytes, size);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace qlm
