// The console services on an in-memory terminal: fatal lines, the yes/no question, the abort
// question with both answers, and the line edits. The real terminal is terminal_test's.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/program_runner.h"
#include "console/terminal.h"
#include "console/texts.h"

namespace {

using qlm::testing::cp;

// Bytes as a reader wants to see them in a failure: Russian letters, \n, \b, \r.
std::string readable(std::string_view cp866) {
    std::string out;
    for (char c : cp866) {
        if (c == '\n') out += "\\n";
        else if (c == '\b') out += "\\b";
        else if (c == '\r') out += "\\r";
        else out += qlm::cp866_to_utf8(std::string_view(&c, 1));
    }
    return out;
}

// For paths that end the process: as the program ends, tells on standard error whether
// everything written until then was what the test expected.
class EndingTerminal : public qlm::MemoryTerminal {
public:
    explicit EndingTerminal(std::string expected) : expected_(std::move(expected)) { screen = true; }
    void restore() override {
        if (output == expected_)
            std::fputs("output as expected", stderr);
        else
            std::fprintf(stderr, "output differs: [%s]", readable(output).c_str());
    }

private:
    std::string expected_;
};

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        terminal.screen = true;
        qlm::console_setup(terminal, [this] { ++aborts; });
        terminal.output.clear();
    }

    qlm::MemoryTerminal terminal;
    int aborts = 0;
};

// ---------------------------------------------------------------------------------------
// Fatal lines

TEST(FatalLines, OneLineAndExitCodeOneWithoutAskingOrSaving) {
    struct Case {
        const char* what;
        void (*fail)();
        std::string expected;
    } cases[] = {
        {"message", [] { qlm::fail_with_message(qlm::texts::kFileReadError); }, cp(" ! Ошибка чтения файла\n")},
        {"name",
         [] { qlm::fail_with_name(qlm::texts::kDictionaryNotFound, "DIR/книга.QLM"); },
         cp(" ! Не найден файл словаря: \"DIR/") + "книга" + ".QLM\"\n"},
        {"out of memory", [] { qlm::out_of_memory(); }, cp(" ! Недостаточно памяти\n")},
        {"command line", [] { qlm::command_line_error(); }, cp(" ! Ошибка в командной строке\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fail = [&] {
            EndingTerminal terminal(c.expected);
            qlm::console_setup(terminal, [] { qlm::write_text("saved"); });
            terminal.output.clear();
            terminal.input_keys = {'y', 'y'};  // a question would be answered: none is asked
            c.fail();
        };
        EXPECT_EXIT(fail(), ::testing::ExitedWithCode(1), "^output as expected$");
    }
}

// ---------------------------------------------------------------------------------------
// The yes/no question

TEST_F(ConsoleTest, AskYesNoWaitsForItsKeysAndLeavesTheRest) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        bool answer;
        std::size_t keys_left;
    } cases[] = {
        {"y", {'y', 'n'}, true, 1},
        {"Y", {'Y'}, true, 0},
        {"д", {0xA4}, true, 0},
        {"Д", {0x84}, true, 0},
        {"n", {'n', 'y'}, false, 1},
        {"N", {'N'}, false, 0},
        {"Escape", {qlm::kEscapeKey}, false, 0},
        {"ignored first", {'\r', ' ', 0x8D, 0xAD, qlm::kOtherKey, 'y', 'n'}, true, 1},  // Н н
        {"end of input", {' '}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terminal.output.clear();
        terminal.input_keys.assign(c.keys.begin(), c.keys.end());
        EXPECT_EQ(qlm::ask_yes_no(qlm::texts::kNotRussianQuestion), c.answer);
        EXPECT_EQ(terminal.input_keys.size(), c.keys_left);
        EXPECT_EQ(terminal.output, cp("! Возможно, нерусский текст - продолжить (Y/N) ?<show>"));
    }
}

// ---------------------------------------------------------------------------------------
// The abort question

TEST_F(ConsoleTest, ADeclinedAbortWipesTheQuestionAndHidesTheCursor) {
    qlm::write_text(cp("Строка 5 "));
    terminal.input_keys = {' ', 'N'};
    qlm::confirm_abort();
    EXPECT_EQ(terminal.output,
              cp("Строка 5  - прервать (Y/N) ?<show>") + std::string(19, '\b') + "<clear><hide>");
    EXPECT_EQ(aborts, 0);
}

TEST(AbortQuestion, AConfirmedAbortRunsTheProgramsActionAndEndsWithZero) {
    struct Case {
        const char* what;
        bool with_action;
        std::string expected;
    } cases[] = {
        {"with an abort action", true, cp(" - прервать (Y/N) ?<show>") + "saved"},
        {"without one", false, cp(" - прервать (Y/N) ?<show>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto abort = [&] {
            EndingTerminal terminal(c.expected);
            qlm::AbortAction action;
            if (c.with_action) action = [] { qlm::write_text("saved"); };
            qlm::console_setup(terminal, action);
            terminal.output.clear();
            terminal.input_keys = {0xA4};
            qlm::confirm_abort();
            std::fputs("confirm_abort returned", stderr);
            std::exit(3);
        };
        EXPECT_EXIT(abort(), ::testing::ExitedWithCode(0), "^output as expected$");
    }
}

TEST(AbortQuestion, AnActionSuppliedAfterTheSetUpIsTheOneRun) {
    auto abort = [] {
        EndingTerminal terminal(cp(" - прервать (Y/N) ?<show>") + "second");
        qlm::console_setup(terminal, [] { qlm::write_text("first"); });
        qlm::set_abort_action([] { qlm::write_text("second"); });
        terminal.output.clear();
        terminal.input_keys = {'Y'};
        qlm::confirm_abort();
    };
    EXPECT_EXIT(abort(), ::testing::ExitedWithCode(0), "^output as expected$");
}

// ---------------------------------------------------------------------------------------
// Line edits and the cursor

TEST_F(ConsoleTest, LineEditsAndCursor) {
    struct Case {
        const char* what;
        void (*edit)();
        std::string expected;
    } cases[] = {
        {"step_back 0", [] { qlm::step_back(0); }, ""},
        {"step_back 3", [] { qlm::step_back(3); }, "\b\b\b"},
        {"step_back 255", [] { qlm::step_back(255); }, std::string(255, '\b')},
        {"clear_line", [] { qlm::clear_line(); }, "\r<clear>"},
        {"cursor", [] { qlm::restore_cursor(); qlm::hide_cursor(); }, "<show><hide>"},
        {"numbers", [] { qlm::write_number(0); qlm::write_number(-32768); qlm::write_number(143492LL * 32 * 1000); },
         "0-327684591744000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terminal.output.clear();
        c.edit();
        EXPECT_EQ(terminal.output, c.expected);
    }
}

TEST(ConsoleSetUp, HidesTheCursorBeforeAnythingIsWritten) {
    qlm::MemoryTerminal terminal;
    terminal.screen = true;
    qlm::console_setup(terminal, nullptr);
    EXPECT_EQ(terminal.output, "<hide>");
}

}  // namespace
