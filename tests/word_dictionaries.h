// A dictionary of a few words, made as verban records each word alone on its line, for the
// tests that need a dictionary knowing exactly those words.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/image_bits.h"
#include "qlm/dictionary_io.h"
#include "reading/combinations.h"
#include "tests/program_runner.h"

namespace qlm::testing {

// The dictionary that the words (UTF-8), each alone on a line, give, as verban records them.
inline std::unique_ptr<Dictionary> dictionary_of(const std::vector<std::string>& words) {
    std::unique_ptr<Dictionary> dictionary = allocate_dictionary();
    for (const std::string& word : words) {
        const std::string line = cp(word);
        for_each_combination(line.data(), line.size(), false, [&](std::size_t, EntryBit bit) { add_entry(*dictionary, bit); });
    }
    return dictionary;
}

// That dictionary, saved at path.
inline void write_dictionary(const std::filesystem::path& path, const std::vector<std::string>& words) {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_EQ(save_dictionary_at(path.string(), *dictionary_of(words)), "");
}

}  // namespace qlm::testing
