// Standard output written by a thread of its own, block after block in the order they were
// handed over, so that a program whose output off a screen is large goes on working while
// it is written. The bytes, their order and their blocks are the caller's; how a block is
// written (a full pipe waited on, a closed one given up) is the write function's. A signal
// that ends the process mid-way leaves a prefix of the output written.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qlm {

class OutputWriter {
public:
    using WriteFunction = void (*)(const char* data, std::size_t size);

    // block: the size of the blocks given back to be filled.
    OutputWriter(WriteFunction write, std::size_t block);
    // Everything handed over is written first.
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // The first size bytes of data, a block of the given size, to be written after everything
    // handed over before; gives a block to fill next, waiting while too much is still to be
    // written.
    std::unique_ptr<char[]> hand_over(std::unique_ptr<char[]> data, std::size_t size);
    // The same for a block of another capacity, written in one piece; gives back an empty
    // block of at least that capacity.
    std::unique_ptr<char[]> hand_over_block(std::unique_ptr<char[]> data, std::size_t size, std::size_t capacity);
    // Returns once everything handed over is written (what is still waiting, by the caller).
    void settle();

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size;
        std::size_t capacity;
    };
    std::unique_ptr<char[]> take_spare(std::size_t capacity);
    void work();
    void write_first(std::unique_lock<std::mutex>& guard);

    const WriteFunction write_;
    const std::size_t block_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Block> waiting_;
    std::vector<std::unique_ptr<char[]>> spare_;  // written blocks of block_ bytes, to fill again
    std::vector<Block> spare_blocks_;              // written blocks of other sizes, to fill again
    bool writing_ = false;  // by the thread, or by a caller that settles
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace qlm
