// Reading and writing dictionary files: the packed-image codec, the load with its progress
// line and Escape, and the safe save. The format is described beside the declarations.
#include "core/dictionary_file.h"

#include <algorithm>
#include <cstring>
#include <new>


namespace qlm {

IoBuffer allocate_io_buffer() {
    IoBuffer buffer;
    buffer.data.reset(new (std::nothrow) std::uint8_t[kIoBufferSize]);
    return buffer;
}

std::string pack_image(const Dictionary& dictionary) {
    const std::uint8_t* image = dictionary.image;
    std::string packed;
    packed.reserve(2 * 1024);
    for (std::size_t i = 0; i < kDictionarySize;) {
        std::uint8_t byte = image[i];
        if (byte == 0 && i + 1 < kDictionarySize && image[i + 1] == 0) {
            std::size_t limit = std::min<std::size_t>(256, kDictionarySize - i);
            std::size_t run = 2;
            while (run < limit && image[i + run] == 0) ++run;
            packed += '\xFF';
            packed += static_cast<char>(run - 2);
            i += run;
            continue;
        }
        if (byte == 0xFF) packed += '\xFF';
        packed += static_cast<char>(byte);
        ++i;
    }
    return packed;
}

PackedSource::PackedSource(std::FILE* file, IoBuffer& io_buffer) : file_(file), io_buffer_(&io_buffer) {
    io_buffer.position = kIoBufferSize;
    io_buffer.filled = kIoBufferSize;
}

PackedSource::PackedSource(std::string_view bytes) : bytes_(bytes) {}

int PackedSource::next() {
    if (file_ == nullptr) {
        if (position_ >= bytes_.size()) return -1;
        return static_cast<std::uint8_t>(bytes_[position_++]);
    }
    IoBuffer& buffer = *io_buffer_;
    if (buffer.position >= buffer.filled) {
        // A short read means the file is done; no read is tried past it.
        if (buffer.filled < kIoBufferSize) return -1;
        buffer.filled = std::fread(buffer.data.get(), 1, kIoBufferSize, file_);
        buffer.position = 0;
        if (buffer.filled == 0) return -1;
    }
    return buffer.data[buffer.position++];
}

UnpackResult unpack_image(PackedSource& source, Dictionary& dictionary, UnpackObserver* observer) {
    std::uint8_t* image = dictionary.image;
    std::size_t stored = 0;
    while (stored < kDictionarySize) {
        if (observer) observer->before_token(stored);
        int byte = source.next();
        if (byte < 0) return UnpackResult::EndedEarly;
        if (byte != 0xFF) {
            image[stored++] = static_cast<std::uint8_t>(byte);
            if (observer && observer->after_literal()) return UnpackResult::Stopped;
            continue;
        }
        int count = source.next();
        if (count < 0) return UnpackResult::EndedEarly;
        if (count == 0xFF) {
            image[stored++] = 0xFF;
            continue;
        }
        std::size_t run = std::min<std::size_t>(static_cast<std::size_t>(count) + 2, kDictionarySize - stored);
        std::memset(image + stored, 0, run);
        stored += run;
    }
    return UnpackResult::Complete;
}

bool read_signature(std::FILE* file) {
    char head[kSignatureSize];
    if (std::fread(head, 1, kSignatureSize, file) != kSignatureSize) return false;
    return std::memcmp(head, kSignature.data(), kSignatureSize) == 0;
}

ReadResult read_dictionary_file(std::FILE* file, IoBuffer& io_buffer,
                                const std::function<Dictionary&()>& allocate,
                                UnpackObserver* observer, const std::function<void()>& started) {
    if (!read_signature(file)) return ReadResult::NoSignature;
    PackedSource source(file, io_buffer);
    Dictionary& dictionary = allocate();
    if (started) started();
    switch (unpack_image(source, dictionary, observer)) {
        case UnpackResult::Complete: return ReadResult::Complete;
        case UnpackResult::EndedEarly: return ReadResult::EndedEarly;
        case UnpackResult::Stopped: return ReadResult::Stopped;
    }
    return ReadResult::EndedEarly;
}

}  // namespace qlm
