// Making a dictionary the one that Enchant's quillmark provider answers a language with: the
// user's Enchant folder, and the ordering file that puts the provider first for the tag.
// Where the provider looks for TAG.QLM is core/tagged_dictionaries.h's; copying the file and
// the command line are enchant_command.cpp's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

// The user's Enchant configuration folder as Enchant 2 finds it: ENCHANT_CONFIG_DIR, else
// XDG_CONFIG_HOME's "enchant", else HOME's ".config/enchant" (glib takes a relative
// XDG_CONFIG_HOME for none). None when not even HOME is set. environment(name) gives a
// variable's value, or null.
std::optional<std::string> user_enchant_folder(const std::function<const char*(const char*)>& environment);

// An enchant.ordering (lines TAG:PROVIDER,PROVIDER...) with the line of tag, whatever it
// said, replaced by "TAG:quillmark" at its end, and every other line kept as it was. Each
// line of the result ends with a line feed.
std::string ordering_with_quillmark(std::string_view ordering, std::string_view tag);

}  // namespace qlm
