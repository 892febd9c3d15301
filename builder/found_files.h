// What the builder decides about a found file from its name and size alone, the same for
// the plain walk and the walk on every core: a backup is passed over unless the pattern asks
// for backups, and a text shorter than kShortestText is taken for empty. Whether a file is
// text, and Russian, is the screening's (screening.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace qlm {

// Fewer bytes than this are "! Пустой файл".
inline constexpr std::uint64_t kShortestText = 30;

// A name (or pattern) of a backup: one that ends in BAK.
inline bool ends_in_bak(std::string_view name) { return name.size() >= 3 && name.substr(name.size() - 3) == "BAK"; }

}  // namespace qlm
