// The memory's judgements, looked up before they are worked out: the thread's recent words,
// then the run's shared table.
#include "qlm/memory_check.h"

#include <cstring>

#include "core/checksum.h"
#include "core/word_counts.h"

namespace qlm {

namespace {

// A probe longer than this gives up: the word is judged without being kept.
constexpr std::size_t kLongestProbe = 64;

// The judgements that say no more than their verdict, for a recent word's that says no more.
const MemoryJudgement kByDictionary{MemoryVerdict::Dictionary, {}};
const MemoryJudgement kCorrect{MemoryVerdict::Correct, {}};

bool holds(const KeptJudgement* kept, std::string_view key, std::uint64_t hash) {
    return kept != nullptr && kept->hash == hash && kept->key == key;
}

}  // namespace

SharedJudgements::SharedJudgements() : slots_(std::make_unique<std::atomic<const KeptJudgement*>[]>(kSlots)) {}

const KeptJudgement* SharedJudgements::find(std::string_view key, std::uint64_t hash) const {
    for (std::size_t probe = 0; probe < kLongestProbe; ++probe) {
        const KeptJudgement* kept = slots_[(hash + probe) & (kSlots - 1)].load(std::memory_order_acquire);
        if (kept == nullptr) return nullptr;
        if (holds(kept, key, hash)) return kept;
    }
    return nullptr;
}

const KeptJudgement* SharedJudgements::add(const KeptJudgement& kept) {
    if (kept_.load(std::memory_order_relaxed) >= kMostKept) return &kept;
    for (std::size_t probe = 0; probe < kLongestProbe; ++probe) {
        std::atomic<const KeptJudgement*>& slot = slots_[(kept.hash + probe) & (kSlots - 1)];
        const KeptJudgement* there = nullptr;
        if (slot.compare_exchange_strong(there, &kept, std::memory_order_acq_rel, std::memory_order_acquire)) {
            kept_.fetch_add(1, std::memory_order_relaxed);
            return &kept;
        }
        if (holds(there, kept.key, kept.hash)) return there;
    }
    return &kept;
}

MemoryCheck::MemoryCheck(const SpellingMemory& memory, SharedJudgements& shared)
    : memory_(memory), shared_(shared), recent_(kRecentSets) {}

const MemoryJudgement& MemoryCheck::kept_judgement(const Recent& recent) {
    if (recent.verdict == MemoryVerdict::Correct) return kCorrect;
    if (recent.verdict == MemoryVerdict::Dictionary) return kByDictionary;
    return recent.kept->judgement;
}

const KeptJudgement& MemoryCheck::shared_judgement(std::string_view letters, bool begins_sentence,
                                                   bool dictionary_knows) {
    key_.assign(letters);
    key_ += static_cast<char>((begins_sentence ? 1 : 0) | (dictionary_knows ? 2 : 0));
    const std::uint64_t hash = hash64(key_.data(), key_.size());
    if (const KeptJudgement* kept = shared_.find(key_, hash)) return *kept;
    KeptJudgement& made = own_.emplace_back();
    made.hash = hash;
    made.key = key_;
    made.judgement = judge_by_memory(*memory_.words, letters, begins_sentence, dictionary_knows, memory_.strictness);
    return *shared_.add(made);
}

const MemoryJudgement& MemoryCheck::judge(std::string_view letters, bool begins_sentence, bool dictionary_knows) {
    // A run longer than any form the memory keeps is rare: judged each time, never kept.
    if (letters.size() > kLongestForm) {
        uncached_ = judge_by_memory(*memory_.words, letters, begins_sentence, dictionary_knows, memory_.strictness);
        return uncached_;
    }
    if (letters.size() > kShortestKept) return shared_judgement(letters, begins_sentence, dictionary_knows).judgement;
    unsigned char bytes[16] = {};
    std::memcpy(bytes, letters.data(), letters.size());
    bytes[14] = static_cast<unsigned char>(letters.size());
    bytes[15] = static_cast<unsigned char>((begins_sentence ? 1 : 0) | (dictionary_knows ? 2 : 0));
    std::uint64_t key[2];
    std::memcpy(key, bytes, sizeof key);
    std::uint64_t hash = (key[0] ^ (key[1] * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 29;
    RecentSet& set = recent_[hash & (kRecentSets - 1)];
    for (Recent& recent : set.way) {
        if (recent.key[0] != key[0] || recent.key[1] != key[1]) continue;
        ++recent.uses;
        return kept_judgement(recent);
    }
    const KeptJudgement& kept = shared_judgement(letters, begins_sentence, dictionary_knows);
    // The place of the one used less; the other's uses halved, so that a word once frequent
    // gives way in time.
    Recent& loser = set.way[0].uses <= set.way[1].uses ? set.way[0] : set.way[1];
    Recent& winner = &loser == &set.way[0] ? set.way[1] : set.way[0];
    winner.uses /= 2;
    loser = Recent{{key[0], key[1]}, &kept, 1, kept.judgement.verdict};
    return kept.judgement;
}

}  // namespace qlm
