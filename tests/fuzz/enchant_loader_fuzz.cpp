// Fuzzes the loader that the Enchant provider reads dictionaries with: any bytes as a file,
// bare and behind the signature. The file is taken exactly when it holds the signature and a
// whole image, its image is what the decoder makes of the same bytes in memory, and every
// refusal is one line that starts with the file's name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/dictionary.h"
#include "core/dictionary_file.h"
#include "enchant/dictionary_loading.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string scratch_path() {
    std::filesystem::path folder = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                       : std::filesystem::temp_directory_path();
    return (folder / ("qlm-loader-fuzz-" + std::to_string(getpid()) + ".QLM")).string();
}

// libFuzzer ends without running exit handlers, so the file is removed after each load.
qlm::HostDictionary load_file(std::string_view bytes) {
    static const std::string path = scratch_path();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FUZZ_CHECK(file.good());
    }
    qlm::HostDictionary loaded = qlm::load_dictionary_for_host(path);
    std::remove(path.c_str());
    if (!loaded.dictionary) {
        FUZZ_CHECK(loaded.error.starts_with(path + ": "));
        FUZZ_CHECK(loaded.error.find('\n') == std::string::npos);
    }
    return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<qlm::Dictionary> from_memory = qlm::allocate_dictionary();
    FUZZ_CHECK(from_memory != nullptr);
    std::string_view input = fuzz::as_text(data, size);
    const std::string signature(qlm::kSignature);

    std::memset(from_memory->image, 0, qlm::kDictionarySize);
    fuzz::ExactBuffer copy(input);
    qlm::PackedSource source(copy.view());
    const bool whole = qlm::unpack_image(source, *from_memory) == qlm::UnpackResult::Complete;

    qlm::HostDictionary signed_file = load_file(signature + std::string(input));
    FUZZ_CHECK((signed_file.dictionary != nullptr) == whole);
    if (whole) FUZZ_CHECK(std::memcmp(signed_file.dictionary->image, from_memory->image, qlm::kDictionarySize) == 0);
    if (!whole) FUZZ_CHECK(signed_file.error.ends_with("the dictionary image ends early"));

    // The bytes alone are a dictionary file only when they begin with the signature.
    const bool has_signature = input.starts_with(signature);
    qlm::HostDictionary bare_file = load_file(input);
    if (!has_signature) {
        FUZZ_CHECK(bare_file.dictionary == nullptr);
        FUZZ_CHECK(bare_file.error.ends_with("not a dictionary file"));
    }
    return 0;
}
