// The names of the markups, each list written once.
#include "reading/markup_language.h"

#include <array>
#include <cstddef>

#include "reading/markup_scanning.h"

namespace qlm {

namespace {

// Maps names to markups through three constant tables, searched from the top by one helper that
// yields nothing for an unknown name. Language ids and file extensions turn that nothing into
// plain text, while a name the user gives keeps it for the caller. The table of own names is also
// read backwards, from markup to name.
struct NamedMarkup {
    std::string_view name;
    MarkupLanguage language;
};

// The language ids that editors send for the markups read here.
constexpr std::array<NamedMarkup, 9> kLanguageIds{{
    {"markdown", MarkupLanguage::Markdown},
    {"gfm", MarkupLanguage::Markdown},
    {"tex", MarkupLanguage::Latex},
    {"latex", MarkupLanguage::Latex},
    {"plaintex", MarkupLanguage::Latex},
    {"plain-tex", MarkupLanguage::Latex},
    {"LaTeX", MarkupLanguage::Latex},
    {"html", MarkupLanguage::Html},
    {"mhtml", MarkupLanguage::Html},
}};

constexpr std::array<NamedMarkup, 5> kExtensions{{
    {"md", MarkupLanguage::Markdown},
    {"markdown", MarkupLanguage::Markdown},
    {"tex", MarkupLanguage::Latex},
    {"html", MarkupLanguage::Html},
    {"htm", MarkupLanguage::Html},
}};

// Read in both directions, so each markup needs an entry here: markup_name would answer "plain"
// for one left out.
constexpr std::array<NamedMarkup, 4> kOwnNames{{
    {"plain", MarkupLanguage::Plain},
    {"markdown", MarkupLanguage::Markdown},
    {"latex", MarkupLanguage::Latex},
    {"html", MarkupLanguage::Html},
}};

template <std::size_t N>
std::optional<MarkupLanguage> find_name(const std::array<NamedMarkup, N>& names, std::string_view name,
                                        bool ignore_case) {
    for (const NamedMarkup& entry : names)
        if (ignore_case ? equal_ignoring_case(entry.name, name) : entry.name == name) return entry.language;
    return std::nullopt;
}

}  // namespace

MarkupLanguage markup_of_language_id(std::string_view language_id) {
    return find_name(kLanguageIds, language_id, false).value_or(MarkupLanguage::Plain);
}

MarkupLanguage markup_of_file_name(std::string_view file_name) {
    // The directories go first so that the test for a leading dot sees the name alone: "docs/.md"
    // becomes ".md" with its dot at 0, not at 5, and is plain text.
    const std::size_t slash = file_name.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    // A name that is all extension (".md") is a hidden file's name, not an extension.
    if (dot == std::string_view::npos || dot == 0) return MarkupLanguage::Plain;
    // "Notes.MD" gives "MD", which matches "md"; a name ending in a dot gives an empty extension,
    // which no entry has.
    return find_name(kExtensions, base.substr(dot + 1), true).value_or(MarkupLanguage::Plain);
}

std::optional<MarkupLanguage> markup_named(std::string_view name) {
    if (auto own = find_name(kOwnNames, name, false)) return own;
    return find_name(kLanguageIds, name, false);
}

std::string_view markup_name(MarkupLanguage language) {
    for (const NamedMarkup& entry : kOwnNames)
        if (entry.language == language) return entry.name;
    return "plain";
}

}  // namespace qlm
