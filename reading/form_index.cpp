// The tree built from the memory's sorted forms: first in the order of a walk (each form adds
// the nodes past the prefix it shares with the form before), then laid out level by level,
// so that every node's children are neighbours.
#include "reading/form_index.h"

#include <algorithm>
#include <string>

namespace qlm {

namespace {

constexpr std::uint32_t kNoParent = UINT32_MAX;

// A node as the walk meets it; its children are found afterwards from their parents, so that
// building the tree takes a few words a node and no allocation of its own.
struct WalkNode {
    char letter;
    std::uint8_t shortest = 0xFF, longest = 0;
    std::uint32_t entry = FormIndex::kNoEntry;
    std::uint32_t parent = kNoParent;
};

}  // namespace

FormIndex::FormIndex(const WordMemory& memory) {
    std::vector<WalkNode> walk;
    std::vector<std::uint32_t> open;  // the nodes of the form before, by depth - 1
    std::string before;
    counts_.reserve(memory.forms());
    for (WordMemory::Cursor cursor = memory.begin(); cursor.valid(); cursor.next()) {
        const std::string_view form = cursor.form();
        std::size_t shared = 0;
        while (shared < before.size() && shared < form.size() && before[shared] == form[shared]) ++shared;
        open.resize(shared);
        for (std::size_t d = shared; d < form.size(); ++d) {
            const auto node = static_cast<std::uint32_t>(walk.size());
            walk.push_back(WalkNode{form[d], 0xFF, 0, kNoEntry, d == 0 ? kNoParent : open.back()});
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

    // Each node's children, in the walk's order (which is their letters' order), as runs of
    // one array: child_start[n] .. child_start[n + 1]; the roots are the run of the last slot.
    const std::size_t count = walk.size();
    std::vector<std::uint32_t> child_start(count + 2, 0);
    for (const WalkNode& node : walk) ++child_start[(node.parent == kNoParent ? count : node.parent) + 1];
    for (std::size_t n = 0; n + 1 < child_start.size(); ++n) child_start[n + 1] += child_start[n];
    std::vector<std::uint32_t> children(count);
    {
        std::vector<std::uint32_t> filled(child_start.begin(), child_start.end() - 1);
        for (std::uint32_t n = 0; n < count; ++n) {
            const std::size_t parent = walk[n].parent == kNoParent ? count : walk[n].parent;
            children[filled[parent]++] = n;
        }
    }

    // Level by level: a node's children are numbered together when it is laid out.
    std::vector<std::uint32_t> order(children.begin() + child_start[count], children.begin() + child_start[count + 1]);
    order.reserve(count);
    nodes_.reserve(count);
    roots_ = static_cast<std::uint32_t>(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::uint32_t n = order[i];
        const WalkNode& node = walk[n];
        const auto first = static_cast<std::uint32_t>(order.size());
        const std::uint32_t from = child_start[n], to = child_start[n + 1];
        nodes_.push_back({node.letter, node.shortest, node.longest, static_cast<std::uint8_t>(to - from), first, node.entry});
        order.insert(order.end(), children.begin() + from, children.begin() + to);
    }
}

}  // namespace qlm
