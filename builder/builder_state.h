// The state of one builder run, in one place: the options, the names, the file in hand, the
// line buffers and the dictionary with its record flags.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/dictionary.h"
#include "core/dictionary_file.h"
#include "console/file_state.h"
#include "console/files.h"
#include "core/text_encoding.h"
#include "reading/pieces.h"
#include "builder/run_memory.h"

namespace qlm {

inline constexpr std::size_t kNameLimit = 44;           // a dictionary name with its extension
inline constexpr std::size_t kPathLimit = 70;           // the pattern and the dictionary argument

// RecordState brings `dictionary`, `exclude_mode` and `dictionary_changed`.
struct BuilderRun : RecordState {
    bool statistics_on = true;
    bool overwrite_input = false;
    // -U, -W or -K: the texts are read as if converted to CP866 first.
    TextEncoding text_encoding = TextEncoding::Cp866;
    // -M: a word memory beside the output dictionary, started where the input has none.
    bool start_memory = false;
    // The run's word memory; none, and nothing counted, where the dictionary has none.
    std::unique_ptr<RunMemory> memory;
    std::string dictionary_name = "EMPTY";
    bool dictionary_given = false;
    std::string text_path;
    std::string file_pattern;
    DirectorySearch search;  // its found_name() is the file the walk found last
    std::FILE* text_file = nullptr;
    std::uint64_t text_file_size = 0;
    bool looks_russian = false;
    char* current_line = nullptr;
    char* previous_line = nullptr;
    long long line_number = 0;  // counts on past 32,767
    IoBuffer io_buffer;

    std::unique_ptr<char[]> line_buffers;
    std::unique_ptr<Dictionary> dictionary_block;
    // The dictionary file as read, for a save over it after another program changed it: its
    // state, and a copy of its image, against which the run's additions are told.
    ReadFile dictionary_read;
    std::unique_ptr<Dictionary> dictionary_as_read;

    const std::string& found_name() const { return search.found_name(); }
};

}  // namespace qlm
