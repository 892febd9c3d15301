// Reading the builder's arguments. Only the second character of an option counts, so
// -Exclude is -E; '/' introduces nothing.
#include "builder/command_line.h"

#include "core/letters.h"

namespace qlm {

namespace {

// One encoding at the most: the same option twice is that one, two different ones an error.
bool set_encoding(TextEncoding encoding, BuilderRun& run) {
    if (run.text_encoding != TextEncoding::Cp866 && run.text_encoding != encoding) return false;
    run.text_encoding = encoding;
    return true;
}

bool apply_option(const char* argument, BuilderRun& run) {
    switch (upper_latin(argument[1])) {
        case 'E': run.exclude_mode = true; return true;
        case 'O': run.overwrite_input = true; return true;
        case 'S': run.statistics_on = false; return true;
        case 'U': return set_encoding(TextEncoding::Utf8, run);
        case 'W': return set_encoding(TextEncoding::Windows1251, run);
        case 'K': return set_encoding(TextEncoding::Koi8r, run);
        case 'M': run.start_memory = true; return true;
        default: return false;
    }
}

}  // namespace

bool read_builder_arguments(int argc, char** argv, BuilderRun& run) {
    bool valid = true;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        bool is_option = argument[0] == '-';
        if (is_option && !apply_option(argument, run)) valid = false;
        if (i == 1) {
            run.file_pattern = argument;
            if (run.file_pattern.size() > kPathLimit) valid = false;
        } else if (!is_option && !run.dictionary_given) {
            run.dictionary_given = true;
            run.dictionary_name = argument;
            if (run.dictionary_name.size() > kPathLimit) valid = false;
        }
    }
    return valid;
}

}  // namespace qlm
