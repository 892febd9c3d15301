// Opening a path exactly as given (no case folding, a backslash an ordinary byte) for reading,
// when it is a regular file: a folder, a FIFO or a device is refused and never waited on.
// Resolving names the DOS way is console/names.h's.
#pragma once

#include <cstdio>
#include <string>

namespace qlm {

// How open_exact_file went.
enum class OpenResult { Opened, CannotOpen, Folder, NotRegularFile };

// Opens the file at path exactly as given (no case folding, a backslash an ordinary byte)
// for reading in binary mode when it is a regular file; null otherwise, with why in result
// (and errno telling why for CannotOpen). A FIFO or a device is refused, never waited on.
std::FILE* open_exact_file(const std::string& path, OpenResult* result = nullptr);

}  // namespace qlm
