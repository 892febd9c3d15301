// Which dictionary qlm lsp judges with, whether it may write into it, and what adding a word
// to it records. Loading and saving are dictionary_io.h's; finding a language's file in
// folders is core/tagged_dictionaries.h's, and which folders (Enchant's) enchant_setup.h's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary.h"

namespace qlm {

// The dictionary to use: `given` when not empty (a relative path taken from root, when there
// is one), else the file that the folders (the system's first, the user's last) hold for
// ru_RU, else for ru; none when they hold neither.
std::optional<std::string> choose_dictionary(const std::string& given, const std::vector<std::string>& folders,
                                             const std::string& root);

// Whether the file at path is the user's own to write: its path with the links resolved
// (console/file_state.h's resolved_path, which resolves a file that is not there by its
// folder) lies within home or within the workspace root; a link that leads to nothing is
// nobody's. Empty home or root stand for nothing.
bool is_users_own(const std::string& path, const std::string& home, const std::string& root);

// Records into dictionary every combination the word (UTF-8, as a text writes it) gives when
// it stands alone on a line, as verban would record it; gives how many it records, repeats
// counted (0: the word gives verban nothing).
std::size_t add_word(Dictionary& dictionary, std::string_view utf8_word);

}  // namespace qlm
