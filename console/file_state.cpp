// A file's state, by descriptor or by name.
#include "console/file_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "console/names.h"

namespace qlm {

namespace {

FileState state_of(const struct stat& st) {
    FileState state;
    state.device = static_cast<std::uint64_t>(st.st_dev);
    state.inode = static_cast<std::uint64_t>(st.st_ino);
    state.size = static_cast<std::uint64_t>(st.st_size);
    state.modified_s = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    state.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    state.changed_s = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    state.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return state;
}

}  // namespace

bool open_file_state(int fd, FileState& state) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    state = state_of(st);
    return true;
}

bool regular_file_state(std::string_view name, FileState& state) {
    // Tried as given first, then resolved, as open_regular_file opens it.
    const std::string exact = with_slashes(name);
    struct stat st;
    int result = exact.empty() ? -1 : stat(exact.c_str(), &st);
    if (result != 0 && (exact.empty() || errno == ENOENT || errno == ENOTDIR)) {
        const std::string path = resolve_name(name);
        if (!path.empty() && path != exact) result = stat(path.c_str(), &st);
    }
    if (result != 0 || !S_ISREG(st.st_mode)) return false;
    state = state_of(st);
    return true;
}

}  // namespace qlm
