// The tree built from the memory's sorted forms: each form adds the nodes past the prefix it
// shares with the form before, and a node's subtree closes when a form leaves its prefix.
#include "reading/form_index.h"

#include <algorithm>
#include <string>

namespace qlm {

FormIndex::FormIndex(const WordMemory& memory) {
    std::vector<std::uint32_t> open;  // the nodes of the form before, by depth - 1
    std::string before;
    for (WordMemory::Cursor cursor = memory.begin(); cursor.valid(); cursor.next()) {
        const std::string_view form = cursor.form();
        std::size_t shared = 0;
        while (shared < before.size() && shared < form.size() && before[shared] == form[shared]) ++shared;
        for (std::size_t d = open.size(); d > shared; --d) nodes_[open[d - 1]].after = static_cast<std::uint32_t>(nodes_.size());
        open.resize(shared);
        for (std::size_t d = shared; d < form.size(); ++d) {
            open.push_back(static_cast<std::uint32_t>(nodes_.size()));
            nodes_.push_back({form[d], static_cast<std::uint8_t>(d + 1), 0xFF, 0, 0, kNoEntry});
        }
        const auto length = static_cast<std::uint8_t>(form.size());
        for (std::uint32_t node : open) {
            nodes_[node].shortest = std::min(nodes_[node].shortest, length);
            nodes_[node].longest = std::max(nodes_[node].longest, length);
        }
        nodes_[open.back()].entry = static_cast<std::uint32_t>(counts_.size());
        counts_.push_back(cursor.counts());
        before.assign(form);
    }
    for (std::uint32_t node : open) nodes_[node].after = static_cast<std::uint32_t>(nodes_.size());
}

}  // namespace qlm
