// Find first and find next.
#include "console/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "console/names.h"
#include "core/letters.h"

namespace qlm {

bool DirectorySearch::find_first(std::string_view pattern) {
    names_.clear();
    next_ = 0;
    const std::string_view folder = directory_part(pattern);
    const std::string_view mask = pattern.substr(folder.size());
    const std::string directory = folder.empty() ? std::string(".") : resolve_name(folder);

    DIR* dir = opendir(directory.c_str());
    if (!dir) return false;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name[0] == '.' || !wildcard_match(mask, name)) continue;
        // The folder says what most entries are; only links and the unknown are looked at.
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            regular = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular) continue;
        std::string upper(name);
        std::transform(upper.begin(), upper.end(), upper.begin(), upper_latin);
        names_.push_back(std::move(upper));
    }
    closedir(dir);
    // std::string orders by unsigned bytes, which is the order promised.
    std::sort(names_.begin(), names_.end());
    names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
    return find_next();
}

bool DirectorySearch::find_next() {
    if (next_ >= names_.size()) return false;
    found_name_ = names_[next_++];
    return true;
}

}  // namespace qlm
