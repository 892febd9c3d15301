// A left-to-right scanner of LaTeX's tokens, enough to tell prose from the rest: commands
// and what their table says of their arguments, comments, math, verbatim.
#include "reading/latex_spans.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "reading/markup_scanning.h"
#include "reading/url_spans.h"

namespace qlm {

namespace {

constexpr std::size_t npos = std::string_view::npos;
// How far the "]" of options and the "}" of a verbatim argument are looked for: past that,
// the bracket or brace is text. Braces of other arguments are matched over the whole text.
constexpr std::size_t kLongestOptions = 512;
constexpr std::size_t kLongestVerbatim = 256;
// How deep the prose options of commands may nest before they are taken as keys whole.
constexpr int kDeepestOptions = 4;

// A command whose first `keys` arguments are not prose; options_are_keys when its optional
// arguments ([...]) are not prose either, verbatim when its arguments are read as they stand
// (a URL's % and # are no markup).
struct KeyCommand {
    std::string_view name;
    std::uint8_t keys;
    bool options_are_keys;
    bool verbatim;
};

constexpr std::array kKeyCommands = std::to_array<KeyCommand>({
    // Labels and references.
    {"label", 1, false, false}, {"ref", 1, false, false}, {"eqref", 1, false, false},
    {"pageref", 1, false, false}, {"autoref", 1, false, false}, {"nameref", 1, false, false},
    {"cref", 1, false, false}, {"Cref", 1, false, false}, {"vref", 1, false, false},
    {"hyperref", 0, true, false}, {"hyperlink", 1, false, false}, {"hypertarget", 1, false, false},
    // Citations: the notes in their options are prose.
    {"cite", 1, false, false}, {"citep", 1, false, false}, {"citet", 1, false, false},
    {"citealp", 1, false, false}, {"citealt", 1, false, false}, {"citeauthor", 1, false, false},
    {"citeyear", 1, false, false}, {"citeyearpar", 1, false, false}, {"nocite", 1, false, false},
    {"parencite", 1, false, false}, {"textcite", 1, false, false}, {"autocite", 1, false, false},
    {"footcite", 1, false, false}, {"fullcite", 1, false, false}, {"smartcite", 1, false, false},
    {"supercite", 1, false, false}, {"bibitem", 1, false, false},
    // Files, packages, classes.
    {"input", 1, false, false}, {"include", 1, false, false}, {"includeonly", 1, false, false},
    {"InputIfFileExists", 1, false, false}, {"includegraphics", 1, true, false},
    {"includepdf", 1, true, false}, {"lstinputlisting", 1, true, false}, {"inputminted", 2, true, false},
    {"usepackage", 1, true, false}, {"RequirePackage", 1, true, false},
    {"documentclass", 1, true, false}, {"LoadClass", 1, true, false},
    {"bibliography", 1, false, false}, {"bibliographystyle", 1, false, false},
    {"addbibresource", 1, true, false}, {"usetikzlibrary", 1, false, false},
    // Environments and definitions: the names being defined.
    {"begin", 1, false, false}, {"end", 1, false, false},
    {"newcommand", 1, false, false}, {"renewcommand", 1, false, false}, {"providecommand", 1, false, false},
    {"newenvironment", 1, false, false}, {"renewenvironment", 1, false, false},
    {"newtheorem", 1, false, false}, {"DeclareMathOperator", 2, false, false},
    // Counters, lengths, styles, settings.
    {"newcounter", 1, false, false}, {"setcounter", 2, false, false}, {"addtocounter", 2, false, false},
    {"stepcounter", 1, false, false}, {"refstepcounter", 1, false, false},
    {"setlength", 2, false, false}, {"addtolength", 2, false, false},
    {"hspace", 1, false, false}, {"vspace", 1, false, false},
    {"pagestyle", 1, false, false}, {"thispagestyle", 1, false, false}, {"pagenumbering", 1, false, false},
    {"hypersetup", 1, false, false}, {"geometry", 1, false, false}, {"captionsetup", 1, true, false},
    {"color", 1, true, false}, {"textcolor", 1, true, false}, {"colorbox", 1, true, false},
    {"pagecolor", 1, true, false}, {"definecolor", 3, false, false},
    // Languages and fonts.
    {"selectlanguage", 1, true, false}, {"foreignlanguage", 1, true, false},
    {"setdefaultlanguage", 1, true, false}, {"setmainlanguage", 1, true, false},
    {"setotherlanguage", 1, true, false}, {"setotherlanguages", 1, true, false},
    {"setmainfont", 1, true, false}, {"setsansfont", 1, true, false}, {"setmonofont", 1, true, false},
    // Addresses.
    {"url", 1, false, true}, {"href", 1, false, true},
});

// The environments whose content is no prose, from \begin to \end whole.
constexpr std::array kCodeEnvironments = std::to_array<std::string_view>({
    "equation", "equation*", "align", "align*", "alignat", "alignat*", "gather", "gather*",
    "multline", "multline*", "flalign", "flalign*", "eqnarray", "eqnarray*", "math", "displaymath",
    "verbatim", "verbatim*", "Verbatim", "lstlisting", "minted", "comment",
});

const KeyCommand* key_command(std::string_view name) {
    for (const KeyCommand& command : kKeyCommands)
        if (command.name == name) return &command;
    return nullptr;
}

// The brace that closes each opening brace, matched in one pass over the text as TeX groups
// them (an escaped brace and a comment's are none), so that an argument's end is found at
// once however many openers close nothing. A brace that closes nothing pairs with none, and
// the pairs around it stay right.
class BraceMatches {
public:
    explicit BraceMatches(std::string_view text) {
        std::vector<std::size_t> open;  // indices into opens_
        constexpr ByteSet kGrouping("\\%{}", false);
        for (std::size_t p = kGrouping.next(text, 0, text.size()); p < text.size();
             p = kGrouping.next(text, p + 1, text.size())) {
            const char c = text[p];
            if (c == '\\') {
                ++p;
            } else if (c == '%') {
                p = line_end_from(text, p);
            } else if (c == '{') {
                open.push_back(opens_.size());
                opens_.push_back({p, npos});
            } else if (c == '}' && !open.empty()) {
                opens_[open.back()].close = p;
                open.pop_back();
            }
        }
    }
    // Past the brace that closes the one at `at`, or 0 when none does.
    std::size_t end_of(std::size_t at) const {
        const auto found = std::lower_bound(opens_.begin(), opens_.end(), at,
                                            [](const Pair& pair, std::size_t place) { return pair.open < place; });
        if (found == opens_.end() || found->open != at || found->close == npos) return 0;
        return found->close + 1;
    }

private:
    struct Pair {
        std::size_t open;
        std::size_t close;
    };
    std::vector<Pair> opens_;
};

class LatexScanner {
public:
    explicit LatexScanner(std::string_view text) : text_(text) {
        for (std::string_view name : kCodeEnvironments) environment_ends_.push_back("\\end{" + std::string(name) + "}");
        for (const std::string& end : environment_ends_) environment_searches_.emplace_back(end, false);
    }

