// The word memory of one builder run: the memory it goes on from (the one beside the input
// dictionary, where it matches it), what the run's texts give as the walk joins them, and the
// memory file it saves beside the output dictionary. How the texts are counted is
// reading/chunked_forms.h's, on the walk's threads; the pair's save is
// console/word_memory_store.h's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/word_counts.h"
#include "builder/form_merger.h"
#include "reading/chunked_forms.h"

namespace qlm {

struct RunMemory {
    std::vector<FormEntry> base;  // sorted; empty for a memory started anew
    // The forms of the texts recorded that the walk's thread counts itself (the texts' edges,
    // the plain walk's), brought into the merger's at settle().
    WordCounts counts;
    FormJoin join;  // the text being joined
    // What the jobs counted, merged apart from counts, which the walk's thread writes; after
    // settle(), every form recorded.
    FormMerger merger;
    // What a confirmed abort adds to counts: the part of the text in hand that the dictionary
    // holds but that is not joined yet. Set just before the question, taken away after a no.
    std::optional<WordCounts> at_abort;
    // The plain walk: where the line in hand begins in the file in hand, while one is read.
    bool plain_file_open = false;
    std::uint64_t plain_line_offset = 0;
    // The dictionary that another program left, as a save over it found it.
    std::unique_ptr<Dictionary> found_at_save;

    // Everything counted so far brought into the merger's forms.
    void settle();
};

// The memory of a run over the dictionary read from dictionary_path: the one beside it where
// it matches the dictionary; a new one where start_new asks for it and none matches; else
// none. A memory that is there but stale or unreadable is left alone, with a line that says
// so (unless a new one is started in its place).
std::unique_ptr<RunMemory> start_run_memory(const std::string& dictionary_path, const Dictionary& dictionary,
                                            bool start_new);

// The memory's forms once the run's counts (texts, sorted) are brought in: added, or with
// exclude taken out whatever their count (the user's own words stay).
std::vector<FormEntry> updated_forms(const std::vector<FormEntry>& base, std::vector<FormEntry> texts, bool exclude);

// The memory file to save beside target with dictionary: the run's memory brought up to date;
// for a dictionary remade on what another program left, the memory beside that one (when it
// matches it) with this run's counts, or nothing when none matches.
std::optional<std::string> run_memory_file(RunMemory& memory, const std::string& target, const Dictionary& dictionary,
                                           bool remade, bool exclude);

}  // namespace qlm
