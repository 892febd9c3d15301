// The provider's settings: Enchant gives a provider no channel of its own for them, so they
// are read from a file "settings" in the "quillmark" folder of Enchant's folders, beside the
// dictionaries, the user's file winning over the system's. One setting today, strictness:
//
//     # how strictly the word memory reports rare words beside frequent ones
//     strictness = 3
//
// A line is NAME = VALUE, blanks around either dropped; an empty line or one opening with
// '#' says nothing, and a name this provider does not know is passed over. What the value
// means is reading/spelling_memory.h's (parse_strictness). A file that cannot be read, or
// holds a line that is no NAME = VALUE or a strictness that does not parse, is ignored
// whole, as if it were not there: a plug-in says nothing, so a bad file must change nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

inline constexpr std::string_view kSettingsFileName = "settings";

// The strictness a settings file's text gives; none when the text is bad or names none.
// bad is set when the text is bad (so that the caller ignores the file whole).
std::optional<double> strictness_in_settings(std::string_view text, bool& bad);

// The strictness for the provider: that of the last folder (the folders go from the
// system's to the user's) whose quillmark/settings names one and is not bad; the default
// (kDefaultStrictness) when none does. Never writes, never ends the program; throws nothing.
double provider_strictness(const std::vector<std::string>& folders) noexcept;

}  // namespace qlm
