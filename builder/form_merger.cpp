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

namespace {

using Views = std::vector<WordCounts::FormView>;

// The first eight bytes of a form as one number that orders as the bytes do.
std::uint64_t first_bytes(std::string_view form) {
    std::uint64_t first = 0;
    for (std::size_t i = 0; i < 8; ++i) first = first << 8 | (i < form.size() ? static_cast<unsigned char>(form[i]) : 0u);
    return first;
}

// The sorted parts' forms from begin[part] to end[part] joined in order into out.
void join_sorted(const std::vector<Views>& parts, std::vector<std::size_t> at, const std::vector<std::size_t>& end,
                 FormEntry* out) {
    const std::size_t count = parts.size();
    // Each part's next form by its first bytes, the rest compared only where those are the same.
    std::vector<std::uint64_t> next(count, 0);
    for (std::size_t part = 0; part < count; ++part)
        if (at[part] < end[part]) next[part] = first_bytes(parts[part][at[part]].form);
    for (;;) {
        std::size_t least = count;
        for (std::size_t part = 0; part < count; ++part) {
            if (at[part] == end[part]) continue;
            if (least == count || next[part] < next[least] ||
                (next[part] == next[least] && parts[part][at[part]].form < parts[least][at[least]].form))
                least = part;
        }
        if (least == count) return;
        const WordCounts::FormView& view = parts[least][at[least]];
        *out++ = {std::string(view.form), *view.counts};
        if (++at[least] < end[least]) next[least] = first_bytes(parts[least][at[least]].form);
    }
}

}  // namespace

std::vector<FormEntry> FormMerger::sorted() const {
    // Each part sorted on a thread of its own; then the forms cut into as many stretches at
    // the forms of part 0 that divide it evenly, and each stretch joined from every part on a
    // thread of its own. No form is in two parts.
    std::vector<Views> sorted_parts(kParts);
    auto on_every_part = [](auto&& work) {
        std::vector<std::thread> threads;
        for (std::size_t part = 1; part < kParts; ++part) threads.emplace_back([&, part] { work(part); });
        work(0);
        for (std::thread& thread : threads) thread.join();
    };
    on_every_part([&](std::size_t part) { sorted_parts[part] = parts_[part].sorted_views(); });
    // bounds[stretch][part]: where the stretch begins in the part.
    std::vector<std::vector<std::size_t>> bounds(kParts + 1, std::vector<std::size_t>(kParts, 0));
    for (std::size_t part = 0; part < kParts; ++part) bounds[kParts][part] = sorted_parts[part].size();
    const Views& first = sorted_parts[0];
    auto before = [](const WordCounts::FormView& view, std::string_view form) { return view.form < form; };
    for (std::size_t stretch = 1; stretch < kParts; ++stretch) {
        for (std::size_t part = 0; part < kParts; ++part) {
            const Views& views = sorted_parts[part];
            // With part 0 empty, the first stretch is everything.
            if (first.empty()) {
                bounds[stretch][part] = views.size();
                continue;
            }
            const std::string_view cut = first[first.size() * stretch / kParts].form;
            bounds[stretch][part] =
                static_cast<std::size_t>(std::lower_bound(views.begin(), views.end(), cut, before) - views.begin());
        }
    }
    std::vector<std::size_t> offsets(kParts + 1, 0);
    for (std::size_t stretch = 0; stretch <= kParts; ++stretch)
        for (std::size_t part = 0; part < kParts; ++part) offsets[stretch] += bounds[stretch][part];
    std::vector<FormEntry> entries(offsets[kParts]);
    on_every_part([&](std::size_t stretch) {
        join_sorted(sorted_parts, bounds[stretch], bounds[stretch + 1], entries.data() + offsets[stretch]);
    });
    return entries;
}

}  // namespace qlm
