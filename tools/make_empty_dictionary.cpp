// Writes the default dictionary EMPTY.QLM, the empty image, with the programs' own writer.
#include <cstdio>

#include "core/dictionary.h"
#include "console/dictionary_store.h"
#include "core/dictionary_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_empty_dictionary FILE\n");
        return 2;
    }
    auto dictionary = qlm::allocate_dictionary();
    if (!dictionary || !qlm::write_dictionary_image_file(argv[1], *dictionary)) {
        std::fprintf(stderr, "make_empty_dictionary: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
