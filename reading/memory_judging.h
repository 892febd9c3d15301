// What a word memory says of one word as written, beside the dictionary's verdict: the one
// rule by which qlm check, the spelling calls (spelling.h), the provider and the server let
// the memory make a word correct or report it. How a memory is found and loaded is
// core/word_memory_loading.h's; the ordering of suggestions is spelling.cpp's.
//
// The rule, ё and е counted as one letter throughout (so е written for ё is never a typo):
// - the user's own word is correct at every strictness;
// - at strictness off (0) a word the memory holds is correct, and the memory reports nothing;
// - a word the texts (nearly) always write with a capital (at least kNearlyAlwaysCapital of
//   its occurrences, and seen at least kLeastCapitalCount times), written in small letters
//   where a capital would say something, wants its capital;
// - a word the memory does not hold, or holds rarely (at most kRareCount times), is a likely
//   typo when a form one edit away is so much more frequent that the slip from it is the
//   likelier story: log N - slip_cost(neighbour, word) - log(c + kUnseenCount) reaches
//   typo_margin(strictness), N and c the two counts (typing_slips.h weighs the slip);
// - otherwise a word the memory holds is correct, and any other is the dictionary's.
// A word in capitals or with a capital after its first letter is only ever made correct.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/word_memory_file.h"
#include "reading/memory_neighbours.h"
#include "reading/spelling_memory.h"

namespace qlm {

enum class MemoryVerdict {
    Dictionary,    // the memory has no say: the dictionary's verdict stands
    Correct,       // the memory holds the word (or it is the user's own)
    LikelyTypo,    // rare or unseen beside a far more frequent word one edit away: meant
    WantsCapital,  // the texts (nearly) always write it with a capital: meant
};

struct MemoryJudgement {
    MemoryVerdict verdict = MemoryVerdict::Dictionary;
    std::string meant;  // CP866, as it should be written (LikelyTypo, WantsCapital)
    bool correct(bool dictionary_knows) const {
        return verdict == MemoryVerdict::Correct || (verdict == MemoryVerdict::Dictionary && dictionary_knows);
    }
};

inline constexpr double kNearlyAlwaysCapital = 0.75;
inline constexpr std::uint64_t kLeastCapitalCount = 2;
inline constexpr std::uint64_t kRareCount = 3;
inline constexpr double kUnseenCount = 0.5;
// A form the texts hold, however rarely, is a word far more often than a slip.
inline constexpr double kHeldWeight = 30;
// Words shorter than this are one edit from too many others to be judged by their neighbours.
inline constexpr std::size_t kShortestJudgedTypo = 4;

// The margin a likely typo's neighbour must reach: lower as strictness grows (by
// kMarginStep nats a step), nothing reaches it at off.
inline constexpr double kMarginStep = 0.7;
inline constexpr double kMarginAtMost = -6.25;  // the margin at strictness 10
double typo_margin(double strictness);

// letters: one run of Russian letters as written (CP866); begins_sentence: it begins a
// sentence or a line (word_forms.h), where a capital says nothing; strictness as
// spelling_memory.h gives it.
MemoryJudgement judge_by_memory(const WordMemory& memory, std::string_view letters, bool begins_sentence,
                                bool dictionary_knows, double strictness);
// The same, through the memory's index when there is one (memory.words must not be null).
MemoryJudgement judge_by_memory(const SpellingMemory& memory, std::string_view letters, bool begins_sentence,
                                bool dictionary_knows);
MemoryJudgement judge_by_memory(const MemoryForms& memory, std::string_view letters, bool begins_sentence,
                                bool dictionary_knows, double strictness);

}  // namespace qlm