    std::vector<ByteSpan> spans() && {
        scan(0, text_.size(), 0);
        return std::move(spans_).finished(text_.size());
    }

private:
    void scan(std::size_t begin, std::size_t end, int depth);
    std::size_t command_end(std::size_t at, std::size_t end, int depth);
    std::size_t control_symbol_end(std::size_t at, std::size_t end);
    std::size_t name_end(std::size_t at, std::size_t end) const;
    std::size_t verb_end(std::size_t at, std::size_t end) const;
    std::size_t environment_end(std::size_t group, std::size_t group_end);
    std::size_t arguments_end(std::size_t at, std::size_t end, const KeyCommand& command, int depth);
    std::size_t argument_start(std::size_t at, std::size_t end) const;
    std::size_t group_end(std::size_t at, std::size_t end, bool verbatim);
    std::size_t dollar_math_end(std::size_t at, std::size_t end) const;

    std::string_view text_;
    SpanList spans_;
    ForwardSearch inline_math_close_{"\\)", false};
    ForwardSearch display_math_close_{"\\]", false};
    std::vector<std::string> environment_ends_;  // the searches below look for these
    std::vector<ForwardSearch> environment_searches_;
    std::optional<BraceMatches> braces_;  // made when an argument is first looked for
};

void LatexScanner::scan(std::size_t begin, std::size_t end, int depth) {
    constexpr ByteSet kMarkup("%\\$", true);
    for (std::size_t p = kMarkup.next(text_, begin, end); p < end; p = kMarkup.next(text_, p, end)) {
        std::size_t after = p;
        switch (text_[p]) {
            case '%':
                after = std::min(line_end_from(text_, p), end);
                spans_.add(p, after);
                break;
            case '\\':
                after = command_end(p, end, depth);
                break;
            case '$':
                after = dollar_math_end(p, end);
                spans_.add(p, after);
                break;
            default:
                after = std::min(url_end(text_, p), end);
                spans_.add(p, after);
                break;
        }
        p = after > p ? after : p + 1;
    }
}

// At a "\": past the command and the arguments its table says are no prose, their spans
// added.
std::size_t LatexScanner::command_end(std::size_t at, std::size_t end, int depth) {
    const std::size_t name_begin = at + 1;
    const std::size_t name_stop = name_end(name_begin, end);
    if (name_stop == name_begin) return control_symbol_end(at, end);
    const std::string_view name = text_.substr(name_begin, name_stop - name_begin);
    std::size_t p = name_stop;
    if (p < end && text_[p] == '*') ++p;
    spans_.add(at, p);
    if (name == "verb") {
        const std::size_t verbatim = verb_end(p, end);
        spans_.add(p, verbatim);
        return verbatim;
    }
    if (name == "begin") {
        const std::size_t group = argument_start(p, end);
        const std::size_t group_stop = group == npos ? 0 : group_end(group, end, false);
        if (group_stop != 0) {
            const std::size_t environment = environment_end(group, group_stop);
            if (environment != 0) {
                spans_.add(at, environment);
                return environment;
            }
        }
    }
    if (const KeyCommand* command = key_command(name)) return arguments_end(p, end, *command, depth);
    return p;
}

// \ and the one character after it (\%, \\, \-, \,), or math opened with \( or \[.
std::size_t LatexScanner::control_symbol_end(std::size_t at, std::size_t end) {
    const std::size_t next = at + 1;
    if (next >= end) {
        spans_.add(at, next);
        return next;
    }
    if (text_[next] == '(' || text_[next] == '[') {
        ForwardSearch& close = text_[next] == '(' ? inline_math_close_ : display_math_close_;
        const std::size_t found = close.find(text_, next + 1);
        if (found != npos) {
            spans_.add(at, found + 2);
            return found + 2;
        }
    }
    const std::size_t symbol = std::min(next + character_size_at(text_, next), end);
    spans_.add(at, symbol);
    return symbol;
}

std::size_t LatexScanner::name_end(std::size_t at, std::size_t end) const {
    while (at < end) {
        if (is_ascii_letter(text_[at])) {
            ++at;
            continue;
        }
        const std::size_t letter = utf8_letter_size_at(text_, at);
        if (letter == 0 || at + letter > end) break;
        at += letter;
    }
    return at;
}

// After \verb: past the text between the delimiter after it (an ASCII mark) and the same
// delimiter on the same line, or at itself when there is none.
std::size_t LatexScanner::verb_end(std::size_t at, std::size_t end) const {
    if (at >= end || !is_ascii_punctuation(text_[at])) return at;
    const std::size_t line_end = std::min(line_end_from(text_, at), end);
    const std::size_t close = text_.substr(0, line_end).find(text_[at], at + 1);
    return close == npos ? at : close + 1;
}

// The group {name} after \begin: past the matching \end{name} when the environment is one of
// code or math, else 0.
std::size_t LatexScanner::environment_end(std::size_t group, std::size_t group_stop) {
    const std::string_view name = text_.substr(group + 1, group_stop - group - 2);
    for (std::size_t k = 0; k < kCodeEnvironments.size(); ++k) {
        if (kCodeEnvironments[k] != name) continue;
        const std::size_t found = environment_searches_[k].find(text_, group_stop);
        return found == npos ? 0 : found + environment_ends_[k].size();
    }
    return 0;
}

// Past the blanks before an argument (one line end among them, not a blank line): where the
// argument starts, or npos.
std::size_t LatexScanner::argument_start(std::size_t at, std::size_t end) const {
    bool line_ended = false;
    for (; at < end; ++at) {
        const char c = text_[at];
        if (c == '\n') {
            if (line_ended) return npos;
            line_ended = true;
        } else if (!is_blank(c)) {
            return at;
        }
    }
    return npos;
}

std::size_t LatexScanner::arguments_end(std::size_t at, std::size_t end, const KeyCommand& command, int depth) {
    std::size_t keys = command.keys;
    std::size_t p = at;
    for (;;) {
        const std::size_t q = argument_start(p, end);
        if (q == npos) return p;
        const char c = text_[q];
        if (c == '[' && (keys > 0 || command.options_are_keys)) {
            const std::size_t options = group_end(q, end, false);
            if (options == 0) return p;
            if (command.options_are_keys || depth >= kDeepestOptions)
                spans_.add(q, options);
            else
                scan(q + 1, options - 1, depth + 1);
            p = options;
        } else if (c == '{' && keys > 0) {
            const std::size_t argument = group_end(q, end, command.verbatim);
            if (argument == 0) return p;
            spans_.add(q, argument);
            --keys;
            p = argument;
        } else {
            return p;
        }
    }
}

// At a "{" or "[": past the "}" or "]" that closes it, within end, or 0 when none does. A
// "]" closes options outside braces; in a verbatim argument, only braces count.
std::size_t LatexScanner::group_end(std::size_t at, std::size_t end, bool verbatim) {
    if (verbatim) {
        std::size_t braces = 0;
        for (std::size_t p = at + 1; p < std::min(end, at + kLongestVerbatim); ++p) {
            if (text_[p] == '{') ++braces;
            if (text_[p] == '}' && braces-- == 0) return p + 1;
        }
        return 0;
    }
    if (!braces_) braces_.emplace(text_);
    if (text_[at] == '{') {
        const std::size_t close = braces_->end_of(at);
        return close <= end ? close : 0;
    }
    const std::size_t limit = std::min(end, at + kLongestOptions);
    for (std::size_t p = at + 1; p < limit; ++p) {
        const char c = text_[p];
        if (c == '\\') {
            ++p;
        } else if (c == '%') {
            p = line_end_from(text_, p);
        } else if (c == '{') {
            const std::size_t close = braces_->end_of(p);
            if (close == 0) return 0;
            p = close - 1;
        } else if (c == '}') {
            return 0;  // the group around the options closes first
        } else if (c == ']') {
            return p + 1;
        }
    }
    return 0;
}

// At a "$": past the math it opens ($...$ or $$...$$), or at itself when the paragraph has
// no closing dollar (math never runs over a blank line).
std::size_t LatexScanner::dollar_math_end(std::size_t at, std::size_t end) const {
    const bool display = at + 1 < end && text_[at + 1] == '$';
    bool line_ended = false;
    for (std::size_t p = at + (display ? 2 : 1); p < end; ++p) {
        const char c = text_[p];
        if (c == '\\') {
            ++p;
        } else if (c == '\n') {
            if (line_ended) return at;
            line_ended = true;
        } else if (c == '$') {
            if (!display) return p + 1;
            if (p + 1 < end && text_[p + 1] == '$') return p + 2;
        } else if (!is_blank(c)) {
            line_ended = false;
        }
    }
    return at;
}

}  // namespace

std::vector<ByteSpan> latex_spans(std::string_view text) { return LatexScanner(text).spans(); }

}  // namespace qlm
