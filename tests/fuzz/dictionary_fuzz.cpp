// Fuzzes the dictionary reader with any bytes as a packed image: read from memory and through
// a file with io_buffer the same way, never past the data, and every image it accepts written
// back to a real dictionary file that loads back to the same image.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/dictionary.h"
#include "console/dictionary_store.h"
#include "core/dictionary_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "console/texts.h"

namespace {

using qlm::Dictionary;
using qlm::kDictionarySize;
using qlm::UnpackResult;

// Watches the decoder from outside: the progress count only grows and stays inside the
// image, and each literal is seen.
class Watcher : public qlm::UnpackObserver {
public:
    void before_token(std::size_t stored) override {
        FUZZ_CHECK(stored >= last_stored);
        FUZZ_CHECK(stored < kDictionarySize);
        last_stored = stored;
        ++tokens;
    }
    bool after_literal() override {
        ++literals;
        return false;
    }
    std::size_t last_stored = 0;
    std::size_t tokens = 0;
    std::size_t literals = 0;
};

Dictionary& fresh(std::unique_ptr<Dictionary>& dictionary) {
    if (!dictionary) dictionary = qlm::allocate_dictionary();
    FUZZ_CHECK(dictionary != nullptr);
    std::memset(dictionary->image, 0, kDictionarySize);
    return *dictionary;
}

bool same_image(const Dictionary& a, const Dictionary& b) {
    return std::memcmp(a.image, b.image, kDictionarySize) == 0;
}

UnpackResult unpack_bytes(std::string_view bytes, Dictionary& dictionary, Watcher* watcher = nullptr) {
    fuzz::ExactBuffer copy(bytes);
    qlm::PackedSource source(copy.view());
    return qlm::unpack_image(source, dictionary, watcher);
}

UnpackResult unpack_file(std::string_view file_bytes, Dictionary& dictionary) {
    static qlm::IoBuffer io_buffer = qlm::allocate_io_buffer();
    fuzz::MemoryFile file(file_bytes);
    FUZZ_CHECK(qlm::read_signature(file.get()));
    qlm::PackedSource source(file.get(), io_buffer);
    return qlm::unpack_image(source, dictionary);
}

// The writer's rules written out once more, byte by byte, to hold the real one against.
std::string reference_pack(const Dictionary& dictionary) {
    std::string packed;
    std::size_t i = 0;
    while (i < kDictionarySize) {
        std::uint8_t byte = dictionary.image[i];
        if (byte == 0 && i + 1 < kDictionarySize && dictionary.image[i + 1] == 0) {
            std::size_t run = 0;
            while (run < 256 && i + run < kDictionarySize && dictionary.image[i + run] == 0) ++run;
            packed.push_back('\xFF');
            packed.push_back(static_cast<char>(run - 2));
            i += run;
        } else {
            if (byte == 0xFF) packed.push_back('\xFF');
            packed.push_back(static_cast<char>(byte));
            ++i;
        }
    }
    return packed;
}

std::size_t literal_tokens(std::string_view packed) {
    std::size_t literals = 0;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        if (static_cast<unsigned char>(packed[i]) == 0xFF)
            ++i;
        else
            ++literals;
    }
    return literals;
}

// What a complete load shows behind its head: the nine steps, "100%", and the line cleared.
std::string expected_progress() {
    std::string progress;
    for (char step = '1'; step <= '9'; ++step) progress += std::string("\b\b\b") + step + "0%";
    progress += qlm::texts::kLoadDone.view();
    progress += '\r';
    return progress;
}

std::string scratch_path() {
    std::filesystem::path folder = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                       : std::filesystem::temp_directory_path();
    return (folder / ("qlm-fuzz-" + std::to_string(getpid()) + ".QLM")).string();
}

// libFuzzer ends without running exit handlers, so the file is removed after each use.
const std::string& scratch_file() {
    static const std::string path = scratch_path();
    return path;
}

std::string file_contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An accepted image goes all the way round: packed, written, loaded.
void round_trip(const Dictionary& image, std::size_t input_size) {
    static std::unique_ptr<Dictionary> again, loaded;

    std::string packed = qlm::pack_image(image);
    FUZZ_CHECK(packed == reference_pack(image));
    // Every token the reader takes covers as much as the writer's would, or less.
    FUZZ_CHECK(packed.size() <= input_size);
    FUZZ_CHECK(unpack_bytes(packed, fresh(again)) == UnpackResult::Complete);
    FUZZ_CHECK(same_image(image, *again));

    const std::string& path = scratch_file();
    FUZZ_CHECK(qlm::write_dictionary_image_file(path, image));
    FUZZ_CHECK(file_contents(path) == std::string(qlm::kSignature) + packed);

    qlm::MemoryTerminal& terminal = fuzz::quiet_console();
    static qlm::IoBuffer io_buffer = qlm::allocate_io_buffer();
    Dictionary& target = fresh(loaded);
    Dictionary& result = qlm::load_dictionary_file(
        path, path, [] {}, io_buffer, [&]() -> Dictionary& { return target; });
    std::remove(path.c_str());
    FUZZ_CHECK(&result == &target);
    FUZZ_CHECK(same_image(image, target));
    // One keyboard poll per literal byte, none after an escaped token.
    FUZZ_CHECK(terminal.polls == static_cast<int>(literal_tokens(packed)));
    FUZZ_CHECK(terminal.output == expected_progress());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<Dictionary> from_memory, from_file, shifted_memory, shifted_file;
    fuzz::quiet_console();
    std::string_view input = fuzz::as_text(data, size);
    const std::string signature(qlm::kSignature);

    Watcher watcher;
    UnpackResult result = unpack_bytes(input, fresh(from_memory), &watcher);
    FUZZ_CHECK(result != UnpackResult::Stopped);
    FUZZ_CHECK(watcher.literals <= size);
    // Each token takes a byte at least; the last look may find the data ended.
    FUZZ_CHECK(watcher.tokens <= size + 1);

    // The same bytes behind the signature in a file, read through io_buffer.
    FUZZ_CHECK(unpack_file(signature + std::string(input), fresh(from_file)) == result);
    FUZZ_CHECK(same_image(*from_memory, *from_file));

    // And again with the input pushed to where io_buffer is refilled, so that the tokens
    // met there straddle two reads of the file. The filler costs 32,000 tokens, so only
    // one input in eight (chosen by its first byte) takes this way.
    if (size > 0 && (data[0] >> 2) % 8 == 0) {
        std::size_t filler = qlm::kIoBufferSize - 1 - data[0] % 4;
        std::string shifted = std::string(filler, '\x01') + std::string(input);
        UnpackResult shifted_result = unpack_bytes(shifted, fresh(shifted_memory));
        FUZZ_CHECK(unpack_file(signature + shifted, fresh(shifted_file)) == shifted_result);
        FUZZ_CHECK(same_image(*shifted_memory, *shifted_file));
    }

    // Bytes without the signature are no dictionary file, and the check reads only its 29.
    {
        fuzz::MemoryFile file(input);
        bool has_signature = size >= qlm::kSignatureSize &&
                             std::memcmp(data, signature.data(), qlm::kSignatureSize) == 0;
        FUZZ_CHECK(qlm::read_signature(file.get()) == has_signature);
    }

    if (result == UnpackResult::Complete) round_trip(*from_memory, size);
    return 0;
}
