// Finding TAG.QLM files in the "quillmark" folder of each folder given.
#include "core/tagged_dictionaries.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace qlm {

namespace {

constexpr std::string_view kSubfolder = "quillmark";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool equal_ignoring_latin_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The tag of a file name TAG.QLM, or empty when the name is not one.
std::string_view tag_of_name(std::string_view name) {
    if (name.size() < 5 || !equal_ignoring_latin_case(name.substr(name.size() - 4), ".qlm")) return {};
    std::string_view tag = name.substr(0, name.size() - 4);
    return is_language_tag(tag) ? tag : std::string_view{};
}

bool is_regular_file(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Calls found(tag, path) for every tagged dictionary of one folder, in the order the folder
// lists them.
template <typename Found>
void each_tagged_file(const std::string& folder, Found&& found) {
    const std::string dictionaries = quillmark_folder(folder);
    DIR* dir = ::opendir(dictionaries.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view tag = tag_of_name(entry->d_name);
        if (tag.empty()) continue;
        std::string path = dictionaries + '/' + entry->d_name;
        if (is_regular_file(path)) found(tag, path);
    }
    ::closedir(dir);
}

}  // namespace

std::string quillmark_folder(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kSubfolder;
    return path;
}

bool is_language_tag(std::string_view tag) {
    if (tag.empty() || !is_ascii_letter(tag[0]) || equal_ignoring_latin_case(tag, "EMPTY")) return false;
    return std::all_of(tag.begin(), tag.end(), [](char c) {
        return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::vector<TaggedDictionary> list_tagged_dictionaries(const std::vector<std::string>& folders) {
    // Within one folder, a tag written twice (ru.QLM and ru.qlm) is taken by its lower name.
    std::map<std::string, std::string, std::less<>> found;
    for (const std::string& folder : folders) {
        std::map<std::string, std::string, std::less<>> here;
        each_tagged_file(folder, [&](std::string_view tag, const std::string& path) {
            auto [at, added] = here.emplace(std::string(tag), path);
            if (!added && path < at->second) at->second = path;
        });
        for (auto& [tag, path] : here) found[tag] = path;
    }
    std::vector<TaggedDictionary> list;
    for (auto& [tag, path] : found) list.push_back({tag, path});
    return list;
}

std::optional<std::string> find_tagged_dictionary(const std::vector<std::string>& folders, std::string_view tag) {
    if (!is_language_tag(tag)) return std::nullopt;
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        for (const char* extension : {".QLM", ".qlm"}) {
            std::string path = quillmark_folder(*folder) + '/' + std::string(tag) + extension;
            if (is_regular_file(path)) return path;
        }
        std::optional<std::string> other;  // .Qlm and the like
        each_tagged_file(*folder, [&](std::string_view found, const std::string& path) {
            if (found == tag && (!other || path < *other)) other = path;
        });
        if (other) return other;
    }
    return std::nullopt;
}

}  // namespace qlm
