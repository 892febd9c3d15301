// What the language server tells a client of the unknown words of a document: the
// publishDiagnostics message for all of them, and one diagnostic and its range as the
// values a code action carries. Which words are unknown is lsp_spelling.h's; sending is the
// server's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qlm/lsp_documents.h"
#include "qlm/lsp_spelling.h"

namespace qlm {

// The whole textDocument/publishDiagnostics notification, one diagnostic per unknown word in
// text order, with the document's version. Written out directly rather than built as a JSON
// value: a megabyte's diagnostics are thousands of objects, and this is what every
// keystroke waits for.
std::string diagnostics_message(const std::string& uri, const TextDocument& document, const DocumentSpelling& spelling,
                                int severity);

// The range of an unknown word on a line.
nlohmann::json range_json(std::size_t line, const UnknownWord& word);

// The diagnostic of an unknown word (word_text as the document writes it), the same as the
// notification gives.
nlohmann::json diagnostic_json(std::size_t line, const UnknownWord& word, std::string_view word_text, int severity);

}  // namespace qlm
