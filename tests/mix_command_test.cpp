// The mixer's command line: how arguments are joined, how every documented command line
// parses (names shown after upper-casing and extension), which ones are refused, and the
// limits on names and on the joined text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mixer/mix_command.h"
#include "console/texts.h"

namespace qlm {
namespace {

std::vector<std::string> split_words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string join(const std::string& line) {
    std::vector<std::string> words = split_words(line);
    std::vector<std::string_view> views(words.begin(), words.end());
    return command_text(views).value();
}

// Parses the arguments as the run does: join, parse, complete the names.
std::optional<MixCommand> parse_arguments(const std::string& line) {
    std::optional<MixCommand> command = parse_mix_command(join(line));
    if (command && !complete_names(*command)) return std::nullopt;
    return command;
}

constexpr MixOperation Add = MixOperation::Add;
constexpr MixOperation Subtract = MixOperation::Subtract;

struct ParseCase {
    const char* arguments;
    const char* first_name;
    int first_percent;
    MixOperation operation;
    const char* second_name;
    int second_percent;
    const char* output_name;
};

TEST(ParseMixCommand, ReadsEveryKnownCommandLine) {
    const ParseCase cases[] = {
        {"base + extra", "BASE.QLM", 100, Add, "EXTRA.QLM", 100, "BASE.QLM"},
        {"base+extra", "BASE.QLM", 100, Add, "EXTRA.QLM", 100, "BASE.QLM"},
        {"base * 50 + extra * 20 = mix", "BASE.QLM", 50, Add, "EXTRA.QLM", 20, "MIX.QLM"},
        {"base*50-extra*20=mix", "BASE.QLM", 50, Subtract, "EXTRA.QLM", 20, "MIX.QLM"},
        {"base - extra * 5", "BASE.QLM", 100, Subtract, "EXTRA.QLM", 5, "BASE.QLM"},
        {"base + extra = mix new", "BASE.QLM", 100, Add, "EXTRA.QLM", 100, "MIX.QLM"},
        {"my-base + extra", "MY.QLM", 100, Add, "EXTRA.QLM", 100, "MY.QLM"},
        {"base + my-extra", "BASE.QLM", 100, Subtract, "EXTRA.QLM", 100, "BASE.QLM"},
        {"base - my-extra", "BASE.QLM", 100, Subtract, "MY-EXTRA.QLM", 100, "BASE.QLM"},
        {"base+extra+more", "BASE.QLM", 100, Add, "EXTRA+MORE.QLM", 100, "BASE.QLM"},
        {"base + 2extra", "BASE.QLM", 100, Add, "EXTRA.QLM", 100, "BASE.QLM"},
        {"base *x5 + extra", "BASE.QLM", 5, Add, "EXTRA.QLM", 100, "BASE.QLM"},
        {"base * -5 + extra", "BASE.QLM", 5, Add, "EXTRA.QLM", 100, "BASE.QLM"},
        {"base * 7.5 + extra", "BASE.QLM", 7, Add, "EXTRA.QLM", 100, "BASE.QLM"},
        {"base*0+extra", "BASE.QLM", 0, Add, "EXTRA.QLM", 100, "BASE.QLM"},
        {"base*100+extra", "BASE.QLM", 100, Add, "EXTRA.QLM", 100, "BASE.QLM"},
        {"base*300+extra", "BASE.QLM", 44, Add, "EXTRA.QLM", 100, "BASE.QLM"},
        {"base*256+extra", "BASE.QLM", 0, Add, "EXTRA.QLM", 100, "BASE.QLM"},
        {"base + extra = mix*5", "BASE.QLM", 100, Add, "EXTRA.QLM", 5, "BASE.QLM"},
        // Further corners of the same rules.
        {"base-extra", "BASE.QLM", 100, Subtract, "EXTRA.QLM", 100, "BASE.QLM"},
        {"+ extra", ".QLM", 100, Add, "EXTRA.QLM", 100, ".QLM"},
        {"base*99999+extra*1000", "BASE.QLM", 159, Add, "EXTRA.QLM", 232, "BASE.QLM"},
        {"base=x + extra", "BASE=X.QLM", 100, Add, "EXTRA.QLM", 100, "BASE=X.QLM"},
        {"base + extra == = out=x", "BASE.QLM", 100, Add, "EXTRA.QLM", 100, "OUT=X.QLM"},
        // The first '-' anywhere is the later operator, even inside the output name.
        {"base + extra = out-x", "BASE.QLM", 100, Subtract, "X.QLM", 100, "BASE.QLM"},
        {"base + extra*5 = out*x", "BASE.QLM", 100, Add, "EXTRA.QLM", 5, "OUT*X.QLM"},
        {"base.txt + dir/extra.dic = ../out.", "BASE.QLM", 100, Add, "DIR/EXTRA.QLM", 100,
         "../OUT.QLM"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::optional<MixCommand> command = parse_arguments(c.arguments);
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(command->first_name, c.first_name);
        EXPECT_EQ(command->first_percent, c.first_percent);
        EXPECT_EQ(command->operation, c.operation);
        EXPECT_EQ(command->second_name, c.second_name);
        EXPECT_EQ(command->second_percent, c.second_percent);
        EXPECT_EQ(command->output_name, c.output_name);
    }
}

TEST(ParseMixCommand, UpperCasesOnlyLatinLetters) {
    std::optional<MixCommand> command = parse_arguments(to_cp866("словарь + Ёлка = dir/Out"));
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->first_name, to_cp866("словарь.QLM"));
    EXPECT_EQ(command->second_name, to_cp866("Ёлка.QLM"));
    EXPECT_EQ(command->output_name, "DIR/OUT.QLM");
}

TEST(ParseMixCommand, RefusesTheFourKindsOfCommandLineError) {
    const char* refused[] = {
        "base",            // no operator at all
        "base extra",      // no operator at all
        "base + 12",       // only digits and blanks behind the operator
        "base + - 1 +",    // only signs, digits and blanks behind the operator
        "base + extra *",  // no digit behind the second '*'
        "base + extra =",  // nothing behind the '='
        "base + extra = = ",
        "base* + extra2",  // the first percentage eats the 2, and no operator follows it
        "base * + extra",  // a '*' with no digit anywhere after it
    };
    for (const char* arguments : refused) {
        SCOPED_TRACE(arguments);
        EXPECT_FALSE(parse_mix_command(join(arguments)).has_value());
    }
}

TEST(ParseMixCommand, NeverReadsPastTheText) {
    // Every prefix of these, including ones without the final blank, is parsed from a block
    // of exactly its size, so a read beyond it shows under the address sanitizer.
    const std::string commands[] = {"base * 50 + extra * 20 = mix ", "b*9-e*9=o ", "a+b= ",
                                    "a*1+b*2=c*3 ", "*+*=* "};
    for (const std::string& command : commands) {
        for (std::size_t length = 0; length <= command.size(); ++length) {
            std::vector<char> block(command.begin(), command.begin() + static_cast<long>(length));
            (void)parse_mix_command(std::string_view(block.data(), block.size()));
        }
    }
    std::optional<MixCommand> bare = parse_mix_command("base*7+extra");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->first_percent, 7);
    EXPECT_EQ(bare->second_name, "extra");
}

TEST(CommandText, JoinsArgumentsEachFollowedByOneBlank) {
    EXPECT_EQ(command_text({"base", "+", "extra"}).value(), "base + extra ");
    EXPECT_EQ(command_text({"base + extra"}).value(), "base + extra ");
    EXPECT_EQ(command_text({""}).value(), " ");
    EXPECT_EQ(command_text({}).value(), "");
}

TEST(CommandText, HoldsAtMost255Characters) {
    std::string long_argument(254, 'a');
    EXPECT_EQ(command_text({long_argument}).value().size(), 255u);
    std::string longer_argument(255, 'a');
    EXPECT_FALSE(command_text({longer_argument}).has_value());
    EXPECT_FALSE(command_text({std::string(200, 'a'), std::string(54, 'b')}).has_value());
}

TEST(CompleteNames, NamesWithTheirExtensionFit44Characters) {
    struct Case {
        std::size_t first_length, second_length, output_length;
        bool fits;
    } cases[] = {
        {40, 1, 1, true},   // 40 + ".QLM" is 44
        {41, 1, 1, false},
        {1, 41, 1, false},
        {1, 1, 41, false},
        {1, 1, 40, true},
    };
    for (const Case& c : cases) {
        MixCommand command;
        command.first_name.assign(c.first_length, 'a');
        command.second_name.assign(c.second_length, 'b');
        command.output_name.assign(c.output_length, 'c');
        EXPECT_EQ(complete_names(command), c.fits) << c.first_length << " " << c.second_length
                                                    << " " << c.output_length;
    }
}

}  // namespace
}  // namespace qlm
