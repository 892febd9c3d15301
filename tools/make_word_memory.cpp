// Writes the word memory of a text beside a dictionary, for the benchmarks that measure the
// provider and the server with a memory (bench/spelling, bench/lsp): every form of the text
// (CP866) counted by reading/word_forms.h's one rule, the file written by core/'s encoder
// with the dictionary's fingerprint. A plain one-thread count; building a memory as a user
// does is verban's.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/dictionary_loading.h"
#include "core/word_counts.h"
#include "core/word_memory_file.h"
#include "core/word_memory_loading.h"
#include "reading/word_forms.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_word_memory TEXT DICTIONARY\n");
        return 2;
    }
    const qlm::LoadedDictionary dictionary = qlm::load_dictionary_at(argv[2]);
    if (!dictionary.dictionary) {
        std::fprintf(stderr, "make_word_memory: %s: %s\n", argv[2], dictionary.error.c_str());
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "make_word_memory: cannot read %s\n", argv[1]);
        return 1;
    }
    qlm::WordCounts counts;
    qlm::count_forms(text.data(), text.size(), false, counts);
    const std::string memory = qlm::memory_path_beside(argv[2]);
    const std::string bytes = qlm::encode_word_memory(counts.sorted(), qlm::dictionary_fingerprint(*dictionary.dictionary));
    std::ofstream out(memory, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "make_word_memory: cannot write %s\n", memory.c_str());
        return 1;
    }
    std::printf("%s: %zu forms, %zu bytes\n", memory.c_str(), counts.size(), bytes.size());
    return 0;
}
