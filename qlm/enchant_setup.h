// Enchant's configuration as Enchant 2 on Debian reads it: the folders it looks in, the user's
// among them, and the lines of enchant.ordering that say which providers it asks first for a
// language. Where the provider looks for TAG.QLM under those folders is
// core/tagged_dictionaries.h's; copying the file and the command line are enchant_command.cpp's,
// the status report enchant_status.h's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

// environment(name) gives a variable's value, or null when it is not set.
using Environment = std::function<const char*(const char*)>;

// The process's own environment, for an Environment.
const char* process_variable(const char* name);

// The user's Enchant configuration folder as Enchant 2 finds it: ENCHANT_CONFIG_DIR, else
// XDG_CONFIG_HOME's "enchant", else HOME's ".config/enchant" (glib takes a relative
// XDG_CONFIG_HOME for none). None when not even HOME is set.
std::optional<std::string> user_enchant_folder(const Environment& environment);

// Every folder Enchant 2 reads its configuration from, in the order it reads them:
// /usr/share/enchant-2, /etc/enchant, then the user's folder when there is one. A later
// folder's dictionary and ordering lines win over an earlier one's.
std::vector<std::string> enchant_folders(const Environment& environment);

// An enchant.ordering (lines TAG:PROVIDER,PROVIDER...) with the line of tag, whatever it
// said, replaced by "TAG:quillmark" at its end, and every other line kept as it was. Each
// line of the result ends with a line feed.
std::string ordering_with_quillmark(std::string_view ordering, std::string_view tag);

// The providers that one enchant.ordering names for tag, in its order: those of the last line
// of tag, blanks around each name dropped (",," names none). None when no line is tag's; a
// line with nothing after its colon counts as none, as Enchant passes it over.
std::optional<std::vector<std::string>> ordering_providers(std::string_view ordering, std::string_view tag);

}  // namespace qlm
