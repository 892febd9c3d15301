// The rules of names as the programs take them on Linux: '/' and '\\' both separate folders,
// DOS-style wildcards matched without regard to the case of a..z, a name resolved on disk
// ignoring that case, and the default extension. Opening and searching are left to
// open_files.h and directory_search.h.
#pragma once

#include <string>
#include <string_view>

namespace qlm {

inline bool is_separator(char c) { return c == '/' || c == '\\'; }

// The name with each backslash turned into the slash that Linux separates folders with.
std::string with_slashes(std::string_view name);

// What comes before the last component of a name: everything up to and including its last
// separator, empty when it has none. A found file's path is this part of the pattern
// joined to the found name.
std::string_view directory_part(std::string_view name);
// The last component: everything after the last separator (empty for "DIR/").
std::string_view last_component(std::string_view name);

// Gives name the extension (given without its dot) in its last component: the text behind
// that component's last dot is replaced; with no dot there, or a dot right after another, a
// dot and the extension are appended. BOOK.TXT, BOOK and BOOK. all become BOOK.QLM.
void add_default_extension(std::string& name, std::string_view extension);

// The DOS wildcard rules on long names: base and extension (split at the last dot) are
// matched apart, ignoring the case of a..z; '?' is one character, or nothing where the
// name's part has ended; '*' any run within its part.
bool wildcard_match(std::string_view pattern, std::string_view name);

// The path on disk that a name means, with '/' as its only separator: tried exactly first;
// where that entry does not exist, each component is matched in its directory ignoring the
// case of a..z (an exact match wins; among several others the lowest in byte order).
// Components that match nothing are kept as given, so the result can be created.
std::string resolve_name(std::string_view name);

}  // namespace qlm
