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

// A judged word and its judgement, never changed once another thread may see it.
struct KeptJudgement {
    std::uint64_t hash = 0;
    std::string key;  // the letters and one byte of the two flags
    MemoryJudgement judgement;
};

// The judgements of one run, shared by its threads: a table of fixed size that is only ever
// added to, each slot taken once with a compare-and-swap; when it is full, further words are
// judged every time.
class SharedJudgements {
public:
    SharedJudgements();

    // The judgement kept for key, or null.
    const KeptJudgement* find(std::string_view key, std::uint64_t hash) const;
    // Puts kept in, unless another thread put in the same key first: the one kept in the end.
    const KeptJudgement* add(const KeptJudgement& kept);

private:
    static constexpr std::size_t kSlots = std::size_t{1} << 19;
    static constexpr std::size_t kMostKept = kSlots / 2;  // probes stay short
    std::unique_ptr<std::atomic<const KeptJudgement*>[]> slots_;
    std::atomic<std::size_t> kept_{0};
};

// One thread's questions: the shared judgements, with the short words it met last in a small
// table of its own in front of them, each slot one cache line's half holding the word itself,
// since the most frequent words are most of a text and are short.
class MemoryCheck {
public:
    // memory.words is not null; memory and shared outlive the check.
    MemoryCheck(const SpellingMemory& memory, SharedJudgements& shared);

    // letters: one run of Russian letters as written (CP866); the rest as judge_by_memory
    // takes them. Valid while the check lives.
    const MemoryJudgement& judge(std::string_view letters, bool begins_sentence, bool dictionary_knows);

    const SpellingMemory& memory() const { return memory_; }

private:
    // A short word's key: its letters, zeros after them, then its length and the flags.
    static constexpr std::size_t kShortestKept = 14;
    struct Recent {
        std::uint64_t key[2] = {0, 0};  // 0, 0: free (no word is empty)
        const KeptJudgement* kept = nullptr;
        std::uint32_t uses = 0;
        MemoryVerdict verdict = MemoryVerdict::Dictionary;  // kept's, read without going there
    };
    // Two words a set, one cache line: a new word takes the place of the one used less, so
    // that a rare word does not push out a frequent one.
    struct alignas(64) RecentSet {
        Recent way[2];
    };
    static constexpr std::size_t kRecentSets = std::size_t{1} << 12;

    static const MemoryJudgement& kept_judgement(const Recent& recent);
    const KeptJudgement& shared_judgement(std::string_view letters, bool begins_sentence, bool dictionary_knows);

    SpellingMemory memory_;
    SharedJudgements& shared_;
    std::vector<RecentSet> recent_;  // a set by the key's hash
    std::deque<KeptJudgement> own_;  // what this thread put in (a deque never moves them)
    std::string key_;
    MemoryJudgement uncached_;
};

}  // namespace qlm
