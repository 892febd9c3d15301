// Opening regular files.
#include "console/open_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "console/names.h"

namespace qlm {

int open_regular_file(std::string_view name, std::uint64_t& size) {
    // Non-blocking, so that a FIFO of that name is refused instead of waited on; it changes
    // nothing for a regular file.
    const std::string exact = with_slashes(name);
    int fd = exact.empty() ? -1 : open(exact.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (exact.empty() || errno == ENOENT || errno == ENOTDIR)) {
        const std::string path = resolve_name(name);
        if (!path.empty() && path != exact) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

std::FILE* open_for_reading(std::string_view name) {
    const std::string path = resolve_name(name);
    if (path.empty()) return nullptr;
    return open_exact_file(path);
}

std::uint64_t file_size(std::FILE* file) {
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(file);
    fseeko(file, here, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

}  // namespace qlm
