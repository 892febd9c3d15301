// Reading the provider's settings file: small, read whole, every failure an ignored file.
#include "enchant/provider_settings.h"

#include <cstdio>
#include <memory>

#include "core/regular_files.h"
#include "core/tagged_dictionaries.h"
#include "reading/spelling_memory.h"

namespace qlm {

namespace {

// A settings file is a few lines; anything larger is no settings file.
constexpr std::size_t kLargestSettings = 64 * 1024;

std::string_view trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r") + 1 - start);
}

// The whole file at path, or none when it cannot be read or is too large to be one.
std::optional<std::string> settings_text(const std::string& path) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const std::unique_ptr<std::FILE, Closer> file(open_exact_file(path));
    if (!file) return std::nullopt;
    std::string text(kLargestSettings + 1, '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), file.get());
    if (std::ferror(file.get()) || got > kLargestSettings) return std::nullopt;
    text.resize(got);
    return text;
}

}  // namespace

std::optional<double> strictness_in_settings(std::string_view text, bool& bad) {
    bad = false;
    std::optional<double> strictness;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line[0] == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || trimmed(line.substr(0, equals)).empty()) {
            bad = true;
            return std::nullopt;
        }
        if (trimmed(line.substr(0, equals)) != "strictness") continue;
        strictness = parse_strictness(trimmed(line.substr(equals + 1)));
        if (!strictness) {
            bad = true;
            return std::nullopt;
        }
    }
    return strictness;
}

double provider_strictness(const std::vector<std::string>& folders) noexcept {
    try {
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
            const std::optional<std::string> text =
                settings_text(quillmark_folder(*folder) + '/' + std::string(kSettingsFileName));
            if (!text) continue;
            bool bad = false;
            if (const std::optional<double> strictness = strictness_in_settings(*text, bad)) return *strictness;
        }
    } catch (...) {
        // Out of memory while reading a few lines: the default serves.
    }
    return kDefaultStrictness;
}

}  // namespace qlm
