// `qlm check`: reads texts in large chunks cut at line ends, has them judged by as many
// threads as the process may use, and writes the unknown words in text order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "qlm/output.h"
#include "qlm/text_check.h"
#include "qlm/text_decoding.h"
#include "reading/spelling_memory.h"

namespace qlm {

inline constexpr std::size_t kCheckChunkSize = 1 << 20;

struct CheckOptions {
    TextEncoding encoding = TextEncoding::Utf8;
    bool explain = false;
    bool suggest = false;
    bool summary = false;
    std::vector<std::string> files;  // none: standard input; "-" is standard input too
    std::size_t threads = 0;         // beside the reading thread; 0: everything on it
    std::size_t chunk_size = kCheckChunkSize;
    SpellingMemory memory;           // words null: the dictionary's judgement alone
};

struct CheckResult {
    // 0 when every judged word is known, 1 when one is not, 2 when a text could not be read
    // (its error line is written and the rest are checked all the same) or the output failed.
    int exit_code = 0;
    CheckCounts counts;
};

CheckResult check_texts(const Dictionary& dictionary, const CheckOptions& options, Output& output);

}  // namespace qlm
