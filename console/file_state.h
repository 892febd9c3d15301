// Whether a file is still as it was when it was looked at: what a program that read a file
// ahead of its use checks before it uses what it read. What to do with a changed file is the
// caller's.
#pragma once

#include <cstdint>
#include <string_view>

namespace qlm {

// The same device and inode, size, and modification and change times to the nanosecond.
struct FileState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_s = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_s = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileState&) const = default;
};

// The state of the file open on fd; false when fstat fails.
bool open_file_state(int fd, FileState& state);
// The state of the regular file of that name, the name found as open_regular_file
// (open_files.h) finds it, without opening it; false when there is none.
bool regular_file_state(std::string_view name, FileState& state);

}  // namespace qlm
