// --help and --version of both programs, run as built: alone on the command line they give
// the usage text or the banner line with exit code 0; in any other form they keep the meaning
// the programs' own command lines give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/expected_output.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

using testing::cp;
using testing::RunResult;

RunResult run(const std::string& program, const std::vector<std::string>& args) {
    testing::ScratchDir scratch;
    testing::RunOptions options;
    options.cwd = scratch.path();
    options.env = {{"PATH", testing::bin_dir()}};
    RunResult result = testing::run_program(testing::program_path(program), args, options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.err, "");
    return result;
}

struct Program {
    const char* name;
    const std::string& banner;
};
const Program kPrograms[] = {{"verban", testing::kBuilderBanner}, {"meldor", testing::kMixerBanner}};

TEST(InfoRequest, HelpIsTheUsageTextAsWithoutArguments) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        RunResult usage = run(program.name, {});
        RunResult help = run(program.name, {"--help"});
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_EQ(help.out, usage.out);
        EXPECT_TRUE(help.out.starts_with(program.banner));
        EXPECT_TRUE(help.out.ends_with(cp("    Дальнейшая информация - в файле QLM.DOC\n"))) << help.out;
    }
}

TEST(InfoRequest, VersionIsTheBannerLine) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        RunResult version = run(program.name, {"--version"});
        EXPECT_EQ(version.exit_code, 0);
        EXPECT_EQ(version.out + "\n", program.banner);
    }
}

TEST(InfoRequest, OtherFormsKeepTheirMeaning) {
    const std::string command_line = cp(" ! Ошибка в командной строке\n");
    const std::string no_first_name = cp(" ! Не найден файл словаря: \".QLM\"\n");
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        // The builder reads every one of these as an option it does not know.
        {"verban", {"-H"}, command_line},
        {"verban", {"-h"}, command_line},
        {"verban", {"-V"}, command_line},
        {"verban", {"--HELP"}, command_line},
        {"verban", {"--hel"}, command_line},
        {"verban", {"*.TXT", "--help"}, command_line},
        {"verban", {"--help", "*.TXT"}, command_line},
        {"verban", {"--version", "-S"}, command_line},
        // The mixer reads them as a command whose first name is empty.
        {"meldor", {"-help"}, no_first_name},
        {"meldor", {"--HELP"}, no_first_name},
        {"meldor", {"--help", "x"}, no_first_name},
        {"meldor", {"--version", "--help"}, no_first_name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args.front());
        RunResult result = run(c.program, c.args);
        EXPECT_EQ(result.exit_code, 1);
        const std::string& banner = std::string(c.program) == "verban" ? testing::kBuilderBanner
                                                                        : testing::kMixerBanner;
        EXPECT_EQ(result.out, banner + c.line);
    }
}

}  // namespace
}  // namespace qlm
