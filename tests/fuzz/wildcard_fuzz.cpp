// Fuzzes the DOS wildcard matcher: the input is a pattern and a name (split at the first zero
// byte, else in the middle), each in a buffer of exactly its size. Besides never reading past
// either, the answer must agree with a plain recursive matcher and with rules that hold for
// every name: "*.*" takes all, a name matches itself, case of a..z does not matter.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string mapped(std::string_view text, char (*map)(char)) {
    std::string out(text);
    for (char& c : out) c = map(c);
    return out;
}

std::string_view extension_of(std::string_view name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// The rules once more, as a memoised recursion over one part of pattern and name.
class ReferenceMatch {
public:
    ReferenceMatch(std::string_view pattern, std::string_view name)
        : pattern_(pattern), name_(name), memo_((pattern.size() + 1) * (name.size() + 1), -1) {}

    bool operator()(std::size_t i = 0, std::size_t j = 0) {
        signed char& known = memo_[i * (name_.size() + 1) + j];
        if (known < 0) known = compute(i, j) ? 1 : 0;
        return known == 1;
    }

private:
    bool compute(std::size_t i, std::size_t j) {
        bool more = j < name_.size();
        if (i == pattern_.size()) return !more;
        char p = pattern_[i];
        if (p == '*') return (*this)(i + 1, j) || (more && (*this)(i, j + 1));
        // '?' takes one character, or nothing once the name's part has ended.
        if (p == '?') return more ? (*this)(i + 1, j + 1) : (*this)(i + 1, j);
        return more && upper(p) == upper(name_[j]) && (*this)(i + 1, j + 1);
    }

    std::string_view pattern_, name_;
    std::vector<signed char> memo_;
};

bool reference_match(std::string_view pattern, std::string_view name) {
    auto split = [](std::string_view text) {
        std::size_t dot = text.rfind('.');
        if (dot == std::string_view::npos) return std::pair(text, std::string_view());
        return std::pair(text.substr(0, dot), text.substr(dot + 1));
    };
    auto [pattern_base, pattern_extension] = split(pattern);
    auto [name_base, name_extension] = split(name);
    return ReferenceMatch(pattern_base, name_base)() && ReferenceMatch(pattern_extension, name_extension)();
}

bool match(std::string_view pattern, std::string_view name) {
    fuzz::ExactBuffer exact_pattern(pattern), exact_name(name);
    return qlm::wildcard_match(exact_pattern.view(), exact_name.view());
}

// The name with every character but its last dot made a '?'.
std::string question_marks_for(std::string_view name) {
    std::string pattern(name.size(), '?');
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) pattern[dot] = '.';
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    std::string_view input = fuzz::as_text(data, size);
    std::size_t cut = input.find('\0');
    std::string_view pattern, name;
    if (cut != std::string_view::npos) {
        pattern = input.substr(0, cut);
        name = input.substr(cut + 1);
    } else {
        pattern = input.substr(0, size / 2);
        name = input.substr(size / 2);
    }

    bool answer = match(pattern, name);
    FUZZ_CHECK(answer == reference_match(pattern, name));
    FUZZ_CHECK(answer == match(mapped(pattern, upper), mapped(name, lower)));
    FUZZ_CHECK(answer == match(mapped(pattern, lower), mapped(name, upper)));

    for (std::string_view text : {pattern, name}) {
        FUZZ_CHECK(match("*.*", text));
        FUZZ_CHECK(match(text, text));
        FUZZ_CHECK(match(question_marks_for(text), text));
        FUZZ_CHECK(match(question_marks_for(text) + "?", text));
        FUZZ_CHECK(match("*." + std::string(extension_of(text)), text));
        FUZZ_CHECK(match("*", text) == extension_of(text).empty());
    }
    return 0;
}
