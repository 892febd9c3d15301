// The memory is opened exactly as named, checked to be a regular file, and read whole or
// mapped; its checks are word_memory_file.cpp's.
#include "core/word_memory_loading.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fd_io.h"

namespace qlm {

namespace {

// Works out where a dictionary's memory lies, loads it into a LoadedMemory and decides whether it
// belongs to that dictionary. load_word_memory judges a file by itself; load_memory_beside adds
// the fingerprint comparison and falls back to the staged file. Failures come back as a status
// with a fault or an errno, and the path tried stays in the result for message().
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A dot before the last slash belongs to a folder: "a.d/name" has no extension.
std::size_t extension_dot(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string_view::npos;
    return dot;
}

}  // namespace

std::string memory_path_beside(std::string_view dictionary_path) {
    const std::size_t dot = extension_dot(dictionary_path);
    const std::string_view base = dot == std::string_view::npos ? dictionary_path : dictionary_path.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? "" : dictionary_path.substr(dot + 1);
    // One small letter is enough: "A.Qlm" leads to "A.qlw", "A.QLM" to "A.QLW".
    const bool small = extension.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos;
    const std::string preferred = std::string(base) + (small ? ".qlw" : ".QLW");
    const std::string other = std::string(base) + (small ? ".QLW" : ".qlw");
    // Where neither file exists the preferred name is returned, so that is the one reported as
    // missing.
    if (!exists(preferred) && exists(other)) return other;
    return preferred;
}

// "d/A.QLW" gives "d/.A.QLW.staged", in the same folder.
std::string staged_memory_path(std::string_view memory_path) {
    const std::size_t slash = memory_path.find_last_of('/');
    const std::size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(memory_path.substr(0, name_at)) + "." + std::string(memory_path.substr(name_at)) + ".staged";
}

LoadedMemory::~LoadedMemory() {
    // size_ must still be the mapped length here; loading changes it only for a buffer.
    if (mapping_ != nullptr) ::munmap(mapping_, size_);
}

std::string MemoryLoad::message() const {
    switch (status) {
        case MemoryStatus::Loaded: return path + ": loaded";
        case MemoryStatus::Missing: return path + ": no word memory";
        case MemoryStatus::Stale:
            return path + ": the word memory belongs to another state of the dictionary and is not used";
        case MemoryStatus::Refused:
            if (fault != MemoryFault::None) return path + ": not used: " + memory_fault_text(fault);
            return path + ": not used: " + std::strerror(error);
    }
    return path;
}

MemoryLoad load_word_memory(const std::string& path, MemoryAccess access) {
    MemoryLoad load;
    load.path = path;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the kind of file is
    // known only after fstat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        load.status = errno == ENOENT ? MemoryStatus::Missing : MemoryStatus::Refused;
        load.error = errno;
        return load;
    }
    // error is passed by value, so errno is taken before close can change it. load is captured by
    // reference and holds a unique_ptr, so it has to be moved out explicitly.
    auto refuse = [&](int error) {
        ::close(fd);
        load.status = MemoryStatus::Refused;
        load.error = error;
        load.loaded.reset();
        return std::move(load);
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) return refuse(errno);
    if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
    if (!S_ISREG(st.st_mode)) return refuse(EINVAL);
    auto loaded = std::make_unique<LoadedMemory>();
    loaded->size_ = static_cast<std::size_t>(st.st_size);
    const std::uint8_t* bytes = nullptr;
    // mmap refuses a length of 0, so an empty file takes the buffer branch and is then found to be
    // no memory.
    if (access == MemoryAccess::Map && loaded->size_ > 0) {
        void* mapping = ::mmap(nullptr, loaded->size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping == MAP_FAILED) return refuse(errno);
        loaded->mapping_ = mapping;
        bytes = static_cast<const std::uint8_t*>(mapping);
    } else {
        loaded->buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(loaded->size_ + 1);
        bool failed = false;
        const std::size_t got = pread_fully(fd, loaded->buffer_.get(), loaded->size_, 0, failed);
        if (failed) return refuse(errno);
        loaded->size_ = got;  // a file cut meanwhile is judged by what it still held
        bytes = loaded->buffer_.get();
    }
    ::close(fd);
    // A mapping outlasts its closed descriptor. The view points into the mapping or the buffer,
    // and both stay with it in the same LoadedMemory.
    load.fault = loaded->memory_.open({bytes, loaded->size_});
    if (load.fault != MemoryFault::None) {
        load.status = MemoryStatus::Refused;
        return load;
    }
    load.status = MemoryStatus::Loaded;
    load.loaded = std::move(loaded);
    return load;
}

MemoryLoad load_memory_beside(std::string_view dictionary_path, const Dictionary& dictionary, MemoryAccess access) {
    const std::uint64_t fingerprint = dictionary_fingerprint(dictionary);
    MemoryLoad load = load_word_memory(memory_path_beside(dictionary_path), access);
    // The status is tested first because loaded is null for any other result.
    if (load.status == MemoryStatus::Loaded && load.loaded->memory().fingerprint() != fingerprint)
        load.status = MemoryStatus::Stale;
    // A refused memory is returned as it is, without a look at the staged one, so its fault
    // reaches the caller. If the staged file does not match either, the first result stands, a
    // stale memory still loaded.
    if (load.status == MemoryStatus::Stale || load.status == MemoryStatus::Missing) {
        MemoryLoad staged = load_word_memory(staged_memory_path(load.path), access);
        if (staged.status == MemoryStatus::Loaded && staged.loaded->memory().fingerprint() == fingerprint)
            return staged;
    }
    return load;
}

}  // namespace qlm
