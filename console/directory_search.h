// The directory search of the builder's pattern: DOS's find first and find next over the
// names of one folder, in a fixed order. The matching itself is names.h's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

// Find first / find next with attribute mask 0: regular files (links to them included), no
// directories, no names that begin with a dot; names upper-cased, in ascending byte order.
// Two names that differ only in case are one name here: it is given once.
class DirectorySearch {
public:
    // Looks in the directory part of pattern for names that match its last component;
    // false when nothing matches (or the directory cannot be read).
    bool find_first(std::string_view pattern);
    // False when no name is left; found_name() then still holds the last one found.
    bool find_next();
    const std::string& found_name() const { return found_name_; }
    // Every name the search gives, in order, and where it stands: found_name() is
    // names()[given() - 1].
    const std::vector<std::string>& names() const { return names_; }
    std::size_t given() const { return next_; }

private:
    std::vector<std::string> names_;
    std::size_t next_ = 0;
    std::string found_name_;
};

}  // namespace qlm
