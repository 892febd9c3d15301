// Loading and saving on the shared reader and writer, with English messages.
#include "qlm/dictionary_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/dictionary_file.h"
#include "console/files.h"
#include "console/texts.h"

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

}  // namespace

LoadedDictionary load_dictionary_at(const std::string& path) {
    LoadedDictionary loaded;
    OpenResult opened;
    std::unique_ptr<std::FILE, FileCloser> file(open_exact_file(path, &opened));
    if (!file) {
        loaded.error = open_failure(opened);
        return loaded;
    }
    IoBuffer io_buffer = allocate_io_buffer();
    std::unique_ptr<Dictionary> dictionary = allocate_dictionary();
    if (!io_buffer.data || !dictionary) {
        loaded.error = std::strerror(ENOMEM);
        return loaded;
    }
    errno = 0;
    const ReadResult result =
        read_dictionary_file(file.get(), io_buffer, [&]() -> Dictionary& { return *dictionary; });
    if (result == ReadResult::Complete) {
        loaded.dictionary = std::move(dictionary);
    } else if (std::ferror(file.get())) {
        loaded.error = std::strerror(errno != 0 ? errno : EIO);
    } else {
        loaded.error = result == ReadResult::NoSignature ? "not a dictionary file"
                                                          : "the dictionary image ends early";
    }
    return loaded;
}

std::string save_dictionary_at(const std::string& path, const Dictionary& dictionary) {
    SafeFileWriter writer;
    const std::string packed = pack_image(dictionary);
    const bool saved = writer.create_exact(path) &&
                       writer.write(kSignature.data(), kSignature.size()) &&
                       writer.write(packed.data(), packed.size()) && writer.commit();
    if (saved) return {};
    const int error = writer.error();
    if (error == EINVAL) return "cannot write the dictionary: not a regular file";
    return std::string("cannot write the dictionary: ") + std::strerror(error != 0 ? error : EIO);
}

}  // namespace qlm
