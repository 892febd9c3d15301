// The memory's judgement of a word.
#include "reading/memory_judging.h"

#include "reading/word_forms.h"

namespace qlm {

MemoryJudgement judge_by_memory(const WordMemory& memory, std::string_view letters, bool, bool, double) {
    MemoryJudgement judgement;
    if (memory.find(small_form(letters))) judgement.verdict = MemoryVerdict::Correct;
    return judgement;
}

}  // namespace qlm
