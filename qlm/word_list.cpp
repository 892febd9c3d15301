// Writing and reading the lines of a word list.
#include "qlm/word_list.h"

#include <charconv>
#include <vector>

#include "core/code_pages.h"
#include "core/letters.h"
#include "core/utf8.h"
#include "qlm/utf8_text.h"

namespace qlm {

namespace {

constexpr std::string_view kOwnMark = "own";

void append_number(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// The fields of a line, split at every tab.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

// A count written in decimal digits alone.
bool read_count(std::string_view text, std::uint64_t& value) {
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

// A form a memory keeps: small Russian letters (ё kept), in CP866. Empty when the text is
// anything else.
std::string read_form(std::string_view text) {
    std::string form;
    while (!text.empty()) {
        std::size_t length = 0;
        const char32_t c = decode_utf8(text, length);
        const int byte = length == 0 ? -1 : cp866_from_unicode(c);
        if (byte < 0 || !is_cyrillic_letter(static_cast<unsigned char>(byte)) ||
            as_small(static_cast<unsigned char>(byte)) != static_cast<char>(byte))
            return {};
        form.push_back(static_cast<char>(byte));
        text.remove_prefix(length);
    }
    return form;
}

}  // namespace

void append_word_line(std::string& out, const FormEntry& entry) {
    append_cp866_as_utf8(out, entry.form);
    out += '\t';
    append_number(out, entry.counts.count);
    out += '\t';
    append_number(out, entry.counts.capitalised);
    if (entry.counts.own) {
        out += '\t';
        out.append(kOwnMark);
    }
    out += '\n';
}

bool WordListReader::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

bool WordListReader::add_line(std::string_view line) {
    ++line_number_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return true;
    const std::vector<std::string_view> fields = fields_of(line);
    if (fields.size() < 3 || fields.size() > 4)
        return fail("expected FORM, COUNT and CAPITALISED (and 'own') separated by tabs");
    const std::string form = read_form(fields[0]);
    if (form.empty()) return fail(in_quotes(fields[0]) + " is not a form: small Russian letters alone");
    if (form.size() > kLongestForm) return fail("the form is longer than " + std::to_string(kLongestForm) + " letters");
    FormCounts counts;
    if (!read_count(fields[1], counts.count)) return fail("the count is not a whole number");
    if (!read_count(fields[2], counts.capitalised)) return fail("the capitalised count is not a whole number");
    if (counts.capitalised > counts.count) return fail("the capitalised count is above the count");
    if (fields.size() == 4) {
        if (fields[3] != kOwnMark) return fail("the fourth field is not 'own'");
        counts.own = true;
    }
    if (counts.count == 0 && !counts.own) return fail("a count of 0 belongs to the user's own words alone");
    if (counts_.find(form) != nullptr) return fail("the form is listed twice");
    counts_.add(form, counts);
    return true;
}

}  // namespace qlm
