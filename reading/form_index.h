// A word memory's forms held as a tree of their prefixes in the process's own memory, for
// the searches of forms near a word (memory_neighbours.h), which a memory read in place
// serves only slowly: every step there decodes a front-coded entry. Built once by whoever
// holds the memory, for as long as it holds it (qlm's commands build it beside the memory
// they load); about ten bytes a letter node.
#pragma once

#include <cstdint>
#include <vector>

#include "core/word_memory_file.h"

namespace qlm {

class FormIndex {
public:
    FormIndex() = default;
    explicit FormIndex(const WordMemory& memory);

    struct Node {
        char letter;
        std::uint8_t depth;       // 1 for a form's first letter
        std::uint8_t shortest;    // the lengths of the forms in its subtree
        std::uint8_t longest;
        std::uint32_t after;      // the first node past this one's subtree
        std::uint32_t entry;      // the form ending here, an index into counts(), or kNoEntry
    };
    static constexpr std::uint32_t kNoEntry = UINT32_MAX;

    // In the order of a walk: a node's children follow it, its subtree ends at `after`.
    const std::vector<Node>& nodes() const { return nodes_; }
    const FormCounts& counts(std::uint32_t entry) const { return counts_[entry]; }
    bool empty() const { return nodes_.empty(); }

private:
    std::vector<Node> nodes_;
    std::vector<FormCounts> counts_;
};

}  // namespace qlm
