// The report is written out as the notification is, its items pasted in as they are made.
#include "qlm/lsp_pull_diagnostics.h"

namespace qlm {

namespace {

using nlohmann::json;

// The member at the end of the path of keys, or null.
const json* member_at(const json& object, std::initializer_list<const char*> keys) {
    // Only the pointer moves down, so the result points into the caller's object and lives no
    // longer than it. A key holding JSON null yields a pointer to that null, not nullptr.
    const json* at = &object;
    for (const char* key : keys) {
        if (!at->is_object()) return nullptr;
        const auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

// With replace, bytes that are not UTF-8 come out as U+FFFD; the default handler would throw.
std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

bool client_pulls_diagnostics(const json& params) {
    const json* diagnostic = member_at(params, {"capabilities", "textDocument", "diagnostic"});
    return diagnostic != nullptr && diagnostic->is_object();
}

bool client_takes_diagnostics_refresh(const json& params) {
    const json* refresh = member_at(params, {"capabilities", "workspace", "diagnostics", "refreshSupport"});
    // The type is checked first because get<bool> throws on anything but a boolean.
    return refresh != nullptr && refresh->is_boolean() && refresh->get<bool>();
}

json diagnostic_provider() {
    // Each inner pair starts with a string, so the library builds an object, not an array.
    return {{"identifier", "qlm"}, {"interFileDependencies", false}, {"workspaceDiagnostics", false}};
}

std::string diagnostic_report(const json& id, const std::string& result_id, std::string_view items,
                              std::string_view previous_result_id) {
    // An empty previous id gives a full report even if result_id is empty too.
    const bool unchanged = !previous_result_id.empty() && previous_result_id == result_id;
    std::string out = R"({"jsonrpc":"2.0","id":)" + dumped(id) + R"(,"result":{"kind":)";
    out += unchanged ? R"("unchanged")" : R"("full")";
    out += R"(,"resultId":)" + dumped(result_id);
    if (!unchanged) {
        // The 16 covers the 9 characters of the items key and the 2 closing braces.
        out.reserve(out.size() + items.size() + 16);
        out += R"(,"items":)";
        out += items;
    }
    out += "}}";
    return out;
}

}  // namespace qlm
