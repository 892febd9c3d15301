// What qlm says about the word memory beside a dictionary, for qlm stats and qlm enchant
// --status: its figures when it is used, or why it is not. A dictionary without a memory is
// reported as before there were memories: nothing is said. Loading is
// core/word_memory_loading.h's.
#pragma once

#include <cstdint>
#include <string>

#include "core/word_memory_loading.h"

namespace qlm {

struct MemoryFigures {
    std::uint64_t forms = 0;
    std::uint64_t occurrences = 0;  // the counts summed
    std::uint64_t own = 0;          // the user's own words
    std::uint64_t file_size = 0;
};

MemoryFigures memory_figures(const LoadedMemory& memory);

// qlm stats' lines on the memory ("memory PATH", then forms, occurrences, own and
// memory_bytes; or "memory PATH: why it is not used"); empty when there is none.
std::string memory_stats_lines(const MemoryLoad& load);
// The same as the members of a JSON object, each after ", "; empty when there is none.
std::string memory_stats_json(const MemoryLoad& load);

// One line for a report: "PATH: N forms, M occurrences, K own words" or why it is not used;
// empty when there is none.
std::string memory_summary(const MemoryLoad& load);

}  // namespace qlm
