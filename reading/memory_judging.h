// What a word memory says of one word as written, beside the dictionary's verdict: the one
// rule by which qlm check, the spelling calls (spelling.h), the provider and the server let
// the memory make a word correct or report it. How a memory is found and loaded is
// core/word_memory_loading.h's; the ordering of suggestions is spelling.cpp's.
#pragma once

#include <string>
#include <string_view>

#include "core/word_memory_file.h"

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

// letters: one run of Russian letters as written (CP866); begins_sentence: it begins a
// sentence or a line (word_forms.h), where a capital says nothing; strictness as
// spelling_memory.h gives it.
MemoryJudgement judge_by_memory(const WordMemory& memory, std::string_view letters, bool begins_sentence,
                                bool dictionary_knows, double strictness);

}  // namespace qlm
