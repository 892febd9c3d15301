// Diagnostics that the client asks for (textDocument/diagnostic, LSP 3.17) instead of
// being sent them: whether a client's capabilities declare it and the refresh that tells it
// to ask again, the capability the server then declares, and the report it answers with,
// "unchanged" when the client already holds the same items. Which items, and when to refresh,
// are the server's.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qlm {

// capabilities.textDocument.diagnostic is there: the client pulls, and nothing is pushed.
bool client_pulls_diagnostics(const nlohmann::json& initialize_params);
// capabilities.workspace.diagnostics.refreshSupport is true.
bool client_takes_diagnostics_refresh(const nlohmann::json& initialize_params);

// The server's diagnosticProvider.
nlohmann::json diagnostic_provider();

// The whole response to a textDocument/diagnostic request with that id: the items (a JSON
// array as diagnostics_items writes it) under result_id, or "unchanged" when previous_result_id
// (empty: none) is result_id.
std::string diagnostic_report(const nlohmann::json& id, const std::string& result_id, std::string_view items,
                              std::string_view previous_result_id);

}  // namespace qlm
