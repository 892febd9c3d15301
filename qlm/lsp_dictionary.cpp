// Paths with their links resolved, so that a link from the home folder to a system dictionary
// does not make the system's file the user's; a file that is not there (deleted meanwhile) by
// its folder's resolved path, so that it is still the user's where its folder is theirs.
#include "qlm/lsp_dictionary.h"

#include <sys/stat.h>

#include "console/file_state.h"
#include "core/image_bits.h"
#include "core/tagged_dictionaries.h"
#include "core/text_encoding.h"
#include "reading/combinations.h"

namespace qlm {

namespace {

// Whether path lies within folder (both resolved paths).
bool lies_within(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.empty()) return false;
    if (folder == "/") return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// A link that leads to nothing: a save would create the file it names, wherever that is.
bool dangling_link(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && stat(path.c_str(), &status) != 0;
}

}  // namespace

std::optional<std::string> choose_dictionary(const std::string& given, const std::vector<std::string>& folders,
                                             const std::string& root) {
    if (!given.empty()) {
        if (given[0] == '/' || root.empty()) return given;
        return root + (root.back() == '/' ? "" : "/") + given;
    }
    for (const char* tag : {"ru_RU", "ru"})
        if (std::optional<std::string> found = find_tagged_dictionary(folders, tag)) return found;
    return std::nullopt;
}

bool is_users_own(const std::string& path, const std::string& home, const std::string& root) {
    if (dangling_link(path)) return false;
    const std::string resolved = resolved_path(path);
    return lies_within(resolved, home.empty() ? "" : resolved_path(home)) ||
           lies_within(resolved, root.empty() ? "" : resolved_path(root));
}

std::size_t add_word(Dictionary& dictionary, std::string_view utf8_word) {
    std::string line = cp866_of_utf8(utf8_word);
    // A line as the scanner reads it holds no zero byte and no line end.
    line = line.substr(0, line.find_first_of(std::string_view("\0\r\n", 3)));
    std::size_t recorded = 0;
    for_each_combination(line.data(), line.size(), false, [&](std::size_t, EntryBit bit) {
        add_entry(dictionary, bit);
        ++recorded;
    });
    return recorded;
}

}  // namespace qlm
