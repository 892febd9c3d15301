// Every action carries the diagnostic it fixes, as the notification gives it, so that an
// editor shows the fix beside the underline.
#include "qlm/lsp_code_actions.h"

#include "qlm/lsp_diagnostics.h"
#include "qlm/lsp_server.h"

namespace qlm {

namespace {

using nlohmann::json;

constexpr std::string_view kQuickFix = "quickfix";

// Whether the kind asked for holds quick fixes: it is "quickfix" or the empty kind, the root
// of the dotted hierarchy. A kind below quickfix ("quickfix.x") holds only actions of its own.
bool holds_quick_fixes(std::string_view asked) { return asked.empty() || asked == kQuickFix; }

}  // namespace

bool admits_quick_fixes(const json& params) {
    const auto context = params.find("context");
    if (context == params.end() || !context->is_object()) return true;
    const auto only = context->find("only");
    if (only == context->end() || only->is_null()) return true;
    if (!only->is_array()) return true;
    for (const json& kind : *only)
        if (kind.is_string() && holds_quick_fixes(kind.get_ref<const std::string&>())) return true;
    return false;
}

bool is_preferred_fix(std::size_t index, const std::vector<std::string>& replacements, bool first_held) {
    return index == 0 && (replacements.size() == 1 || first_held);
}

void add_word_actions(json& actions, const std::string& uri, std::size_t line, const UnknownWord& word,
                      std::string_view word_text, const std::vector<std::string>& replacements, int severity,
                      bool first_held) {
    const json diagnostics = json::array({diagnostic_json(line, word, word_text, severity)});
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        json edit = {{"changes", {{uri, json::array({{{"range", range_json(line, word)}, {"newText", replacements[i]}}})}}}};
        json action = {{"title", "Replace with \"" + replacements[i] + "\""},
                       {"kind", kQuickFix},
                       {"diagnostics", diagnostics},
                       {"edit", std::move(edit)}};
        if (is_preferred_fix(i, replacements, first_held)) action["isPreferred"] = true;
        actions.push_back(std::move(action));
    }
    const std::string title = "Add \"" + std::string(word_text) + "\" to the dictionary";
    actions.push_back({{"title", title},
                       {"kind", kQuickFix},
                       {"diagnostics", diagnostics},
                       {"command", {{"title", title}, {"command", kAddWordCommand}, {"arguments", {word_text}}}}});
}

}  // namespace qlm
