// Loading a dictionary file whole, with the reasons for a refusal.
#include "core/dictionary_loading.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/dictionary_file.h"
#include "core/regular_files.h"

namespace qlm {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string open_failure(OpenResult result) {
    switch (result) {
        case OpenResult::Folder: return std::strerror(EISDIR);
        case OpenResult::NotRegularFile: return "not a regular file";
        default: return std::strerror(errno);
    }
}

LoadedDictionary refused(std::string error) {
    LoadedDictionary loaded;
    loaded.error = std::move(error);
    return loaded;
}

LoadedDictionary load_or_throw(const std::string& path) {
    OpenResult opened;
    std::unique_ptr<std::FILE, FileCloser> file(open_exact_file(path, &opened));
    if (!file) return refused(open_failure(opened));
    IoBuffer io_buffer = allocate_io_buffer();
    std::unique_ptr<Dictionary> dictionary = allocate_dictionary();
    if (!io_buffer.data || !dictionary) return refused(std::strerror(ENOMEM));
    errno = 0;
    const ReadResult result =
        read_dictionary_file(file.get(), io_buffer, [&]() -> Dictionary& { return *dictionary; });
    if (result == ReadResult::Complete) {
        LoadedDictionary loaded;
        loaded.dictionary = std::move(dictionary);
        return loaded;
    }
    if (std::ferror(file.get())) return refused(std::strerror(errno != 0 ? errno : EIO));
    return refused(result == ReadResult::NoSignature ? "not a dictionary file" : "the dictionary image ends early");
}

}  // namespace

LoadedDictionary load_dictionary_at(const std::string& path) noexcept {
    try {
        return load_or_throw(path);
    } catch (const std::bad_alloc&) {
        // Even the reason may not fit: an empty error still refuses the file.
        return {};
    }
}

std::string refusal_naming(const std::string& path, const std::string& error) noexcept {
    try {
        return path + ": " + error;
    } catch (...) {
        return {};
    }
}

}  // namespace qlm
