// The writer thread of standard output.
#include "console/output_writer.h"

#include <utility>

namespace qlm {

namespace {

// Blocks waiting to be written at the most: what the work may run ahead of the output.
constexpr std::size_t kMostWaiting = 8;
// Written blocks of other sizes kept to fill again: a writer that keeps up needs one or two.
constexpr std::size_t kSpareBlocks = 2;

}  // namespace

OutputWriter::OutputWriter(WriteFunction write, std::size_t block)
    : write_(write), block_(block), thread_([this] { work(); }) {}

OutputWriter::~OutputWriter() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::unique_ptr<char[]> OutputWriter::hand_over(std::unique_ptr<char[]> data, std::size_t size) {
    return hand_over_block(std::move(data), size, block_);
}

std::unique_ptr<char[]> OutputWriter::hand_over_block(std::unique_ptr<char[]> data, std::size_t size,
                                                      std::size_t capacity) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return waiting_.size() < kMostWaiting; });
    waiting_.push_back({std::move(data), size, capacity});
    changed_.notify_all();
    if (std::unique_ptr<char[]> spare = take_spare(capacity)) return spare;
    guard.unlock();
    return std::make_unique_for_overwrite<char[]>(capacity);
}

// Under the lock: a written block to fill again, of the writer's own size or one of at least
// capacity bytes; null when there is none.
std::unique_ptr<char[]> OutputWriter::take_spare(std::size_t capacity) {
    if (capacity == block_) {
        if (spare_.empty()) return nullptr;
        std::unique_ptr<char[]> next = std::move(spare_.back());
        spare_.pop_back();
        return next;
    }
    for (auto spare = spare_blocks_.begin(); spare != spare_blocks_.end(); ++spare) {
        if (spare->capacity >= capacity) {
            std::unique_ptr<char[]> next = std::move(spare->data);
            spare_blocks_.erase(spare);
            return next;
        }
    }
    return nullptr;
}

// What is still waiting is written here rather than waited for: the writer may not even
// have woken up to it yet.
void OutputWriter::settle() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!waiting_.empty() || writing_) {
        if (writing_)
            changed_.wait(guard);
        else
            write_first(guard);
    }
}

void OutputWriter::work() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return !writing_ && (ending_ || !waiting_.empty()); });
        if (waiting_.empty()) return;
        write_first(guard);
    }
}

// One writer at a time, the block first in line; the lock is let go while it is written.
void OutputWriter::write_first(std::unique_lock<std::mutex>& guard) {
    Block block = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = true;
    guard.unlock();
    write_(block.data.get(), block.size);
    guard.lock();
    writing_ = false;
    if (block.capacity != block_)
        spare_blocks_.push_back(std::move(block));
    else if (spare_.size() < kMostWaiting)
        spare_.push_back(std::move(block.data));
    if (spare_blocks_.size() > kSpareBlocks) spare_blocks_.erase(spare_blocks_.begin());
    changed_.notify_all();
}

}  // namespace qlm
