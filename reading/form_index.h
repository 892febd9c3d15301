// A word memory's forms held as a tree of their prefixes in the process's own memory, for
// the searches of forms near a word (memory_neighbours.h), which a memory read in place
// serves only slowly: every step there decodes a front-coded entry. Built once by whoever
// holds the memory, for as long as it holds it (qlm's commands build it beside the memory
// they load); twelve bytes a letter node, and the counts of each form.
#pragma once

#include <cstdint>
#include <vector>

#include "core/word_memory_file.h"

namespace qlm {

class FormIndex {
public:
    FormIndex() = default;
    explicit FormIndex(const WordMemory& memory);

    // The children of a node lie side by side, in the order of their letters, so that a
    // search looks at a node's children without leaving the cache.
    struct Node {
        char letter;
        std::uint8_t shortest;     // the lengths of the forms in its subtree
        std::uint8_t longest;
        std::uint8_t children;     // how many
        std::uint32_t first_child;
        std::uint32_t entry;       // the form ending here, an index into counts(), or kNoEntry
    };
    static constexpr std::uint32_t kNoEntry = UINT32_MAX;

    // The forms' first letters are nodes [0, roots()).
    const std::vector<Node>& nodes() const { return nodes_; }
    std::uint32_t roots() const { return roots_; }
    const FormCounts& counts(std::uint32_t entry) const { return counts_[entry]; }
    bool empty() const { return nodes_.empty(); }

private:
    std::vector<Node> nodes_;
    std::uint32_t roots_ = 0;
    std::vector<FormCounts> counts_;
};

}  // namespace qlm
