// Opening the files the programs read by a name resolved as names.h says: regular files only
// (a FIFO or a device is refused, never waited on), and their 64-bit sizes. Opening a path
// exactly as given is core/regular_files.h's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/regular_files.h"

namespace qlm {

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
