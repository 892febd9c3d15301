// `qlm evaluate`: reads the texts twice in chunks, on as many threads as the process may
// use: once to gather their words, once to judge their words and typos; and adds up the
// figures in text order, so that they are the same on any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "qlm/output.h"
#include "qlm/text_decoding.h"
#include "qlm/text_evaluation.h"

namespace qlm {

struct EvaluateOptions {
    TextEncoding encoding = TextEncoding::Utf8;
    std::uint64_t seed = 1;
    unsigned typos = 1;              // per judged word of four letters or more
    std::vector<std::string> files;  // "-" is standard input
    std::size_t threads = 0;         // beside the reading thread; 0: everything on it
    std::size_t chunk_size = std::size_t{1} << 20;
    FollowUp follow_up;
    SpellingMemory memory;  // the word memory the figures are of, or none
    Output* typo_list = nullptr;  // with follow_up.list: where the list goes, in text order
};

struct EvaluateResult {
    bool ok = false;  // false: a text could not be read, and its error line is written
    EvaluationCounts counts;
};

EvaluateResult evaluate_texts(const Dictionary& dictionary, const EvaluateOptions& options);

}  // namespace qlm
