// A file's state, by descriptor or by name.
#include "console/file_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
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

std::string resolved_path(std::string_view path) {
    const std::string given(path);
    std::unique_ptr<char, decltype(&std::free)> real(realpath(given.c_str(), nullptr), &std::free);
    if (real) return real.get();
    const std::size_t slash = given.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : given.substr(0, slash);
    const std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
    std::unique_ptr<char, decltype(&std::free)> real_folder(realpath(folder.c_str(), nullptr), &std::free);
    if (!real_folder || name.empty()) return {};
    const std::string resolved = real_folder.get();
    return resolved + (resolved == "/" ? "" : "/") + name;
}

int look_at_file(const std::string& path, ReadFile& read) {
    read = ReadFile{};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    const bool known = read_file_of(fd, path, read);
    const int error = known ? 0 : errno != 0 ? errno : EIO;
    close(fd);
    if (!known) read = ReadFile{};
    return error;
}

bool read_file_of(int fd, std::string_view path, ReadFile& read) {
    if (!open_file_state(fd, read.state)) return false;
    read.path = resolved_path(path);
    return !read.path.empty();
}

}  // namespace qlm
