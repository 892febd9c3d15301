// A confirmed abort in the builder saves what the run has gathered so far, as a normal end
// would, and ends with exit code 0; a declined one lets the run go on untouched.
#include <gtest/gtest.h>

#include <unistd.h>

#include "builder/builder_run.h"
#include "core/dictionary_file.h"
#include "tests/entries.h"
#include "tests/program_runner.h"
#include "reading/plain_scan.h"
#include "console/terminal.h"
#include "console/texts.h"

namespace qlm {
namespace {

using testing::cp;
using testing::dictionary_file_of;

struct BuilderAbort : ::testing::Test {
    testing::ScratchDir scratch;
    MemoryTerminal terminal;

    void SetUp() override {
        testing::write_file(scratch / "EMPTY.QLM", dictionary_file_of({}));
        testing::write_file(scratch / "TALE.TXT", cp("Кот и пёс спят.\r\nдом стоит\r\nлес шумит\r\n"));
    }
    // Runs the builder in this process, in the scratch folder, with Escape at the given poll.
    void run(int escape_at_poll, std::vector<std::string> arguments) {
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
        terminal.escape_at_poll = escape_at_poll;
        arguments.insert(arguments.begin(), "verban");
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        int code = run_builder(static_cast<int>(argv.size()), argv.data(), terminal);
        std::fprintf(stderr, "ended with %d", code);
        std::exit(code);
    }
};

TEST_F(BuilderAbort, YesDuringTheScanSavesWhatWasGathered) {
    terminal.input_keys = {'y'};
    terminal.input_lines = {"gathered"};
    // The second line's poll finds Escape: only the first line was scanned.
    EXPECT_EXIT(run(2, {"TALE.TXT", "-S"}), ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(testing::read_file(scratch / "GATHERED.QLM"), dictionary_file_of({cp("Кот и пёс спят.")}));
}

TEST_F(BuilderAbort, YesBeforeAnythingWasRecordedWritesNothing) {
    terminal.input_keys = {'y'};
    EXPECT_EXIT(run(1, {"TALE.TXT", "-S"}), ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()),
                            std::filesystem::directory_iterator()), 2);
}

TEST_F(BuilderAbort, YesWithOverwriteSavesOverTheInputWithoutAsking) {
    testing::write_file(scratch / "MY.QLM", dictionary_file_of({}));
    terminal.input_keys = {'Y'};
    EXPECT_EXIT(run(3, {"TALE.TXT", "MY", "-O", "-S"}), ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(testing::read_file(scratch / "MY.QLM"), dictionary_file_of({cp("Кот и пёс спят."), cp("дом стоит")}));
}

TEST_F(BuilderAbort, NoGoesOnToANormalEnd) {
    terminal.input_keys = {'n'};
    terminal.input_lines = {"whole"};
    EXPECT_EXIT(run(2, {"TALE.TXT", "-S"}), ::testing::ExitedWithCode(0), "ended with 0");
    EXPECT_EQ(testing::read_file(scratch / "WHOLE.QLM"),
              dictionary_file_of({cp("Кот и пёс спят."), cp("дом стоит"), cp("лес шумит")}));
}

}  // namespace
}  // namespace qlm
