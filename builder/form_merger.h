// The forms the jobs counted, merged on threads of their own, so that the walk's thread,
// which joins the jobs in order, never waits on a merge. The merged forms are held in parts
// by the table's hash, each part merged by a thread of its own from every counts handed
// over (its own part of them, as the jobs keep their counts in parts), and sorted on its
// own at the end. Which counts are merged, and when they are
// complete, is the caller's (settle()).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/word_counts.h"

namespace qlm {

class FormMerger {
public:
    // Parts (and merging threads) enough that merging keeps up with every core counting.
    static constexpr std::size_t kParts = PartedWordCounts::kParts;

    FormMerger();
    ~FormMerger();
    FormMerger(const FormMerger&) = delete;
    FormMerger& operator=(const FormMerger&) = delete;

    // Takes counts to be merged; gives spare ones in their place, which may still hold what
    // they held (the thread that counts into them next clears them, not the merger).
    std::unique_ptr<PartedWordCounts> hand_over(std::unique_ptr<PartedWordCounts> counts);
    // Brings counts in too, and leaves them empty; returns once everything handed over is merged.
    void settle(WordCounts& counts);
    // Every form merged, in byte order (after settle()).
    std::vector<FormEntry> sorted() const;

private:
    struct Handed {
        std::unique_ptr<PartedWordCounts> counts;
        std::size_t parts_left = kParts;
    };

    void merge_part(std::size_t part);

    std::vector<WordCounts> parts_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Handed> handed_;             // not yet merged into every part
    std::uint64_t first_handed_ = 0;        // the number of handed_.front() among all handed over
    std::vector<std::uint64_t> merged_;     // how many each part has merged
    std::vector<std::unique_ptr<PartedWordCounts>> spare_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace qlm
