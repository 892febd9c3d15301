// Reading and writing dictionary files: the packed-image codec, the load with its progress
// line and Escape, and the safe save. The format is described beside the declarations.
#include "dictionary_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "console.h"
#include "files.h"
#include "texts.h"

namespace qlm {

void add_default_extension(std::string& name, std::string_view extension) {
    std::size_t component = directory_part(name).size();
    std::size_t dot = name.rfind('.');
    bool has_own_dot = dot != std::string::npos && dot >= component;
    if (!has_own_dot || (dot > component && name[dot - 1] == '.')) {
        name += '.';
    } else {
        name.resize(dot + 1);
    }
    name += extension;
}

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
    return std::memcmp(head, texts::kSignature.data(), kSignatureSize) == 0;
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

namespace {

// The progress figure behind the head and the Escape poll after each literal byte.
class LoadProgress : public UnpackObserver {
public:
    void before_token(std::size_t stored) override {
        if (steps_ < 9 && stored > threshold_) {
            ++steps_;
            threshold_ += kProgressStep;
            char step[] = {'\b', '\b', '\b', static_cast<char>('0' + steps_), '0', '%'};
            write_text(std::string_view(step, sizeof step));
        }
    }
    bool after_literal() override { return escape_pressed(); }

private:
    std::size_t threshold_ = kProgressStep;
    int steps_ = 0;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

Dictionary& load_dictionary_file(std::string_view path, std::string_view error_name,
                                 const std::function<void()>& write_head, IoBuffer& io_buffer,
                                 const std::function<Dictionary&()>& allocate) {
    std::unique_ptr<std::FILE, FileCloser> file(open_for_reading(path));
    if (!file) fail_with_name(texts::kDictionaryFileError, error_name);
    Dictionary* dictionary = nullptr;
    LoadProgress progress;
    ReadResult result = read_dictionary_file(
        file.get(), io_buffer, [&]() -> Dictionary& { return *(dictionary = &allocate()); }, &progress,
        [&] {
            write_head();
            console().start_polling();
        });
    switch (result) {
        case ReadResult::NoSignature:
            fail_with_name(texts::kDictionaryFileError, error_name);
        case ReadResult::Stopped:
            clear_line();
            end_program(0);
        case ReadResult::EndedEarly:
            clear_line();
            fail_with_name(texts::kDictionaryFileError, error_name);
        case ReadResult::Complete:
            break;
    }
    write_text(texts::kLoadDone);
    file.reset();
    clear_line();
    return *dictionary;
}

SaveResult save_dictionary_file(std::string_view target, const Dictionary& dictionary,
                                std::string_view progress_text, std::string_view progress_name) {
    SafeFileWriter writer;
    if (!writer.create(target)) return SaveResult::CannotCreate;
    hide_cursor();
    writer.write(texts::kSignature.data(), texts::kSignature.size());
    clear_line();
    write_text(progress_text);
    write_name(progress_name);
    console().flush();
    std::string packed = pack_image(dictionary);
    writer.write(packed.data(), packed.size());
    bool saved = writer.commit();
    clear_line();
    return saved ? SaveResult::Saved : SaveResult::WriteFailed;
}

bool write_dictionary_image_file(std::string_view target, const Dictionary& dictionary) {
    SafeFileWriter writer;
    if (!writer.create(target)) return false;
    std::string packed = pack_image(dictionary);
    writer.write(texts::kSignature.data(), texts::kSignature.size());
    writer.write(packed.data(), packed.size());
    return writer.commit();
}

}  // namespace qlm
