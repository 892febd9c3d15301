// Saving on the shared writer, with English messages.
#include "qlm/dictionary_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/dictionary_file.h"
#include "console/files.h"
#include "console/texts.h"

namespace qlm {

std::string save_dictionary_at(const std::string& path, const Dictionary& dictionary,
                               std::span<const ReadFile> reads, const Remake& remake) {
    SafeFileWriter writer;
    bool saved = writer.create_exact(path);
    if (saved) {
        std::unique_ptr<Dictionary> remade;
        const Dictionary* written = dictionary_to_write(writer, dictionary, reads, remake, remade);
        if (written == nullptr) return "changed by another program since it was read; not saved";
        const std::string packed = pack_image(*written);
        saved = writer.write(kSignature.data(), kSignature.size()) && writer.write(packed.data(), packed.size()) &&
                writer.commit();
    }
    if (saved) return {};
    const int error = writer.error();
    if (error == EINVAL) return "cannot write the dictionary: not a regular file";
    return std::string("cannot write the dictionary: ") + std::strerror(error != 0 ? error : EIO);
}

LoadedDictionary load_dictionary_read(const std::string& path, ReadFile& read) {
    look_at_file(path, read);
    // Read after the state was taken: a file replaced between the two reads as changed at
    // the next save, never as unchanged.
    LoadedDictionary loaded = load_dictionary_at(path);
    if (!loaded.dictionary) read = ReadFile{};
    return loaded;
}

}  // namespace qlm
