// Reading the memory options and loading what they choose.
#include "qlm/word_memory_options.h"

#include "qlm/output.h"

namespace qlm {

const char* const kMemoryOptionsHelp =
    "      --words=FILE     the word memory FILE, not the one beside DICT (DICT.QLW)\n"
    "      --no-words       no word memory: the dictionary's judgement alone\n"
    "      --strictness=S   how readily a word rare beside a far more frequent one an edit\n"
    "                       away is reported: off, or 0 to 10 (default 5)\n";

std::vector<option> with_memory_options(const option* own) {
    std::vector<option> all;
    for (; own->name != nullptr; ++own) all.push_back(*own);
    all.push_back({"words", required_argument, nullptr, kWordsOption});
    all.push_back({"no-words", no_argument, nullptr, kNoWordsOption});
    all.push_back({"strictness", required_argument, nullptr, kStrictnessOption});
    all.push_back({nullptr, 0, nullptr, 0});
    return all;
}

bool take_memory_option(int code, const std::string& value, MemoryChoice& choice, std::string& error) {
    switch (code) {
        case kWordsOption:
            choice.words = value;
            return true;
        case kNoWordsOption:
            choice.no_words = true;
            return true;
        case kStrictnessOption: {
            const std::optional<double> strictness = parse_strictness(value);
            if (strictness)
                choice.strictness = *strictness;
            else
                error = "--strictness: '" + value + "' is neither off nor a number from 0 to 10";
            return true;
        }
        default:
            return false;
    }
}

ChosenMemory choose_memory(const MemoryChoice& choice, const std::string& dictionary_path, const Dictionary& dictionary) {
    ChosenMemory chosen;
    chosen.strictness = choice.strictness;
    if (choice.no_words) return chosen;
    MemoryLoad load;
    if (!choice.words.empty()) {
        load = load_word_memory(choice.words, MemoryAccess::Map);
        if (load.status == MemoryStatus::Loaded && load.loaded->memory().fingerprint() != dictionary_fingerprint(dictionary))
            load.status = MemoryStatus::Stale;
    } else {
        load = load_memory_beside(dictionary_path, dictionary, MemoryAccess::Map);
    }
    switch (load.status) {
        case MemoryStatus::Loaded:
            chosen.loaded = std::move(load.loaded);
            chosen.index = std::make_unique<FormIndex>(chosen.loaded->memory());
            return chosen;
        case MemoryStatus::Missing:
            if (choice.words.empty()) return chosen;
            [[fallthrough]];
        case MemoryStatus::Refused:
        case MemoryStatus::Stale:
            report_error(load.message());
            chosen.ok = choice.words.empty();
            return chosen;
    }
    return chosen;
}

}  // namespace qlm
