// Counting entries and the report: fill figures at their edges, the difference line, and the
// Escape poll that only non-zero bytes make.
#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/program_runner.h"
#include "console/report_lines.h"
#include "core/statistics.h"
#include "console/terminal.h"

namespace qlm {
namespace {

using testing::cp;

struct Report : ::testing::Test {
    MemoryTerminal terminal;
    void SetUp() override { console_setup(terminal, nullptr); terminal.output.clear(); }
};

TEST(CountBits, EveryByte) {
    EXPECT_EQ(count_bits(0xFF), 8u);
    EXPECT_EQ(count_bits(0x80), 1u);
    EXPECT_EQ(count_bits(0), 0u);
    unsigned total = 0;
    for (int b = 0; b < 256; ++b) total += count_bits(static_cast<std::uint8_t>(b));
    EXPECT_EQ(total, 1024u);
}

TEST_F(Report, FillFiguresAsPrinted) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "0.00"}, {11'479, "0.99"}, {11'480, "1.00"}, {57'397, "5.00"}, {114'793, "9.99"},
        // Past 429,496 the product needs more than 32 bits; 10 % and more keep every digit.
        {114'794, "10.00"}, {500'000, "43.55"}, {1'147'936, "100.00"},
    };
    for (const auto& [count, figure] : cases) {
        terminal.output.clear();
        write_new_report_line(count);
        EXPECT_EQ(terminal.output, cp("Новый словарь:    вхождений ") + std::to_string(count) +
                                       cp(", заполнен на ") + figure + "%\n");
    }
    terminal.output.clear();
    write_old_report_line(7);
    EXPECT_EQ(terminal.output, cp("Старый словарь:   вхождений 7, заполнен на 0.00%\n"));
}

TEST_F(Report, DifferenceLine) {
    const struct {
        std::uint32_t old_count, new_count;
        const char* line;
    } cases[] = {
        {5, 5, "Добавлено: 0 вхождений\n"},
        {0, 13, "Добавлено: 13 вхождений\n"},
        {20, 8, "Исключено: -12 вхождений\n"},
    };
    for (const auto& c : cases) {
        terminal.output.clear();
        write_difference_line(c.old_count, c.new_count);
        EXPECT_EQ(terminal.output, cp(c.line));
    }
}

TEST_F(Report, CountingPollsOncePerNonZeroByte) {
    auto dictionary = allocate_dictionary();
    EXPECT_EQ(count_entries(*dictionary), 0u);
    EXPECT_EQ(terminal.polls, 0);
    EXPECT_EQ(terminal.output, cp("Анализ словаря...\r"));

    dictionary->image[0] = 0xFF;
    dictionary->image[kDictionarySize - 1] = 0x81;
    EXPECT_EQ(count_entries(*dictionary), 10u);
    EXPECT_EQ(terminal.polls, 2);
}

TEST_F(Report, EscapeDeclinedCountsOnWithTheSameByte) {
    auto dictionary = allocate_dictionary();
    dictionary->image[3] = 0x07;
    terminal.typed_keys = {kEscapeKey};
    terminal.input_keys = {' ', 'N'};
    EXPECT_EQ(count_entries(*dictionary), 3u);
    EXPECT_EQ(terminal.output, cp("Анализ словаря... - прервать (Y/N) ?") + std::string(19, '\b') + "\r");
}

TEST_F(Report, EscapeConfirmedRunsTheAbortAction) {
    auto dictionary = allocate_dictionary();
    dictionary->image[3] = 0x07;
    terminal.typed_keys = {kEscapeKey};
    terminal.input_keys = {'y'};
    console_setup(terminal, [] {
        write_text("saved");
        end_program(0);
    });
    EXPECT_EXIT(count_entries(*dictionary), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qlm
