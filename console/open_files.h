// Opening the files the programs read: regular files only (a FIFO or a device is refused,
// never waited on), by a name as given or resolved, and their 64-bit sizes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qlm {

// How open_exact_file went.
enum class OpenResult { Opened, CannotOpen, Folder, NotRegularFile };

// Opens the file at path exactly as given (no case folding, a backslash an ordinary byte)
// for reading in binary mode when it is a regular file; null otherwise, with why in result
// (and errno telling why for CannotOpen). A FIFO or a device is refused, never waited on.
std::FILE* open_exact_file(const std::string& path, OpenResult* result = nullptr);

// Opens a regular file for reading in binary mode, resolving the name; null when it cannot
// (also for a directory, a FIFO or a device, which are never waited on).
std::FILE* open_for_reading(std::string_view name);
// The same file as a descriptor, with its size, in as few calls as it takes (the name as
// given is tried first, as resolve_name would); -1 when it cannot be opened.
int open_regular_file(std::string_view name, std::uint64_t& size);

// Size of an open file, 64-bit; the file's position is left where it was. 0 for a file
// that cannot be sought.
std::uint64_t file_size(std::FILE* file);

}  // namespace qlm
