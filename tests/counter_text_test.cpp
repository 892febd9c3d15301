// The line counters made in registers, and runs of them made where they are written, against
// the same counters written out one by one.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "builder/counter_text.h"

namespace qlm {
namespace {

std::string counters_of(const std::string& head, std::uint64_t first, std::uint64_t last) {
    std::string text;
    for (std::uint64_t line = first; line <= last; ++line) text += head + std::to_string(line) + " ";
    return text;
}

// Runs of every length across 9 to 10, 99 to 100 and on to a million and more, some begun
// one by one, some after a jump; the buffer flushed whenever it is full.
TEST(CounterText, RunsOfLinesGiveEveryCounterInTurn) {
    const std::string head = "\r\x91\xe2\xe0\xae\xaa\xa0 ";
    CounterText counters(head);
    std::mt19937 random(5);
    std::string written;
    std::uint64_t line = 1;
    auto take = [&] {
        written += counters.text();
        counters.clear();
    };
    std::string expected;
    for (std::uint64_t jump : {0ull, 0ull, 999'000ull, 0ull, 98'000'000ull}) {
        line += jump;
        std::uint64_t start = line;
        for (int run = 0; run < 400; ++run) {
            std::uint64_t count = std::uniform_int_distribution<std::uint64_t>(0, 300)(random);
            if (run % 7 == 0) {
                for (std::uint64_t i = 0; i < count; ++i) {
                    counters.append(line++);
                    if (counters.full()) take();
                }
            } else {
                for (std::uint64_t left = count; left > 0;) {
                    std::uint64_t appended = counters.append_lines(line, left);
                    ASSERT_GE(appended, 1u);
                    line += appended;
                    left -= appended;
                    if (counters.full()) take();
                }
            }
            if (counters.full()) take();
        }
        expected += counters_of(head, start, line - 1);
    }
    take();
    EXPECT_EQ(written, expected);
}

// A run handed over whole makes, in rooms of any size, the bytes that the same lines give one
// by one, and says their count before any is made.
TEST(CounterText, RunsMadeWhereTheyAreWrittenGiveTheSameBytes) {
    struct Case {
        std::uint64_t first, count;
        std::size_t room;
    };
    const Case cases[] = {{1, 0, 4096},           {1, 1, 4096},         {1, 25'000, 4096},
                          {7, 3'000, 100'000},    {9'990, 50'000, 5'000}, {999'995, 20, 4096},
                          {9'999'990, 40'000, 1 << 20}, {99'999'999'990ull, 30, 4096}};
    // The head as a single-byte console shows it, and as UTF-8.
    for (const std::string head : {"\r\x91\xe2\xe0\xae\xaa\xa0 ", "\r\xd0\xa1\xd1\x82\xd1\x80\xd0\xbe\xd0\xba\xd0\xb0 "}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.count << " lines from " << c.first << " in rooms of " << c.room
                                            << ", a head of " << head.size() << " bytes");
            CounterRun run(head, c.first, c.count);
            std::string expected = c.count == 0 ? "" : counters_of(head, c.first, c.first + c.count - 1);
            EXPECT_EQ(run.size(), expected.size());
            std::string made;
            std::string room(c.room, '\0');
            for (std::size_t size; (size = run.make(room.data(), room.size())) > 0;) {
                ASSERT_LE(size, room.size());
                made.append(room.data(), size);
            }
            EXPECT_TRUE(made == expected) << made.size() << " bytes made against " << expected.size();
        }
    }
}

}  // namespace
}  // namespace qlm
