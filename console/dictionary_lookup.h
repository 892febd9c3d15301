// Where a dictionary named on the command line is found: in place, along PATH, then beside
// the installed program. Names are resolved as names.h says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qlm {

// A dictionary name looked for in place, then in each directory of PATH (':'-separated,
// empty entries skipped), then in ../share/quillmark beside the running program, where an
// installation keeps EMPTY.QLM. A name with '*' or '?', or without a file-name part, is never
// found. Any directory entry of that name counts, a directory too. Gives the absolute path
// of the entry found, in the case it has on disk.
std::optional<std::string> find_dictionary(std::string_view name);
// The same with the running program's folder given; empty leaves out the last place.
std::optional<std::string> find_dictionary(std::string_view name, std::string_view program_folder);

// The folder that holds the running program, from /proc/self/exe; empty when unknown.
std::string program_folder();

}  // namespace qlm
