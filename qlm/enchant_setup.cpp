// The user's Enchant folder and the ordering line of the quillmark provider.
#include "qlm/enchant_setup.h"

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

}  // namespace

std::optional<std::string> user_enchant_folder(const std::function<const char*(const char*)>& environment) {
    if (const char* folder = environment("ENCHANT_CONFIG_DIR"); is_set(folder)) return std::string(folder);
    if (const char* config = environment("XDG_CONFIG_HOME"); is_set(config) && config[0] == '/')
        return std::string(config) + "/enchant";
    if (const char* home = environment("HOME"); is_set(home)) return std::string(home) + "/.config/enchant";
    return std::nullopt;
}

std::string ordering_with_quillmark(std::string_view ordering, std::string_view tag) {
    std::string result;
    while (!ordering.empty()) {
        const std::size_t end = ordering.find('\n');
        const std::string_view line = ordering.substr(0, end);
        ordering = end == std::string_view::npos ? std::string_view{} : ordering.substr(end + 1);
        if (is_line_of(line, tag)) continue;
        result.append(line);
        result += '\n';
    }
    result.append(tag);
    result += ":quillmark\n";
    return result;
}

}  // namespace qlm
