// Whether a file is still as it was when it was looked at: what a program that read a file
// ahead of its use checks before it uses what it read. What to do with a changed file is the
// caller's.
#pragma once

#include <cstdint>
#include <string>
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

// What a program read of a file that it may later save over: the file's path with every link
// resolved, and its state as it was opened for the read.
struct ReadFile {
    std::string path;
    FileState state;
};

// The state of the file open on fd; false when fstat fails.
bool open_file_state(int fd, FileState& state);
// The state of the regular file of that name, the name found as open_regular_file
// (open_files.h) finds it, without opening it; false when there is none.
bool regular_file_state(std::string_view name, FileState& state);
// The ReadFile of the file open on fd, opened under path; false when either is not to be had.
bool read_file_of(int fd, std::string_view path, ReadFile& read);
// The ReadFile of the file at path as it is now, opened anew for it (which revalidates its
// attributes on NFS): 0, or the errno (ENOENT for none) with read left empty.
int look_at_file(const std::string& path, ReadFile& read);
// The path with every link resolved; of a name that does not exist, its folder's so resolved
// and the name itself. Empty when not even the folder exists.
std::string resolved_path(std::string_view path);

}  // namespace qlm
