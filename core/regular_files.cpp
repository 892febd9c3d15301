// Opening regular files exactly as named.
#include "core/regular_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace qlm {

static_assert(sizeof(off_t) >= 8, "file sizes and positions must be 64-bit");

std::FILE* open_exact_file(const std::string& path, OpenResult* result) {
    OpenResult ignored;
    OpenResult& outcome = result ? *result : ignored;
    outcome = OpenResult::CannotOpen;
    // Non-blocking, so that a FIFO of that name is refused instead of waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int saved = errno;
        if (known) outcome = S_ISDIR(st.st_mode) ? OpenResult::Folder : OpenResult::NotRegularFile;
        close(fd);
        errno = saved;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    outcome = OpenResult::Opened;
    return file;
}

}  // namespace qlm
