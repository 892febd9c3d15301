// Reading and writing file descriptors so that a signal never cuts a call short: every loop
// over EINTR and short counts of the project is one of these. What a failure means is the
// caller's.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace qlm {

// One read(2) or pread(2), tried again when a signal interrupts it: the bytes read, 0 at the
// end, -1 on an error (errno says which).
ssize_t read_some(int fd, void* buffer, std::size_t size);
ssize_t pread_some(int fd, void* buffer, std::size_t size, std::uint64_t offset);

// Reads until size bytes are in or the file ends; gives the bytes read, and failed says
// whether an error ended it (errno then says which).
std::size_t read_fully(int fd, void* buffer, std::size_t size, bool& failed);
std::size_t pread_fully(int fd, void* buffer, std::size_t size, std::uint64_t offset, bool& failed);

// Writes every byte; false on an error (errno says which; EIO for a write that took none).
bool write_fully(int fd, const void* data, std::size_t size);

}  // namespace qlm
