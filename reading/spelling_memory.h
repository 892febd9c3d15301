// What a word memory brings to spelling, and how strictly it is heard: the one setting that
// qlm's option, the server's initialization options and the provider's settings file all
// give. What the memory holds is core/word_memory_file.h's; how it changes an answer is
// spelling.cpp's and memory_judging.h's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/word_memory_file.h"
#include "reading/form_index.h"

namespace qlm {

// 0 is off: the memory orders suggestions and makes words correct, but reports nothing that
// the dictionary knows. Higher reports more of the rare words beside frequent neighbours:
// each step lowers by kMarginStep nats the margin by which a neighbour's slip must be the
// likelier story (memory_judging.h).
inline constexpr double kStrictnessOff = 0;
inline constexpr double kMostStrictness = 10;
inline constexpr double kDefaultStrictness = 5;

// "off", or a number from 0 to kMostStrictness; nothing for anything else.
std::optional<double> parse_strictness(std::string_view text);
// The setting as parse_strictness reads it back.
std::string strictness_text(double strictness);

struct SpellingMemory {
    const WordMemory* words = nullptr;  // none: every answer is the dictionary's alone
    double strictness = kDefaultStrictness;
    // The memory's forms as a tree, when the holder built one (form_index.h): the searches
    // near a word take a tenth of a millisecond through it, many through the file alone.
    const FormIndex* index = nullptr;
};

}  // namespace qlm
