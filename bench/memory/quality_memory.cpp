// bench/quality's own maker of a word memory: the forms of CP866 texts counted by the one
// rule the builder counts by (reading/word_forms.h), written as the memory of a given
// dictionary. It stands in for the builder's own memory option in the quality benchmark, so
// that each share's memory comes from the same blocks as its dictionary.
//
//     quality_memory DICT.QLM OUT.QLW TEXT...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/dictionary_loading.h"
#include "core/word_counts.h"
#include "core/word_memory_file.h"
#include "reading/word_forms.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: quality_memory DICT.QLM OUT.QLW TEXT...\n");
        return 2;
    }
    const qlm::LoadedDictionary loaded = qlm::load_dictionary_at(argv[1]);
    if (!loaded.dictionary) {
        std::fprintf(stderr, "quality_memory: %s: %s\n", argv[1], loaded.error.c_str());
        return 2;
    }
    qlm::WordCounts counts;
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "quality_memory: %s: cannot be read\n", argv[i]);
            return 2;
        }
        qlm::count_forms(text.data(), text.size(), false, counts);
    }
    const std::string file =
        qlm::encode_word_memory(counts.sorted(), qlm::dictionary_fingerprint(*loaded.dictionary));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "quality_memory: %s: cannot be written\n", argv[2]);
        return 2;
    }
    return 0;
}
