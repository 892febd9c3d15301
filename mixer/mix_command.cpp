// The mixer's command parser. Its quirks (the later of the first '+' and the first '-' is
// the operator, a first percentage is looked for anywhere after the first '*', numbers
// wrap at 256) are part of how existing command lines are read, so they are kept as they are.
#include "mixer/mix_command.h"

#include "console/files.h"
#include "core/letters.h"

namespace qlm {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The later of the first '+' and the first '-' from position from on; kNone for neither.
std::size_t operator_position(std::string_view text, std::size_t from) {
    std::size_t plus = text.find('+', from);
    std::size_t minus = text.find('-', from);
    if (plus == kNone) return minus;
    if (minus == kNone) return plus;
    return plus > minus ? plus : minus;
}

// From the '*' at position star, the first digit that follows; kNone at the end of the text.
std::size_t first_digit_after(std::string_view text, std::size_t star) {
    std::size_t p = star;
    while (p < text.size() && !is_digit(text[p])) ++p;
    return p < text.size() ? p : kNone;
}

// The run of digits at position p, modulo 256 as the 8-bit field always kept it.
std::uint8_t read_percent(std::string_view text, std::size_t p) {
    unsigned value = 0;
    for (; p < text.size() && is_digit(text[p]); ++p) value = (value * 10 + (text[p] - '0')) % 256;
    return static_cast<std::uint8_t>(value);
}

// Copies from position from up to (not including) the first character of stops.
std::string copy_until(std::string_view text, std::size_t from, std::string_view stops) {
    std::size_t end = text.find_first_of(stops, from);
    if (end == kNone) end = text.size();
    return std::string(text.substr(from, end - from));
}

}  // namespace

std::string& MixCommand::name(std::size_t index) {
    return index == 0 ? first_name : index == 1 ? second_name : output_name;
}

const std::string& MixCommand::name(std::size_t index) const {
    return index == 0 ? first_name : index == 1 ? second_name : output_name;
}

std::optional<std::string> command_text(const std::vector<std::string_view>& arguments) {
    std::string text;
    for (std::string_view argument : arguments) {
        if (argument.size() + 1 > kCommandTextLimit - text.size()) return std::nullopt;
        text.append(argument);
        text.push_back(' ');
    }
    return text;
}

std::optional<MixCommand> parse_mix_command(std::string_view text) {
    MixCommand command;

    // The first name ends at a blank or at any character that could start the next piece;
    // an '=' does not end it.
    command.first_name = copy_until(text, 0, " *+-");

    // A first percentage exists only when the operator lies after the first '*'; its
    // number is the first digit run after that '*', whatever lies in between.
    std::size_t scan = 0;
    std::size_t star = text.find('*');
    std::size_t whole_operator = operator_position(text, 0);
    if (star != kNone && whole_operator != kNone && whole_operator > star) {
        scan = first_digit_after(text, star);
        if (scan == kNone) return std::nullopt;
        command.first_percent = read_percent(text, scan);
    }

    std::size_t op = operator_position(text, scan);
    if (op == kNone) return std::nullopt;
    command.operation = text[op] == '+' ? MixOperation::Add : MixOperation::Subtract;
    scan = op;

    // The second name starts behind the operator and whatever digits, blanks and signs
    // follow it (so "+ 2extra" names EXTRA), and may itself hold '+' and '-'.
    while (scan < text.size() && (is_digit(text[scan]) || text[scan] == ' ' || text[scan] == '+' ||
                                  text[scan] == '-'))
        ++scan;
    if (scan >= text.size()) return std::nullopt;
    std::size_t second_start = scan;
    command.second_name = copy_until(text, second_start, " *=");

    std::size_t second_star = text.find('*', second_start);
    if (second_star != kNone) {
        scan = first_digit_after(text, second_star);
        if (scan == kNone) return std::nullopt;
        command.second_percent = read_percent(text, scan);
    }

    std::size_t equals = text.find('=', scan);
    if (equals == kNone) {
        command.output_name = command.first_name;
    } else {
        scan = equals;
        while (scan < text.size() && (text[scan] == '=' || text[scan] == ' ')) ++scan;
        if (scan >= text.size()) return std::nullopt;
        command.output_name = copy_until(text, scan, " ");
    }
    return command;
}

bool complete_names(MixCommand& command) {
    for (std::size_t index = 0; index < 3; ++index) {
        std::string& name = command.name(index);
        // Only Latin letters: Cyrillic bytes of a name stay as typed.
        upper_case_latin(name);
        add_default_extension(name, "QLM");
        if (name.size() > kMixNameLimit) return false;
    }
    return true;
}

}  // namespace qlm
