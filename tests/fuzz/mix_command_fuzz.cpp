// Fuzzes the mixer's command parser with any command text, read from a buffer of exactly its
// size: it gives a command or the command-line error and never reads past the text, and what
// it gives is made of the text's own pieces. The arguments are joined as the mixer joins them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "mixer/mix_command.h"

namespace {

using qlm::MixCommand;

bool holds_any(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

void check_command(std::string_view text, const MixCommand& command) {
    // The first name is where the text begins, cut before the first blank or sign.
    FUZZ_CHECK(text.substr(0, command.first_name.size()) == command.first_name);
    FUZZ_CHECK(!holds_any(command.first_name, " *+-"));
    FUZZ_CHECK(command.first_name.size() == text.size() ||
               holds_any(text.substr(command.first_name.size(), 1), " *+-"));

    // The second name may be empty ("a+*5"); the name check refuses it later.
    FUZZ_CHECK(!holds_any(command.second_name, " *="));
    FUZZ_CHECK(text.find(command.second_name) != std::string_view::npos);

    FUZZ_CHECK(!holds_any(command.output_name, " "));
    if (command.output_name != command.first_name) {
        FUZZ_CHECK(!command.output_name.empty());
        FUZZ_CHECK(text.find(command.output_name) != std::string_view::npos);
        FUZZ_CHECK(holds_any(text, "="));
    }
    if (command.first_percent != qlm::kNoThinning || command.second_percent != qlm::kNoThinning)
        FUZZ_CHECK(holds_any(text, "*"));
    FUZZ_CHECK(holds_any(text, command.operation == qlm::MixOperation::Add ? "+" : "-"));

    MixCommand completed = command;
    if (qlm::complete_names(completed)) {
        for (std::size_t index = 0; index < 3; ++index) {
            const std::string& name = completed.name(index);
            FUZZ_CHECK(name.size() <= qlm::kMixNameLimit);
            FUZZ_CHECK(name.size() >= 4 && name.compare(name.size() - 4, 4, ".QLM") == 0);
            for (char c : name) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
        }
    }
}

std::optional<MixCommand> parse_exact(std::string_view text) {
    fuzz::ExactBuffer copy(text);
    std::optional<MixCommand> command = qlm::parse_mix_command(copy.view());
    if (command) check_command(copy.view(), *command);
    return command;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    std::string_view input = fuzz::as_text(data, size);

    // Any text at all, also one without the closing blank that the mixer always adds.
    parse_exact(input);

    // The input as the mixer's arguments, one per line, joined with their blanks.
    std::vector<std::string_view> arguments;
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        arguments.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    std::optional<std::string> text = qlm::command_text(arguments);
    if (!text) return 0;
    FUZZ_CHECK(text->size() <= qlm::kCommandTextLimit);
    FUZZ_CHECK(!text->empty() && text->back() == ' ');
    std::size_t joined = 0;
    for (std::string_view argument : arguments) joined += argument.size() + 1;
    FUZZ_CHECK(joined == text->size());
    parse_exact(*text);
    return 0;
}
