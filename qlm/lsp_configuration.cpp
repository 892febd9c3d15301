// Each setting read by a function of its own, so that initializationOptions and
// didChangeConfiguration cannot read one differently.
#include "qlm/lsp_configuration.h"

#include <algorithm>

namespace qlm {

namespace {

using nlohmann::json;

// The result points into object and lives only as long as it does. A key that is present with the
// value null still gives a pointer, to a JSON null, so callers can tell "put the default back"
// from "not given".
const json* value_of(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The protocol's number or a name.
std::optional<int> severity_of(const json& value) {
    // Only whole numbers count: 2 is read, while 2.0 is a floating-point value in the JSON library
    // and falls through to be refused.
    if (value.is_number_integer()) {
        const std::int64_t n = value.get<std::int64_t>();
        if (n >= 1 && n <= 4) return static_cast<int>(n);
        return std::nullopt;
    }
    if (!value.is_string()) return std::nullopt;
    constexpr std::string_view kNames[] = {"error", "warning", "information", "hint"};
    // The place in kNames plus one is the protocol's number: "warning" at index 1 gives 2. The
    // match is exact, so "Warning" is refused.
    for (int i = 0; i < 4; ++i)
        if (value.get_ref<const std::string&>() == kNames[i]) return i + 1;
    return std::nullopt;
}

// As qlm --strictness reads it, a number given as JSON's read as its text.
std::optional<double> strictness_of(const json& value) {
    if (value.is_string()) return parse_strictness(value.get_ref<const std::string&>());
    if (value.is_number()) return parse_strictness(value.dump());
    return std::nullopt;
}

// The outer optional says whether the value could be read, the inner one is the setting itself,
// where none means every language. An empty array is therefore a list that judges no language, not
// a failure.
std::optional<std::optional<std::vector<std::string>>> languages_of(const json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> ids;
    for (const json& id : value) {
        // One element that is not a string refuses the whole array, so a list is never taken in
        // part.
        if (!id.is_string()) return std::nullopt;
        ids.push_back(id.get<std::string>());
    }
    return ids;
}

std::optional<std::chrono::milliseconds> delay_of(const json& value) {
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0) return std::nullopt;
    // A delay over the limit is cut to it without a problem being told: 60000 becomes 10000.
    return std::min(std::chrono::milliseconds(value.get<std::int64_t>()), kLongestSettleDelay);
}

// Reads key with read into setting (null: the setting's default); whether the setting now
// differs.
template <typename Value, typename Read>
bool take(const json& given, const char* key, Read read, const Value& default_value, Value& setting,
          SettingsChange& change) {
    const json* value = value_of(given, key);
    if (value == nullptr) return false;
    // For languages, Value is itself an optional, so a null yields a filled read_value that holds
    // none, which the check below does not mistake for a failed read.
    const std::optional<Value> read_value = value->is_null() ? std::optional<Value>(default_value) : read(*value);
    if (!read_value) {
        // The replace handler keeps dump from throwing on a string with invalid UTF-8.
        change.problems.push_back(std::string("\"") + key + "\": " + value->dump(-1, ' ', false, json::error_handler_t::replace) +
                                  " is not a value it takes");
        return false;
    }
    // Settings sent again with the same values report no change, so they give the server nothing
    // to act on.
    if (*read_value == setting) return false;
    setting = *read_value;
    return true;
}

}  // namespace

SettingsChange apply_settings(const json& given, ClientSettings& settings) {
    SettingsChange change;
    if (!given.is_object()) {
        if (!given.is_null()) change.problems.push_back("the settings are not an object");
        return change;
    }
    const auto path_of = [](const json& value) {
        return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
    };
    const ClientSettings defaults;
    change.dictionary = take(given, "dictionary", path_of, defaults.dictionary, settings.dictionary, change);
    // |= evaluates its right side even when judging is already true; a short-circuiting || would
    // leave the later keys unread.
    change.judging |= take(given, "severity", severity_of, defaults.severity, settings.severity, change);
    change.judging |= take(given, "strictness", strictness_of, defaults.strictness, settings.strictness, change);
    change.judging |= take(given, "languages", languages_of, defaults.languages, settings.languages, change);
    // The result is dropped because a new delay changes no judgement already made.
    take(given, "diagnosticDelay", delay_of, defaults.settle_delay, settings.settle_delay, change);
    return change;
}

const json* our_settings(const json& params) {
    const json* settings = value_of(params, "settings");
    if (settings == nullptr || settings->is_null()) return nullptr;
    // Given {"settings":{"qlm":{"severity":2}}}, this returns the inner object; where "qlm" is
    // absent or not an object, the whole of settings is returned.
    if (const json* ours = value_of(*settings, "qlm"); ours != nullptr && ours->is_object()) return ours;
    return settings;
}

bool judges_language(const ClientSettings& settings, std::string_view language_id) {
    return !settings.languages || std::find(settings.languages->begin(), settings.languages->end(), language_id) !=
                                      settings.languages->end();
}

}  // namespace qlm
