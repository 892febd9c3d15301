// Loading a dictionary file whole, with the reasons a host program shows for a refusal.
#include "enchant/dictionary_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/dictionary_file.h"

namespace qlm {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opened for reading only when it is a regular file: a folder or a pipe given a dictionary's
// name is refused before anything waits on it.
File open_regular_file(const std::string& path, std::string& reason) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = "not a regular file";
        ::close(fd);
        return nullptr;
    }
    File file(::fdopen(fd, "rb"));
    if (!file) {
        reason = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

std::string refusal_reason(ReadResult result, std::FILE* file, int error) {
    if (std::ferror(file)) return std::strerror(error != 0 ? error : EIO);
    if (result == ReadResult::NoSignature) return "not a Quillmark dictionary (no signature)";
    return "the dictionary ends early";
}

HostDictionary refused(const std::string& path, const std::string& reason) {
    HostDictionary loaded;
    loaded.error = path + ": " + reason;
    return loaded;
}

}  // namespace

HostDictionary load_dictionary_for_host(const std::string& path) noexcept {
    try {
        std::string reason;
        File file = open_regular_file(path, reason);
        if (!file) return refused(path, reason);
        IoBuffer io_buffer = allocate_io_buffer();
        std::unique_ptr<Dictionary> dictionary = allocate_dictionary();
        if (!io_buffer.data || !dictionary) return refused(path, std::strerror(ENOMEM));
        errno = 0;
        ReadResult result =
            read_dictionary_file(file.get(), io_buffer, [&]() -> Dictionary& { return *dictionary; });
        if (result != ReadResult::Complete) return refused(path, refusal_reason(result, file.get(), errno));
        HostDictionary loaded;
        loaded.dictionary = std::move(dictionary);
        return loaded;
    } catch (const std::bad_alloc&) {
        // Even the reason may not fit: an empty error still refuses the file.
        return {};
    }
}

}  // namespace qlm
