// Where a large text is cut for the threads: the stretches rise at the start and fall at the
// end when there are threads (for output written beside, in four times as many steps), cover
// the text in order, and never exceed the stretch asked for; and the cuts carried on to line
// ends begin every stretch at a line.
#include "builder/text_stretches.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qlm {
namespace {

std::vector<std::uint64_t> sizes_of(std::uint64_t raw_size, const std::vector<std::uint64_t>& targets) {
    std::vector<std::uint64_t> sizes;
    std::uint64_t start = 0;
    for (std::uint64_t target : targets) {
        sizes.push_back(target - start);
        start = target;
    }
    sizes.push_back(raw_size - start);
    return sizes;
}

TEST(TextStretches, RiseAndFallWithThreadsEvenWithout) {
    struct Case {
        std::uint64_t raw_size, stretch;
        std::size_t threads;
        StretchFall fall;
    };
    const StretchFall together = StretchFall::Together, in_turn = StretchFall::InTurn;
    for (Case c : {Case{128u << 20, 2u << 20, 15, together}, Case{10u << 20, 600u << 10, 15, together},
                   Case{3u << 20, 1u << 20, 4, together}, Case{40u << 20, 1u << 20, 1, together},
                   Case{40u << 20, 1u << 20, 0, together}, Case{1u << 20, 64u << 10, 8, together},
                   Case{128u << 20, 2u << 20, 14, in_turn}, Case{10u << 20, 600u << 10, 15, in_turn},
                   Case{3u << 20, 1u << 20, 4, in_turn}, Case{40u << 20, 1u << 20, 1, in_turn}}) {
        const std::size_t fall_steps = c.fall == in_turn ? kInTurnFallSteps * c.threads : c.threads;
        SCOPED_TRACE(testing::Message() << c.raw_size << " bytes, stretch " << c.stretch << ", " << c.threads
                                        << " threads, falling in " << fall_steps);
        std::vector<std::uint64_t> targets = stretch_targets(c.raw_size, c.stretch, c.threads, c.fall);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            EXPECT_LT(targets[i], c.raw_size);
            if (i > 0) {
                EXPECT_GT(targets[i], targets[i - 1]);
            }
        }
        std::vector<std::uint64_t> sizes = sizes_of(c.raw_size, targets);
        for (std::uint64_t size : sizes) EXPECT_LE(size, c.stretch);
        if (c.threads <= 1) {
            for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], c.stretch);
            continue;
        }
        ASSERT_GE(sizes.size(), c.threads + fall_steps);
        for (std::size_t i = 1; i < c.threads; ++i) EXPECT_GT(sizes[i], sizes[i - 1]) << "rising, stretch " << i;
        for (std::size_t i = 1; i < fall_steps; ++i)
            EXPECT_LT(sizes[sizes.size() - i], sizes[sizes.size() - i - 1]) << "falling, " << i << " from the end";
        EXPECT_LE(sizes.front(), c.stretch / c.threads);
        EXPECT_LE(sizes.back(), c.stretch / fall_steps);
    }
}

TEST(TextStretches, EveryStretchBeginsALine) {
    std::string text;
    for (int line = 0; text.size() < 300000; ++line) text += std::string(static_cast<std::size_t>(line % 97), 'x') + "\n";
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    std::fflush(file);
    std::vector<TextStretch> stretches = plan_stretches(fileno(file), text.size(), 20000, 6);
    ASSERT_GT(stretches.size(), 12u);
    std::uint64_t at = 0;
    for (std::size_t i = 0; i + 1 < stretches.size(); ++i) {
        EXPECT_EQ(stretches[i].raw_offset, at);
        at += stretches[i].raw_size;
        EXPECT_EQ(text[at - 1], '\n') << "stretch " << i;
    }
    EXPECT_EQ(stretches.back().raw_offset, at);
    std::fclose(file);
}

}  // namespace
}  // namespace qlm
