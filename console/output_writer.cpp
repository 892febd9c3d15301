// The writer thread of standard output, and where its writes are cut.
#include "console/output_writer.h"

#include <utility>

namespace qlm {

namespace {

// Blocks waiting to be written at the most: what the work may run ahead of the output.
constexpr std::size_t kMostWaiting = 8;

}  // namespace

OutputWriter::OutputWriter(WriteFunction write, std::size_t block, std::uint64_t position, std::size_t alignment)
    : write_(write), block_(block), alignment_(alignment), position_(position), thread_([this] { work(); }) {}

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
    write_held(guard);
}

void OutputWriter::work() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return !writing_ && (ending_ || !waiting_.empty()); });
        if (waiting_.empty()) break;
        write_first(guard);
    }
    write_held(guard);
}

// The block first in line, written up to the last boundary it reaches.
void OutputWriter::write_first(std::unique_lock<std::mutex>& guard) {
    started_.push_back(std::move(waiting_.front()));
    waiting_.pop_front();
    write_out(guard, false);
}

// The bytes held back at a boundary, written to their end: nothing is to follow them soon.
void OutputWriter::write_held(std::unique_lock<std::mutex>& guard) {
    if (!started_.empty()) write_out(guard, true);
}

// One writer at a time; the lock is let go while the started blocks are written.
void OutputWriter::write_out(std::unique_lock<std::mutex>& guard, bool everything) {
    writing_ = true;
    guard.unlock();
    std::vector<Block> written = write_started(everything);
    guard.lock();
    writing_ = false;
    keep_spares(std::move(written));
    changed_.notify_all();
}

// Writes the started blocks up to the last boundary of the large pages they reach (or all
// of them); gives the blocks written to their end.
std::vector<OutputWriter::Block> OutputWriter::write_started(bool everything) {
    std::uint64_t end = position_ - started_written_;
    for (const Block& block : started_) end += block.size;
    if (!everything && alignment_ != 0) end -= end % alignment_;
    std::vector<Block> written;
    if (end <= position_) return written;
    std::vector<iovec> pieces;
    std::uint64_t left = end - position_;
    for (std::size_t i = 0, skip = started_written_; left > 0; ++i, skip = 0) {
        std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(started_[i].size - skip, left));
        pieces.push_back({started_[i].data.get() + skip, size});
        left -= size;
    }
    write_(pieces.data(), static_cast<int>(pieces.size()));
    std::uint64_t done = end - position_;
    position_ = end;
    std::size_t finished = 0;
    while (finished < started_.size() && started_[finished].size - started_written_ <= done) {
        done -= started_[finished].size - started_written_;
        started_written_ = 0;
        ++finished;
    }
    started_written_ += static_cast<std::size_t>(done);
    for (std::size_t i = 0; i < finished; ++i) written.push_back(std::move(started_[i]));
    started_.erase(started_.begin(), started_.begin() + static_cast<std::ptrdiff_t>(finished));
    return written;
}

// Under the lock: written blocks kept to be filled again, as many as may wait at once.
void OutputWriter::keep_spares(std::vector<Block> written) {
    for (Block& block : written) {
        if (block.capacity != block_)
            spare_blocks_.push_back(std::move(block));
        else if (spare_.size() < kMostWaiting)
            spare_.push_back(std::move(block.data));
    }
    if (spare_blocks_.size() > kMostWaiting) spare_blocks_.erase(spare_blocks_.begin());
}

}  // namespace qlm
