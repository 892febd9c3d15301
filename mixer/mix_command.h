// The mixer's command line: the arguments joined into command_text, and the parser that
// turns that text into a MixCommand (names, inclusion percentages, the operation).
// The run decides what a refused command leads to; nothing here writes or ends anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

// What command_text may hold: 255 characters (the DOS buffer was 256 with its zero byte).
inline constexpr std::size_t kCommandTextLimit = 255;
// A name with its extension fits 44 characters (a 45-byte field with its zero byte).
inline constexpr std::size_t kMixNameLimit = 44;
inline constexpr std::uint8_t kNoThinning = 100;

enum class MixOperation { Add, Subtract };

struct MixCommand {
    std::string first_name;   // receives the result
    std::string second_name;
    std::string output_name;  // the first name when the command names none
    std::uint8_t first_percent = kNoThinning;
    std::uint8_t second_percent = kNoThinning;
    MixOperation operation = MixOperation::Add;

    // The names by the index the loads use: 0 first, 1 second, 2 output.
    std::string& name(std::size_t index);
    const std::string& name(std::size_t index) const;
};

// Every argument followed by exactly one blank, so the text always ends in a blank;
// nothing when the text would be longer than kCommandTextLimit.
std::optional<std::string> command_text(const std::vector<std::string_view>& arguments);

// Reads the command as the mixer always has (see the comments in the source for the odd
// corners); nothing when the text is one of the four command-line errors.
std::optional<MixCommand> parse_mix_command(std::string_view command_text);

// Turns a..z of each name into capitals and gives it the extension QLM; false when a name
// then no longer fits kMixNameLimit.
bool complete_names(MixCommand& command);

}  // namespace qlm
