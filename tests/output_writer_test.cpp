// The writer thread of standard output: every byte once, in order, whatever the blocks and
// whatever it makes itself; into a file, writes cut where its large pages end; and nothing
// held back once it settles.
#include "console/output_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qlm {
namespace {

// What the writer wrote, and each write's size; one writer's at a time, so a plain global.
std::mutex written_lock;
std::string written;
std::vector<std::size_t> write_sizes;

void record_write(const iovec* pieces, int count) {
    std::lock_guard<std::mutex> guard(written_lock);
    std::size_t size = 0;
    for (int i = 0; i < count; ++i) {
        written.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
        size += pieces[i].iov_len;
    }
    write_sizes.push_back(size);
}

void forget_writes() {
    std::lock_guard<std::mutex> guard(written_lock);
    written.clear();
    write_sizes.clear();
}

constexpr std::size_t kBlock = 1000;

// Letters from a given place in the alphabet on, made as they are asked for.
class MadeLetters final : public MadeOutput {
public:
    MadeLetters(std::size_t from, std::uint64_t size) : next_(from), left_(size), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t make(char* out, std::size_t room) override {
        std::size_t made = static_cast<std::size_t>(std::min<std::uint64_t>(left_, room));
        for (std::size_t i = 0; i < made; ++i) out[i] = static_cast<char>('a' + next_++ % 26);
        left_ -= made;
        return made;
    }

private:
    std::size_t next_;
    std::uint64_t left_;
    std::uint64_t size_;
};

// Hands over blocks of random sizes (some empty, some larger than a block) filled from text,
// and output to be made (some of it empty, some of it megabytes); gives the bytes handed over.
std::string hand_over_random_blocks(OutputWriter& writer, unsigned seed, std::size_t blocks) {
    std::mt19937 random(seed);
    std::string text;
    auto buffer = std::make_unique<char[]>(kBlock);
    for (std::size_t b = 0; b < blocks; ++b) {
        if (random() % 9 == 0) {
            std::size_t made = random() % 4 == 0 ? 0 : random() % 3 == 0 ? (1u << 20) + random() % 5000 : random() % 5000;
            for (std::size_t i = 0; i < made; ++i) text.push_back(static_cast<char>('a' + (text.size()) % 26));
            writer.hand_over_made(std::make_unique<MadeLetters>(text.size() - made, made));
            continue;
        }
        std::size_t size = random() % 5 == 0 ? 0 : random() % kBlock;
        if (random() % 7 == 0) {
            std::size_t large = kBlock + random() % (3 * kBlock);
            auto block = std::make_unique<char[]>(large);
            for (std::size_t i = 0; i < large; ++i) block[i] = static_cast<char>('a' + (text.size() + i) % 26);
            text.append(block.get(), large);
            writer.hand_over_block(std::move(block), large, large);
            continue;
        }
        for (std::size_t i = 0; i < size; ++i) buffer[i] = static_cast<char>('A' + (text.size() + i) % 26);
        text.append(buffer.get(), size);
        buffer = writer.hand_over(std::move(buffer), size);
    }
    return text;
}

TEST(OutputWriter, WritesEveryByteInOrderWhateverTheBlocks) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        forget_writes();
        std::string text;
        {
            OutputWriter writer(record_write, kBlock);
            text = hand_over_random_blocks(writer, seed, 200);
        }
        EXPECT_EQ(written, text) << "seed " << seed;
    }
}

TEST(OutputWriter, CutsWritesWhereTheFilesLargePagesEnd) {
    constexpr std::size_t kAlignment = 4096;
    for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{4095}, std::uint64_t{123457}}) {
        forget_writes();
        std::string text;
        {
            OutputWriter writer(record_write, kBlock, start, kAlignment);
            text = hand_over_random_blocks(writer, static_cast<unsigned>(start) + 7, 300);
        }
        ASSERT_EQ(written, text) << "from " << start;
        ASSERT_FALSE(write_sizes.empty());
        // Every write but the last, which the end of the output makes, ends on a boundary.
        std::uint64_t at = start;
        for (std::size_t i = 0; i + 1 < write_sizes.size(); ++i) {
            at += write_sizes[i];
            EXPECT_EQ(at % kAlignment, 0u) << "write " << i << " from " << start;
        }
    }
}

// A reader that takes nothing, as a pipe nobody reads from: the writes wait until it opens.
std::mutex reader_lock;
std::condition_variable reader_opened;
bool reader_open = false;

void write_when_read(const iovec* pieces, int count) {
    {
        std::unique_lock<std::mutex> guard(reader_lock);
        reader_opened.wait_for(guard, std::chrono::seconds(30), [] { return reader_open; });
    }
    record_write(pieces, count);
}

// Output to make takes no room in memory, yet the work never runs further ahead of a reader
// than a few tens of megabytes: a reader that takes nothing holds it back.
TEST(OutputWriter, AReaderThatTakesNothingHoldsTheWorkBack) {
    forget_writes();
    constexpr std::uint64_t kRun = 1 << 20;
    constexpr int kRuns = 64;
    OutputWriter writer(write_when_read, kBlock);
    std::atomic<int> handed{0};
    std::thread work([&] {
        for (int i = 0; i < kRuns; ++i) {
            writer.hand_over_made(std::make_unique<MadeLetters>(0, kRun));
            ++handed;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(handed.load(), kRuns) << "all of it handed over while nothing was written";
    {
        std::lock_guard<std::mutex> guard(reader_lock);
        reader_open = true;
    }
    reader_opened.notify_all();
    work.join();
    writer.settle();
    std::lock_guard<std::mutex> guard(written_lock);
    EXPECT_EQ(written.size(), kRun * kRuns);
}

// Settling writes what waits for a boundary, output still to be made among it, in its place.
TEST(OutputWriter, SettlingWritesWhatWaitsForABoundary) {
    forget_writes();
    OutputWriter writer(record_write, kBlock, 0, 1 << 20);
    auto block = std::make_unique<char[]>(kBlock);
    std::memcpy(block.get(), "a question ", 11);
    block = writer.hand_over(std::move(block), 11);
    writer.hand_over_made(std::make_unique<MadeLetters>(0, 26));
    std::memcpy(block.get(), " (Y/N) ?", 8);
    block = writer.hand_over(std::move(block), 8);
    writer.settle();
    const std::string asked = "a question abcdefghijklmnopqrstuvwxyz (Y/N) ?";
    {
        std::lock_guard<std::mutex> guard(written_lock);
        EXPECT_EQ(written, asked);
    }
    // After it, the writes find the boundaries again.
    std::memset(block.get(), 'x', kBlock);
    for (int i = 0; i < 3000; ++i) block = writer.hand_over(std::move(block), kBlock);
    writer.settle();
    std::lock_guard<std::mutex> guard(written_lock);
    EXPECT_EQ(written.size(), asked.size() + 3000u * kBlock);
    ASSERT_GE(write_sizes.size(), 3u);
    EXPECT_EQ((write_sizes[0] + write_sizes[1]) % (1 << 20), 0u);
}

}  // namespace
}  // namespace qlm
