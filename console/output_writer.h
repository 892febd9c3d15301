// Standard output written by a thread of its own, block after block in the order they were
// handed over, so that a program whose output off a screen is large goes on working while
// it is written. The bytes, their order and their blocks are the caller's; how bytes are
// written (a full pipe waited on, a closed one given up) is the write function's. A signal
// that ends the process mid-way leaves a prefix of the output written.
//
// Into a regular file the writes are cut where the file's large pages end: the bytes past
// the last such boundary wait for the next block and go out with its head in one gathered
// write. The page cache takes a write of whole large pages for markedly less work per byte
// than one that begins or ends inside them.
//
// Output handed over as made output (made_output.h) is made by the writer itself, in its
// turn, into blocks of its own: from there its bytes are written while they are still in the
// writer's caches, and the caller goes on at once.
#pragma once

#include <sys/uio.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "console/made_output.h"

namespace qlm {

class OutputWriter {
public:
    // Writes every byte of the pieces, in order.
    using WriteFunction = void (*)(const iovec* pieces, int count);

    // block: the size of the blocks given back to be filled. position: where the first byte
    // lands in the output; alignment: the large pages' size there, 0 to write each block as it
    // comes (a pipe).
    OutputWriter(WriteFunction write, std::size_t block, std::uint64_t position = 0, std::size_t alignment = 0);
    // Everything handed over is written first.
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // The first size bytes of data, a block of the given size, to be written after everything
    // handed over before; gives a block to fill next, waiting while too much is still to be
    // written.
    std::unique_ptr<char[]> hand_over(std::unique_ptr<char[]> data, std::size_t size);
    // The same for a block of another capacity; gives back an empty block of at least that
    // capacity.
    std::unique_ptr<char[]> hand_over_block(std::unique_ptr<char[]> data, std::size_t size, std::size_t capacity);
    // Bytes to be made by the writer after everything handed over before; waits only while
    // tens of megabytes are still to be written.
    void hand_over_made(std::unique_ptr<MadeOutput> made);
    // Returns once everything handed over is written (what is still waiting, by the caller).
    void settle();

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size;
        std::size_t capacity;
        std::unique_ptr<MadeOutput> made;  // instead of data: bytes still to be made
        bool made_here = false;             // data the writer made, in a block of its own
    };
    void hand_over_waiting(Block block, std::uint64_t size);
    std::unique_ptr<char[]> take_spare(std::size_t capacity);
    bool worth_writing() const;
    void work();
    void write_waiting(std::unique_lock<std::mutex>& guard, bool everything);
    void make_and_write(MadeOutput& made, std::vector<Block>& written);
    void sort_written(std::vector<Block> blocks, std::vector<Block>& callers);
    std::unique_ptr<char[]> take_made_spare();
    void keep_made_spare(std::unique_ptr<char[]> data);
    std::vector<Block> write_started(bool everything);
    void keep_spares(std::vector<Block> written);

    const WriteFunction write_;
    const std::size_t block_;
    const std::size_t alignment_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Block> waiting_;
    std::vector<std::unique_ptr<char[]>> spare_;  // written blocks of block_ bytes, to fill again
    std::vector<Block> spare_blocks_;              // written blocks of other sizes, to fill again
    std::size_t spare_bytes_ = 0;                  // of spare_blocks_
    std::size_t held_bytes_ = 0;                   // in the caller's blocks handed over, not yet written
    bool writing_ = false;  // by the thread, or by a caller that settles
    bool ending_ = false;
    // Where the output stands: at the end of what was handed over, and of what was written.
    std::uint64_t handed_end_;
    std::uint64_t written_end_;
    // Blocks begun but not written to their end, how much of the first is written, and where
    // the writes stand: the writer's while writing_ is held, else the lock's.
    std::vector<Block> started_;
    std::size_t started_written_ = 0;
    std::uint64_t position_;
    std::vector<std::unique_ptr<char[]>> made_spares_;  // the writer's own blocks, to make into again
    std::thread thread_;
};

}  // namespace qlm
