// What the language server tells a client of the unknown words of a document: the array of
// their diagnostics, the publishDiagnostics message that carries it (and how to know such a
// message again, for the output's queue), and one diagnostic and its range as the values a
// code action carries. Which words are unknown is lsp_spelling.h's; sending is the
// server's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qlm/lsp_documents.h"
#include "qlm/lsp_spelling.h"

namespace qlm {

// The JSON array of the diagnostics, one per unknown word in text order. Written out
// directly rather than built as a JSON value: a megabyte's diagnostics are thousands of
// objects, and this is what every keystroke waits for.
std::string diagnostics_items(const TextDocument& document, const DocumentSpelling& spelling, int severity);

// The whole textDocument/publishDiagnostics notification of those items, with the version.
std::string diagnostics_message(const std::string& uri, std::int64_t version, std::string_view items);

// The uri of a body that diagnostics_message wrote, as the JSON text writes it; empty for any
// other body.
std::string_view published_document(std::string_view body);

// The range of an unknown word on a line.
nlohmann::json range_json(std::size_t line, const UnknownWord& word);

// The diagnostic of an unknown word (word_text as the document writes it), the same as the
// notification gives.
nlohmann::json diagnostic_json(std::size_t line, const UnknownWord& word, std::string_view word_text, int severity);

}  // namespace qlm
