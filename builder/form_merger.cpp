// The merging threads: started with the first counts handed over, ended with the merger.
// Each part's thread takes the counts in the order they came; counts are spare again once
// every part has taken its forms from them.
#include "builder/form_merger.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace qlm {

FormMerger::FormMerger() : parts_(kParts), merged_(kParts, 0) {}

FormMerger::~FormMerger() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

std::unique_ptr<PartedWordCounts> FormMerger::hand_over(std::unique_ptr<PartedWordCounts> counts) {
    std::unique_ptr<PartedWordCounts> spare;
    {
        std::lock_guard lock(mutex_);
        handed_.push_back({std::move(counts), kParts});
        if (!spare_.empty()) {
            spare = std::move(spare_.back());
            spare_.pop_back();
        }
        if (threads_.empty())
            for (std::size_t part = 0; part < kParts; ++part) threads_.emplace_back([this, part] { merge_part(part); });
    }
    changed_.notify_all();
    return spare ? std::move(spare) : std::make_unique<PartedWordCounts>();
}

void FormMerger::settle(WordCounts& counts) {
    if (!counts.empty()) {
        auto taken = std::make_unique<PartedWordCounts>();
        taken->take(counts);
        counts.clear();
        hand_over(std::move(taken));
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return handed_.empty(); });
    // What is settled is about to be saved: the spare counts' room is not wanted for that.
    spare_.clear();
}

void FormMerger::merge_part(std::size_t part) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return ending_ || merged_[part] < first_handed_ + handed_.size(); });
        if (merged_[part] == first_handed_ + handed_.size()) return;
        const WordCounts& counts = handed_[merged_[part] - first_handed_].counts->part(part);
        lock.unlock();
        parts_[part].merge(counts);
        lock.lock();
        // Counts before these may have been let go meanwhile: found again by number.
        --handed_[merged_[part] - first_handed_].parts_left;
        ++merged_[part];
        while (!handed_.empty() && handed_.front().parts_left == 0) {
            spare_.push_back(std::move(handed_.front().counts));
            handed_.pop_front();
            ++first_handed_;
        }
        changed_.notify_all();
    }
}

std::vector<FormEntry> FormMerger::sorted() const {
    // Each part sorted on a thread of its own, then the parts joined: no form is in two.
    std::vector<std::vector<WordCounts::FormView>> sorted_parts(kParts);
    {
        std::vector<std::thread> sorting;
        for (std::size_t part = 1; part < kParts; ++part)
            sorting.emplace_back([&, part] { sorted_parts[part] = parts_[part].sorted_views(); });
        sorted_parts[0] = parts_[0].sorted_views();
        for (std::thread& thread : sorting) thread.join();
    }
    std::size_t total = 0;
    for (const auto& list : sorted_parts) total += list.size();
    std::vector<FormEntry> entries;
    entries.reserve(total);
    // Each part's next form by its first eight bytes as one number, the rest compared only
    // where those are the same: the parts are few, the forms many.
    auto first_bytes = [](std::string_view form) {
        std::uint64_t first = 0;
        for (std::size_t i = 0; i < 8; ++i) first = first << 8 | (i < form.size() ? static_cast<unsigned char>(form[i]) : 0u);
        return first;
    };
    std::vector<std::size_t> at(kParts, 0);
    std::vector<std::uint64_t> next(kParts, 0);
    for (std::size_t part = 0; part < kParts; ++part)
        if (!sorted_parts[part].empty()) next[part] = first_bytes(sorted_parts[part][0].form);
    for (std::size_t left = total; left > 0; --left) {
        std::size_t least = kParts;
        for (std::size_t part = 0; part < kParts; ++part) {
            if (at[part] == sorted_parts[part].size()) continue;
            if (least == kParts || next[part] < next[least] ||
                (next[part] == next[least] && sorted_parts[part][at[part]].form < sorted_parts[least][at[least]].form))
                least = part;
        }
        const WordCounts::FormView& view = sorted_parts[least][at[least]];
        entries.push_back({std::string(view.form), *view.counts});
        if (++at[least] < sorted_parts[least].size()) next[least] = first_bytes(sorted_parts[least][at[least]].form);
    }
    return entries;
}

}  // namespace qlm
