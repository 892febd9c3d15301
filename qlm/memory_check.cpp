// The memory's judgements, looked up before they are worked out: the thread's recent words,
// then the run's shared table.
#include "qlm/memory_check.h"

#include "core/checksum.h"
#include "core/word_counts.h"

namespace qlm {

namespace {

// A probe longer than this gives up: the word is judged without being kept.
constexpr std::size_t kLongestProbe = 32;
constexpr std::uint64_t kLongMark = std::uint64_t{0xFF} << 48;

// The hash of a short word's key leaves its flags out, so that the word's places (at a
// sentence's start or not, known or not) lie side by side in the shared table.
// Mixed so that every letter reaches the low bits the tables index by: words that differ in
// their last letters alone (говорила, говорили) must not share a slot.
std::uint64_t short_hash(std::uint64_t first, std::uint64_t second) {
    const std::uint64_t rest = (second & ~(std::uint64_t{0xFF} << 56)) * 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = first ^ (rest << 32 | rest >> 32);
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    return hash ^ (hash >> 33);
}

WordKey key_of(std::string_view letters, bool begins_sentence, bool dictionary_knows) {
    const auto flags = static_cast<std::uint64_t>((begins_sentence ? 1 : 0) | (dictionary_knows ? 2 : 0));
    WordKey key;
    if (letters.size() <= WordKey::kShortWord) {
        // Put together in registers: bytes stored and read back as words would wait on the
        // stores.
        for (std::size_t i = 0; i < letters.size(); ++i)
            key.half[i / 8] |= std::uint64_t{static_cast<unsigned char>(letters[i])} << (i % 8 * 8);
        key.half[1] |= std::uint64_t{letters.size()} << 48 | flags << 56;
        key.hash = short_hash(key.half[0], key.half[1]);
        return key;
    }
    key.is_short = false;
    key.hash = hash64(letters.data(), letters.size());
    key.half[0] = key.hash | 1;  // never 0, which marks a free slot
    key.half[1] = kLongMark | flags << 56;
    return key;
}

bool same_word(const WordKey& key, const KeptJudgement* kept, std::string_view letters) {
    return key.is_short || kept->letters == letters;
}

// The judgements that say no more than their verdict, given without a look at the one kept.
const MemoryJudgement kByDictionary{MemoryVerdict::Dictionary, {}};
const MemoryJudgement kCorrect{MemoryVerdict::Correct, {}};

const MemoryJudgement& judgement_of(MemoryVerdict verdict, const KeptJudgement& kept) {
    if (verdict == MemoryVerdict::Correct) return kCorrect;
    if (verdict == MemoryVerdict::Dictionary) return kByDictionary;
    return kept.judgement;
}

}  // namespace

SharedJudgements::SharedJudgements(unsigned slots_log2)
    : slots_count_(std::size_t{1} << slots_log2), most_kept_(slots_count_ / 2),
      slots_(std::make_unique<Slot[]>(slots_count_)) {}

const KeptJudgement* SharedJudgements::find(const WordKey& key, std::string_view letters,
                                            MemoryVerdict& verdict) const {
    for (std::size_t probe = 0; probe < kLongestProbe; ++probe) {
        const Slot& slot = slots_[(key.hash + probe) & (slots_count_ - 1)];
        const KeptJudgement* kept = slot.kept.load(std::memory_order_acquire);
        if (kept == nullptr) {
            // Free, or claimed and not yet published: a word put in later lies no further.
            if (slot.half[0].load(std::memory_order_relaxed) == 0) return nullptr;
            continue;
        }
        if (slot.half[0].load(std::memory_order_relaxed) == key.half[0] &&
            slot.half[1].load(std::memory_order_relaxed) == key.half[1] && same_word(key, kept, letters)) {
            verdict = slot.verdict.load(std::memory_order_relaxed);
            return kept;
        }
    }
    return nullptr;
}

void SharedJudgements::add(const WordKey& key, const KeptJudgement& kept) {
    if (kept_.load(std::memory_order_relaxed) >= most_kept_) return;
    for (std::size_t probe = 0; probe < kLongestProbe; ++probe) {
        Slot& slot = slots_[(key.hash + probe) & (slots_count_ - 1)];
        std::uint64_t free = 0;
        // The first half claims the slot; the pointer, stored last, publishes it.
        if (!slot.half[0].compare_exchange_strong(free, key.half[0], std::memory_order_relaxed)) continue;
        slot.half[1].store(key.half[1], std::memory_order_relaxed);
        slot.verdict.store(kept.judgement.verdict, std::memory_order_relaxed);
        slot.kept.store(&kept, std::memory_order_release);
        kept_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
}

MemoryCheck::MemoryCheck(const SpellingMemory& memory, SharedJudgements& shared)
    : memory_(memory), shared_(shared), recent_(kRecentSets) {}

const KeptJudgement& MemoryCheck::shared_judgement(const WordKey& key, std::string_view letters,
                                                   bool begins_sentence, bool dictionary_knows,
                                                   MemoryVerdict& verdict) {
    if (const KeptJudgement* kept = shared_.find(key, letters, verdict)) return *kept;
    KeptJudgement& made = own_.emplace_back();
    if (!key.is_short) made.letters = letters;
    made.judgement = judge_by_memory(memory_, letters, begins_sentence, dictionary_knows);
    verdict = made.judgement.verdict;
    shared_.add(key, made);
    return made;
}

void MemoryCheck::remember(RecentSet& set, const WordKey& key, const KeptJudgement& kept, MemoryVerdict verdict) {
    // The other's uses halved, so that a word once frequent gives way in time.
    Recent& loser = set.way[0].uses <= set.way[1].uses ? set.way[0] : set.way[1];
    Recent& winner = &loser == &set.way[0] ? set.way[1] : set.way[0];
    winner.uses /= 2;
    loser = Recent{{key.half[0], key.half[1]}, &kept, 1, verdict};
}

const MemoryJudgement& MemoryCheck::judge(std::string_view letters, bool begins_sentence, bool dictionary_knows) {
    const WordKey key = key_of(letters, begins_sentence, dictionary_knows);
    RecentSet& set = recent_[key.hash & (kRecentSets - 1)];
    for (Recent& recent : set.way) {
        if (recent.half[0] != key.half[0] || recent.half[1] != key.half[1] || !same_word(key, recent.kept, letters))
            continue;
        ++recent.uses;
        return judgement_of(recent.verdict, *recent.kept);
    }
    MemoryVerdict verdict = MemoryVerdict::Dictionary;
    const KeptJudgement& kept = shared_judgement(key, letters, begins_sentence, dictionary_knows, verdict);
    remember(set, key, kept, verdict);
    return judgement_of(verdict, kept);
}

}  // namespace qlm
