// The merging thread: started with the first counts handed over, ended with the merger.
#include "builder/form_merger.h"

#include <utility>

namespace qlm {

FormMerger::~FormMerger() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::unique_ptr<WordCounts> FormMerger::hand_over(std::unique_ptr<WordCounts> counts) {
    std::unique_ptr<WordCounts> empty;
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(counts));
        if (!spare_.empty()) {
            empty = std::move(spare_.back());
            spare_.pop_back();
        }
        if (!thread_.joinable()) thread_ = std::thread([this] { merge_all(); });
    }
    changed_.notify_all();
    return empty ? std::move(empty) : std::make_unique<WordCounts>();
}

void FormMerger::settle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.empty() && !merging_; });
}

void FormMerger::merge_all() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        std::unique_ptr<WordCounts> counts = std::move(waiting_.front());
        waiting_.pop_front();
        merging_ = true;
        lock.unlock();
        into_.merge(*counts);
        counts->clear();
        lock.lock();
        merging_ = false;
        spare_.push_back(std::move(counts));
        changed_.notify_all();
    }
}

}  // namespace qlm
