// What a client may set in the language server, read in one place from initialize's
// initializationOptions and from each workspace/didChangeConfiguration: the dictionary, the
// severity of the diagnostics, the word memory's strictness, the languages (languageIds)
// whose documents are judged, and how long a burst of changes settles before the document is
// judged. What follows from a change (loading another dictionary, judging again, publishing)
// is the server's.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qlm/lsp_publishing.h"
#include "reading/spelling_memory.h"

namespace qlm {

inline constexpr int kDefaultSeverity = 3;  // Information
// A longer wait is surely a mistake: a document never judged while one types.
inline constexpr std::chrono::milliseconds kLongestSettleDelay{10'000};

struct ClientSettings {
    std::string dictionary;  // as given (a relative path from the workspace root); empty: the server's own choice
    int severity = kDefaultSeverity;
    double strictness = kDefaultStrictness;
    std::optional<std::vector<std::string>> languages;  // the languageIds judged; none: every one
    std::chrono::milliseconds settle_delay = kDefaultSettleDelay;
};

// What a change of the settings touched, for the server to act on.
struct SettingsChange {
    bool dictionary = false;
    bool judging = false;                // severity, strictness or the languages: judge again
    std::vector<std::string> problems;  // values that could not be read, each kept as it was
};

// Takes the keys that `given` (an object) holds into settings: "dictionary" (a path),
// "severity" (error, warning, information, hint, or 1 to 4), "strictness" ("off" or a
// number, as qlm --strictness reads it), "languages" (the languageIds judged) and
// "diagnosticDelay" (milliseconds, 0 for at once). A key absent leaves its setting as it is;
// a value that cannot be read too, and is told in problems; null puts the default back
// (every language judged, the server's own dictionary).
SettingsChange apply_settings(const nlohmann::json& given, ClientSettings& settings);

// The settings of a didChangeConfiguration: params.settings.qlm when that is an object (the
// form of clients that hold several servers' settings), else params.settings; none when
// there are none.
const nlohmann::json* our_settings(const nlohmann::json& params);

// Whether documents of the languageId are judged.
bool judges_language(const ClientSettings& settings, std::string_view language_id);

}  // namespace qlm
