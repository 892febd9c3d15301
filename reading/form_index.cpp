// The tree built from the memory's sorted forms: first in the order of a walk (each form adds
// the nodes past the prefix it shares with the form before), then laid out level by level,
// so that every node's children are neighbours.
#include "reading/form_index.h"

#include <algorithm>
#include <string>

namespace qlm {

namespace {

struct WalkNode {
    char letter;
    std::uint8_t shortest = 0xFF, longest = 0;
    std::uint32_t entry = FormIndex::kNoEntry;
    std::vector<std::uint32_t> children;
};

}  // namespace

FormIndex::FormIndex(const WordMemory& memory) {
    std::vector<WalkNode> walk;
    std::vector<std::uint32_t> roots;
    std::vector<std::uint32_t> open;  // the nodes of the form before, by depth - 1
    std::string before;
    for (WordMemory::Cursor cursor = memory.begin(); cursor.valid(); cursor.next()) {
        const std::string_view form = cursor.form();
        std::size_t shared = 0;
        while (shared < before.size() && shared < form.size() && before[shared] == form[shared]) ++shared;
        open.resize(shared);
        for (std::size_t d = shared; d < form.size(); ++d) {
            const auto node = static_cast<std::uint32_t>(walk.size());
            walk.push_back(WalkNode{form[d], 0xFF, 0, kNoEntry, {}});
            (d == 0 ? roots : walk[open.back()].children).push_back(node);
            open.push_back(node);
        }
        const auto length = static_cast<std::uint8_t>(form.size());
        for (std::uint32_t node : open) {
            walk[node].shortest = std::min(walk[node].shortest, length);
            walk[node].longest = std::max(walk[node].longest, length);
        }
        walk[open.back()].entry = static_cast<std::uint32_t>(counts_.size());
        counts_.push_back(cursor.counts());
        before.assign(form);
    }

    // Level by level: a node's children are numbered together when it is laid out.
    std::vector<std::uint32_t> order = roots;
    nodes_.reserve(walk.size());
    roots_ = static_cast<std::uint32_t>(roots.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const WalkNode& node = walk[order[i]];
        const auto first = static_cast<std::uint32_t>(order.size());
        nodes_.push_back({node.letter, node.shortest, node.longest, static_cast<std::uint8_t>(node.children.size()),
                          first, node.entry});
        order.insert(order.end(), node.children.begin(), node.children.end());
    }
}

}  // namespace qlm
