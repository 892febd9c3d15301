// qlm check's questions to a word memory: for each judged word, the memory's judgement
// (reading/memory_judging.h's judge_by_memory, the one rule), beside the dictionary's verdict.
// A text says its frequent words over and over, so a judgement once worked out is kept and
// shared by every thread: the same letters as written, in the same place (at a sentence's
// start or not) and with the same verdict of the dictionary, are judged once for the whole
// run. What the judgement means for the output is text_check.cpp's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reading/memory_judging.h"
#include "reading/spelling_memory.h"

namespace qlm {

// A word as the tables look it up, in sixteen bytes. A short word (up to kShortWord letters)
// is its letters themselves, zeros after them, then its length and the two flags, so that
// two keys are equal exactly when the words and flags are; a longer one is its hash and a
// mark, and its letters are compared where it is kept.
struct WordKey {
    static constexpr std::size_t kShortWord = 14;
    std::uint64_t half[2] = {0, 0};  // 0, 0: no word (no word is empty)
    std::uint64_t hash = 0;
    bool is_short = true;
};

// A judged word and its judgement, never changed once another thread may see it.
struct KeptJudgement {
    std::string letters;  // of a word longer than kShortWord, compared on a match
    MemoryJudgement judgement;
};

// The judgements of one run, shared by its threads: a table of fixed size that is only ever
// added to. A slot is claimed with a compare-and-swap, filled, then published; a reader
// that meets a slot still being filled passes it by (the word is judged once more, no harm).
// When the table is full, further words are judged every time.
class SharedJudgements {
public:
    // 2^slots_log2 slots of 32 bytes: 4 MB by default for a run over texts; an editor's
    // server, which lives beside others in someone's memory, takes fewer.
    explicit SharedJudgements(unsigned slots_log2 = kSlotsLog2);
    static constexpr unsigned kSlotsLog2 = 17;

    // The judgement kept for the word, or null; verdict is its verdict, read from the table
    // itself so that a judgement that says no more needs no look at where it is kept.
    const KeptJudgement* find(const WordKey& key, std::string_view letters, MemoryVerdict& verdict) const;
    // Puts kept in for the word; kept stays where it is while the table lives.
    void add(const WordKey& key, const KeptJudgement& kept);

private:
    struct alignas(32) Slot {
        std::atomic<std::uint64_t> half[2] = {0, 0};
        std::atomic<const KeptJudgement*> kept{nullptr};  // null: free
        std::atomic<MemoryVerdict> verdict{MemoryVerdict::Dictionary};  // kept's
    };
    std::size_t slots_count_;
    std::size_t most_kept_;  // half the slots, so that probes stay short
    std::unique_ptr<Slot[]> slots_;
    std::atomic<std::size_t> kept_{0};
};

// One thread's questions: the shared judgements, with the words it met most lately in a
// small table of its own in front of them, two a cache line.
class MemoryCheck {
public:
    // memory.words is not null; memory and shared outlive the check.
    MemoryCheck(const SpellingMemory& memory, SharedJudgements& shared);

    // letters: one run of Russian letters as written (CP866); the rest as judge_by_memory
    // takes them. Valid while the check lives.
    const MemoryJudgement& judge(std::string_view letters, bool begins_sentence, bool dictionary_knows);

    const SpellingMemory& memory() const { return memory_; }

private:
    struct Recent {
        std::uint64_t half[2] = {0, 0};  // WordKey's; 0, 0: free
        const KeptJudgement* kept = nullptr;
        std::uint32_t uses = 0;
        MemoryVerdict verdict = MemoryVerdict::Dictionary;  // kept's
    };
    // A new word takes the place of the one of its set used less, so that a rare word does
    // not push out a frequent one.
    struct alignas(64) RecentSet {
        Recent way[2];
    };
    static constexpr std::size_t kRecentSets = std::size_t{1} << 11;

    const KeptJudgement& shared_judgement(const WordKey& key, std::string_view letters, bool begins_sentence,
                                          bool dictionary_knows, MemoryVerdict& verdict);
    void remember(RecentSet& set, const WordKey& key, const KeptJudgement& kept, MemoryVerdict verdict);

    SpellingMemory memory_;
    SharedJudgements& shared_;
    std::vector<RecentSet> recent_;  // a set by the key's hash
    std::deque<KeptJudgement> own_;  // what this thread worked out (a deque never moves them)
};

}  // namespace qlm
