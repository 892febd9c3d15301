// The dictionary lookup in place, along PATH and beside the program.
#include "console/dictionary_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "console/names.h"

namespace qlm {

namespace {

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string directory;
    if (char* cwd = getcwd(nullptr, 0)) {
        directory = cwd;
        std::free(cwd);
    } else {
        return path;  // the current directory is gone; the relative path still opens
    }
    std::string_view rest = path;
    while (rest.substr(0, 2) == "./") rest.remove_prefix(2);
    if (directory.empty() || directory.back() != '/') directory.push_back('/');
    return directory + std::string(rest);
}

bool exists_following_links(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A dictionary's file name in one of the folders that the lookup tries after the name itself.
std::optional<std::string> find_in_folder(std::string_view folder, std::string_view file_name) {
    std::string candidate(folder);
    if (candidate.back() != '/') candidate.push_back('/');
    candidate.append(file_name);
    candidate = resolve_name(candidate);
    if (!exists_following_links(candidate)) return std::nullopt;
    return absolute(candidate);
}

}  // namespace

std::optional<std::string> find_dictionary(std::string_view name) {
    return find_dictionary(name, program_folder());
}

std::optional<std::string> find_dictionary(std::string_view name, std::string_view program_folder) {
    if (name.find_first_of("*?") != std::string_view::npos) return std::nullopt;
    const std::string_view file_name = last_component(name);
    if (file_name.empty()) return std::nullopt;

    const std::string in_place = resolve_name(name);
    if (exists_following_links(in_place)) return absolute(in_place);

    const char* path_variable = std::getenv("PATH");
    std::string_view entries = path_variable ? path_variable : "";
    while (!entries.empty()) {
        const std::size_t colon = std::min(entries.find(':'), entries.size());
        const std::string_view entry = entries.substr(0, colon);
        entries.remove_prefix(std::min(colon + 1, entries.size()));
        if (entry.empty()) continue;
        if (auto found = find_in_folder(entry, file_name)) return found;
    }

    if (program_folder.empty()) return std::nullopt;
    // The program's folder is a real path, so going up from it by name is going up on disk.
    const std::string shared = (std::filesystem::path(program_folder) / "../share/quillmark")
                                   .lexically_normal()
                                   .string();
    return find_in_folder(shared, file_name);
}

std::string program_folder() {
    char buffer[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof buffer) return {};
    return std::string(directory_part(std::string_view(buffer, static_cast<std::size_t>(size))));
}

}  // namespace qlm
