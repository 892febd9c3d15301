// Judging a lone word with the judge that `qlm check` uses, as a line of its own.
#include "reading/lone_word.h"

#include "core/letters.h"
#include "reading/lines.h"
#include "reading/word_judging.h"

namespace qlm {

namespace {

template <typename OnRun>
void judge_lone_word(const Dictionary& dictionary, std::string_view word, OnRun&& on_run) {
    WordJudge judge(dictionary);
    for_each_line(word.data(), word.size(), false, [&](const char* line, std::size_t length, bool continued) {
        const auto offset = static_cast<std::size_t>(line - word.data());
        judge.judge_line(line, length, continued, [&](const WordVerdict& verdict) {
            const std::size_t start = offset + verdict.start;
            // A capital after the first letter marks a name or a word in capitals, left
            // alone whatever of it the builder would record; a mixed word never is.
            const bool left_alone =
                !verdict.mixed && (!verdict.judged() || has_capital_after_first(line + verdict.start, verdict.length));
            on_run(LoneRun{start, start + verdict.length, left_alone || verdict.known(), verdict.mixed,
                           left_alone});
        });
    });
}

}  // namespace

std::vector<LoneRun> lone_word_runs(const Dictionary& dictionary, std::string_view word) {
    std::vector<LoneRun> runs;
    judge_lone_word(dictionary, word, [&](const LoneRun& run) { runs.push_back(run); });
    return runs;
}

bool runs_correct_within(const Dictionary& dictionary, std::string_view word, std::size_t begin, std::size_t end) {
    bool correct = true;
    judge_lone_word(dictionary, word, [&](const LoneRun& run) {
        if (run.start < end && run.end > begin && !run.correct) correct = false;
    });
    return correct;
}

}  // namespace qlm
