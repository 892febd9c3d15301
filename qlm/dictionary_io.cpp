// Saving on the shared writer, with English messages.
#include "qlm/dictionary_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/dictionary_file.h"
#include "console/files.h"
#include "console/texts.h"

namespace qlm {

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
