// The writer thread of standard output, and where its writes are cut.
#include "console/output_writer.h"

#include <utility>

namespace qlm {

namespace {

// Bytes of the caller's blocks handed over and not yet written at the most: what the work may
// run ahead of the output, and about what the blocks kept to fill again may hold. Output to
// be made takes no room until the writer makes it.
constexpr std::size_t kMostWaiting = 2 * 1024 * 1024;
// Bytes handed over and not yet written at the most, made output among them: however little a
// description of output takes, a reader that is slow holds the work back, a little later than
// blocks of the caller's would.
constexpr std::uint64_t kMostAhead = 32 * 1024 * 1024;
// The blocks that the writer makes output into, and how many it keeps.
constexpr std::size_t kMadeBlock = 1024 * 1024;
constexpr std::size_t kMadeSpares = 2;

}  // namespace

OutputWriter::OutputWriter(WriteFunction write, std::size_t block, std::uint64_t position, std::size_t alignment)
    : write_(write),
      block_(block),
      alignment_(alignment),
      handed_end_(position),
      written_end_(position),
      position_(position),
      thread_([this] { work(); }) {}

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
    changed_.wait(guard, [this] { return held_bytes_ < kMostWaiting; });
    hand_over_waiting({std::move(data), size, capacity, nullptr}, size);
    if (std::unique_ptr<char[]> spare = take_spare(capacity)) return spare;
    guard.unlock();
    return std::make_unique_for_overwrite<char[]>(capacity);
}

void OutputWriter::hand_over_made(std::unique_ptr<MadeOutput> made) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return handed_end_ - written_end_ < kMostAhead; });
    const std::uint64_t size = made->size();
    hand_over_waiting({nullptr, 0, 0, std::move(made)}, size);
}

// Under the lock: a block, or output to make, of size bytes in line. The writer is woken only
// for what it would write: bytes that end short of the next boundary wait for the ones after
// them anyway.
void OutputWriter::hand_over_waiting(Block block, std::uint64_t size) {
    const bool was_worth_writing = worth_writing();
    handed_end_ += size;
    if (!block.made) held_bytes_ += block.size;
    waiting_.push_back(std::move(block));
    if (!was_worth_writing && worth_writing()) changed_.notify_all();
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
            spare_bytes_ -= spare->capacity;
            spare_blocks_.erase(spare);
            return next;
        }
    }
    return nullptr;
}

// Under the lock: whether what waits reaches a boundary (or, into a pipe, whether anything
// waits), or fills all the room there is.
bool OutputWriter::worth_writing() const {
    if (waiting_.empty()) return false;
    // Output to make is made at once, even short of a boundary: the making is most of the work.
    if (alignment_ == 0 || held_bytes_ >= kMostWaiting || waiting_.back().made) return true;
    return handed_end_ / alignment_ > written_end_ / alignment_;
}

// What is still waiting is written here rather than waited for: the writer may not even
// have woken up to it yet.
void OutputWriter::settle() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return !writing_; });
    if (!waiting_.empty() || !started_.empty()) write_waiting(guard, true);
}

void OutputWriter::work() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return !writing_ && (ending_ || worth_writing()); });
        if (waiting_.empty()) break;
        write_waiting(guard, false);
    }
    if (!started_.empty()) write_waiting(guard, true);
}

// Everything waiting, written up to the last boundary it reaches (or to its end); one writer
// at a time, and the lock let go while it writes.
void OutputWriter::write_waiting(std::unique_lock<std::mutex>& guard, bool everything) {
    std::deque<Block> taken = std::move(waiting_);
    waiting_.clear();
    // Room filled short of any boundary is written whole: nothing else would free it.
    if (alignment_ != 0 && held_bytes_ >= kMostWaiting && handed_end_ / alignment_ == written_end_ / alignment_)
        everything = true;
    writing_ = true;
    guard.unlock();
    std::vector<Block> written;
    for (Block& block : taken) {
        if (block.made)
            make_and_write(*block.made, written);
        else
            started_.push_back(std::move(block));
    }
    sort_written(write_started(everything), written);
    guard.lock();
    writing_ = false;
    written_end_ = position_;
    keep_spares(std::move(written));
    changed_.notify_all();
}

// Made a block at a time, each written up to its last boundary while it is fresh.
void OutputWriter::make_and_write(MadeOutput& made, std::vector<Block>& written) {
    for (;;) {
        std::unique_ptr<char[]> data = take_made_spare();
        const std::size_t size = made.make(data.get(), kMadeBlock);
        if (size == 0) {
            keep_made_spare(std::move(data));
            return;
        }
        started_.push_back({std::move(data), size, kMadeBlock, nullptr, true});
        sort_written(write_started(false), written);
    }
}

// The writer's own blocks kept to make into again, the caller's gathered for keep_spares.
void OutputWriter::sort_written(std::vector<Block> blocks, std::vector<Block>& callers) {
    for (Block& block : blocks) {
        if (block.made_here)
            keep_made_spare(std::move(block.data));
        else
            callers.push_back(std::move(block));
    }
}

// The writer's: a block to make output into, one made into before when there is one.
std::unique_ptr<char[]> OutputWriter::take_made_spare() {
    if (made_spares_.empty()) return std::make_unique_for_overwrite<char[]>(kMadeBlock);
    std::unique_ptr<char[]> data = std::move(made_spares_.back());
    made_spares_.pop_back();
    return data;
}

void OutputWriter::keep_made_spare(std::unique_ptr<char[]> data) {
    if (made_spares_.size() < kMadeSpares) made_spares_.push_back(std::move(data));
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
        held_bytes_ -= block.size;
        if (block.capacity == block_) {
            if (spare_.size() * block_ < kMostWaiting) spare_.push_back(std::move(block.data));
            continue;
        }
        spare_bytes_ += block.capacity;
        spare_blocks_.push_back(std::move(block));
    }
    while (spare_bytes_ > kMostWaiting) {
        spare_bytes_ -= spare_blocks_.front().capacity;
        spare_blocks_.erase(spare_blocks_.begin());
    }
}

}  // namespace qlm
