// Names on Linux as the programs take them.
#include "console/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/letters.h"

namespace qlm {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_latin(a[i]) != upper_latin(b[i])) return false;
    return true;
}

// One part (base or extension) against its pattern part. A table instead of recursion, so
// that a pattern full of '*' costs no more than a plain one.
bool match_part(std::string_view pattern, std::string_view name) {
    const std::size_t p_size = pattern.size(), n_size = name.size();
    // row i: whether pattern[i..] matches name[j..], for every j
    std::vector<char> next(n_size + 1, 0), row(n_size + 1, 0);
    next[n_size] = 1;
    for (std::size_t i = p_size; i-- > 0;) {
        const char p = pattern[i];
        for (std::size_t j = n_size + 1; j-- > 0;) {
            const bool more = j < n_size;
            if (p == '*')
                row[j] = next[j] || (more && row[j + 1]);
            else if (p == '?')
                row[j] = more ? next[j + 1] : next[j];
            else
                row[j] = more && upper_latin(p) == upper_latin(name[j]) && next[j + 1];
        }
        std::swap(row, next);
    }
    return next[0];
}

std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool entry_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}


// The entry of directory that equals component ignoring the case of a..z; the lowest in
// byte order when there are several, so that the choice never depends on the disk's order.
std::optional<std::string> find_in_directory(const std::string& directory, std::string_view component) {
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = readdir(dir)) {
        std::string_view entry_name = entry->d_name;
        if (!same_ignoring_case(entry_name, component)) continue;
        if (!best || entry_name < *best) best = std::string(entry_name);
    }
    closedir(dir);
    return best;
}

}  // namespace

std::string with_slashes(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

void add_default_extension(std::string& name, std::string_view extension) {
    std::size_t component = directory_part(name).size();
    std::size_t dot = name.rfind('.');
    bool has_own_dot = dot != std::string::npos && dot >= component;
    if (!has_own_dot || (dot > component && name[dot - 1] == '.')) {
        name += '.';
    } else {
        name.resize(dot + 1);
    }
    name += extension;
}

std::string_view directory_part(std::string_view name) {
    for (std::size_t i = name.size(); i-- > 0;)
        if (is_separator(name[i])) return name.substr(0, i + 1);
    return {};
}

std::string_view last_component(std::string_view name) { return name.substr(directory_part(name).size()); }

bool wildcard_match(std::string_view pattern, std::string_view name) {
    const auto [pattern_base, pattern_extension] = split_extension(pattern);
    const auto [name_base, name_extension] = split_extension(name);
    return match_part(pattern_base, name_base) && match_part(pattern_extension, name_extension);
}

std::string resolve_name(std::string_view name) {
    const std::string exact = with_slashes(name);
    if (exact.empty() || entry_exists(exact)) return exact;

    std::string result = exact[0] == '/' ? "/" : "";
    bool searching = true;  // false once a directory on the way does not exist
    std::size_t pos = 0;
    while (pos < exact.size()) {
        const std::size_t end = std::min(exact.find('/', pos), exact.size());
        const std::string_view component = std::string_view(exact).substr(pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;  // doubled separators mean one
        std::string chosen(component);
        if (searching && component != "." && component != ".." && !entry_exists(result + chosen)) {
            if (auto found = find_in_directory(result, component))
                chosen = *found;
            else
                searching = false;
        }
        result += chosen;
        if (end < exact.size()) result.push_back('/');
    }
    return result;
}

}  // namespace qlm
