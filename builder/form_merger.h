// The forms the jobs counted, merged into one WordCounts on a thread of their own, so that
// the walk's thread, which joins the jobs in order, never waits on a merge. Which counts are
// merged, and when they are complete, is the caller's (settle()).
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/word_counts.h"

namespace qlm {

class FormMerger {
public:
    explicit FormMerger(WordCounts& into) : into_(into) {}
    ~FormMerger();
    FormMerger(const FormMerger&) = delete;
    FormMerger& operator=(const FormMerger&) = delete;

    // Takes counts to be merged; gives empty ones in their place.
    std::unique_ptr<WordCounts> hand_over(std::unique_ptr<WordCounts> counts);
    // Returns once everything handed over is in the counts merged into.
    void settle();

private:
    void merge_all();

    WordCounts& into_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<WordCounts>> waiting_;
    std::vector<std::unique_ptr<WordCounts>> spare_;
    bool merging_ = false;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace qlm
