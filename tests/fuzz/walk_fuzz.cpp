// Fuzzes the builder's walk on threads against the plain walk: any bytes as a text file, cut
// into jobs of a size the first byte picks and scanned on one to three threads, the counters
// made by the walk or (as the first byte also picks) handed on in runs to be made as they are
// written, must give the same standard output and the same dictionary as the plain
// line-by-line walk. The runs name their files by absolute paths in a scratch folder of
// their own, which goes when the fuzzer ends: the process never changes its folder, so a
// corpus named by a relative path is the one the fuzzer keeps adding to.
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "builder/builder_run.h"
#include "tests/fuzz/fuzz_support.h"
#include "console/terminal.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void remove_folder();

// A folder of its own in memory, removed at the fuzzer's end, a crash's included. The path
// is never destroyed, so that it is still there for the removal at exit.
const fs::path& folder() {
    static const fs::path* path = [] {
        std::string pattern = "/dev/shm/qlm-walk-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            pattern = (fs::temp_directory_path() / "qlm-walk-fuzz-XXXXXX").string();
            FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        }
        return new fs::path(pattern);
    }();
    static const bool removed_at_end = [] {
        std::atexit(remove_folder);
        __sanitizer_set_death_callback(remove_folder);
        return true;
    }();
    (void)removed_at_end;
    return *path;
}

void remove_folder() {
    std::error_code ignored;
    fs::remove_all(folder(), ignored);
}

struct Outcome {
    std::string out;
    std::string dictionary;
};

Outcome run(const qlm::WalkChoice& choice, const std::string& empty_dictionary, bool takes_made = false) {
    write(folder() / "RUN.QLM", empty_dictionary);
    qlm::MemoryTerminal terminal;
    terminal.takes_made = takes_made;
    std::vector<std::string> arguments = {"verban", (folder() / "FUZZ.TXT").string(), (folder() / "RUN").string(), "-O",
                                          "-S"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    FUZZ_CHECK(qlm::run_builder(static_cast<int>(argv.size()), argv.data(), terminal, choice) == 0);
    return {terminal.output, read(folder() / "RUN.QLM")};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const std::string empty_dictionary = [] {
        // The empty image: the signature and runs of zero bytes.
        std::string file = "KVS 3.1 DataFile (C) 1992 PTK";
        for (std::size_t left = 143'492; left > 0;) {
            std::size_t run = left < 256 ? left : 256;
            file += run == 1 ? std::string(1, '\0') : std::string{'\xFF', static_cast<char>(run - 2)};
            left -= run;
        }
        return file;
    }();
    std::size_t capacity = 508 + std::size_t{data[0]} * 3;
    std::size_t threads = 1 + data[0] % 3;
    write(folder() / "FUZZ.TXT", std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    Outcome plain = run({true, {}, qlm::kJobCapacity}, empty_dictionary);
    Outcome fast = run({false, threads, capacity}, empty_dictionary, data[0] / 3 % 2 == 1);
    FUZZ_CHECK(fast.out == plain.out);
    FUZZ_CHECK(fast.dictionary == plain.dictionary);
    return 0;
}
