// The options by which the commands that check spelling (check, suggest, evaluate) take a
// word memory, and the memory they settle on: the one beside the dictionary unless told
// otherwise. What the memory changes in an answer is reading/'s.
#pragma once

#include <getopt.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/word_memory_loading.h"
#include "reading/form_index.h"
#include "reading/spelling_memory.h"

namespace qlm {

// getopt_long values of the options, clear of every command's own.
enum : int { kWordsOption = 0x300, kNoWordsOption, kStrictnessOption };

// The command's own long options with --words, --no-words and --strictness added.
std::vector<option> with_memory_options(const option* own);

// The lines of --help that tell of them.
extern const char* const kMemoryOptionsHelp;

struct MemoryChoice {
    std::string words;      // --words FILE: this memory, not the one beside the dictionary
    bool no_words = false;  // --no-words: none
    double strictness = kDefaultStrictness;
};

// Takes the option (code, its value) when it is one of the three: true then, with a usage
// error's message in error where its value is bad.
bool take_memory_option(int code, const std::string& value, MemoryChoice& choice, std::string& error);

// The memory that a choice gives for the dictionary at dictionary_path (mapped, for a batch
// run). One beside the dictionary that is stale or refused is said in one line on standard
// error ("qlm: PATH: why") and left unused; a memory named by --words that cannot be used is
// an error: ok false, after its line.
// The memory comes with its index (reading/form_index.h), built once for the whole run.
struct ChosenMemory {
    std::unique_ptr<LoadedMemory> loaded;
    std::unique_ptr<FormIndex> index;
    double strictness = kDefaultStrictness;
    bool ok = true;
    const WordMemory* words() const { return loaded ? &loaded->memory() : nullptr; }
    SpellingMemory spelling() const { return {words(), strictness, index.get()}; }
};
ChosenMemory choose_memory(const MemoryChoice& choice, const std::string& dictionary_path, const Dictionary& dictionary);

}  // namespace qlm
