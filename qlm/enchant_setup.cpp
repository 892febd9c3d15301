// Enchant's folders and the lines of its ordering files, as Enchant 2.3 reads them.
#include "qlm/enchant_setup.h"

#include <cstdlib>

namespace qlm {

namespace {

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

std::string_view trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r") + 1 - start);
}

// Enchant reads the tag of a line as what stands before its colon, blanks around it dropped.
bool is_line_of(std::string_view line, std::string_view tag) {
    const std::size_t colon = line.find(':');
    return colon != std::string_view::npos && trimmed(line.substr(0, colon)) == tag;
}

// Calls each(line) for every line of text, without its line feed.
template <typename Each>
void each_line(std::string_view text, Each&& each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        each(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
}

// The names after a line's colon, split at commas; an empty one names no provider.
std::vector<std::string> providers_of_line(std::string_view line) {
    std::vector<std::string> providers;
    std::string_view rest = line.substr(line.find(':') + 1);
    for (;;) {
        const std::size_t comma = rest.find(',');
        if (std::string_view name = trimmed(rest.substr(0, comma)); !name.empty()) providers.emplace_back(name);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return providers;
}

}  // namespace

const char* process_variable(const char* name) { return std::getenv(name); }

std::optional<std::string> user_enchant_folder(const Environment& environment) {
    if (const char* folder = environment("ENCHANT_CONFIG_DIR"); is_set(folder)) return std::string(folder);
    if (const char* config = environment("XDG_CONFIG_HOME"); is_set(config) && config[0] == '/')
        return std::string(config) + "/enchant";
    if (const char* home = environment("HOME"); is_set(home)) return std::string(home) + "/.config/enchant";
    return std::nullopt;
}

std::vector<std::string> enchant_folders(const Environment& environment) {
    // Debian builds Enchant with its data in /usr/share and its configuration in /etc.
    std::vector<std::string> folders{"/usr/share/enchant-2", "/etc/enchant"};
    if (std::optional<std::string> user = user_enchant_folder(environment)) folders.push_back(std::move(*user));
    return folders;
}

std::string ordering_with_quillmark(std::string_view ordering, std::string_view tag) {
    std::string result;
    each_line(ordering, [&](std::string_view line) {
        if (is_line_of(line, tag)) return;
        result.append(line);
        result += '\n';
    });
    result.append(tag);
    result += ":quillmark\n";
    return result;
}

std::optional<std::vector<std::string>> ordering_providers(std::string_view ordering, std::string_view tag) {
    std::optional<std::vector<std::string>> found;
    each_line(ordering, [&](std::string_view line) {
        // Enchant keeps a line only when something follows its colon.
        if (is_line_of(line, tag) && !trimmed(line.substr(line.find(':') + 1)).empty())
            found = providers_of_line(line);
    });
    return found;
}

}  // namespace qlm
