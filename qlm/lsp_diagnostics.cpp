// The notification in one string, grown once to about its size.
#include "qlm/lsp_diagnostics.h"

#include <charconv>
#include <cstdint>

namespace qlm {

namespace {

using nlohmann::json;

// About what one diagnostic takes, its word aside.
constexpr std::size_t kDiagnosticSize = 160;

std::string message_for(std::string_view word) { return "unknown word \"" + std::string(word) + "\""; }

void append_json_string(std::string& out, std::string_view text) {
    out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

void append_number(std::string& out, std::uint64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void append_position(std::string& out, std::size_t line, std::uint64_t character) {
    out += R"({"line":)";
    append_number(out, line);
    out += R"(,"character":)";
    append_number(out, character);
    out += '}';
}

void append_diagnostic(std::string& out, std::size_t line, const UnknownWord& word, std::string_view word_text,
                       int severity) {
    out += R"({"range":{"start":)";
    append_position(out, line, word.first_unit);
    out += R"(,"end":)";
    append_position(out, line, word.end_unit);
    out += R"(},"severity":)";
    append_number(out, static_cast<std::uint64_t>(severity));
    out += R"(,"source":"qlm","message":)";
    append_json_string(out, message_for(word_text));
    out += '}';
}

}  // namespace

constexpr std::string_view kPublishStart =
    R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":)";

std::string diagnostics_items(const TextDocument& document, const DocumentSpelling& spelling, int severity) {
    std::size_t count = 0;
    for (std::size_t line = 0; line < spelling.line_count(); ++line) count += spelling.unknown_words(line).size();
    std::string out;
    out.reserve(2 + count * kDiagnosticSize);
    out += '[';
    bool first = true;
    for (std::size_t line = 0; line < spelling.line_count(); ++line) {
        const std::string_view text = document.line_with_end(line);
        for (const UnknownWord& word : spelling.unknown_words(line)) {
            if (!first) out += ',';
            first = false;
            append_diagnostic(out, line, word, text.substr(word.begin, word.end - word.begin), severity);
        }
    }
    out += ']';
    return out;
}

std::string diagnostics_message(const std::string& uri, std::int64_t version, std::string_view items) {
    std::string out;
    out.reserve(128 + uri.size() + items.size());
    out += kPublishStart;
    append_json_string(out, uri);
    out += R"(,"version":)";
    out += std::to_string(version);
    out += R"(,"diagnostics":)";
    out += items;
    out += "}}";
    return out;
}

std::string_view published_document(std::string_view body) {
    if (!body.starts_with(kPublishStart)) return {};
    body.remove_prefix(kPublishStart.size());
    for (std::size_t i = 1; i < body.size(); ++i) {
        if (body[i] == '\\') ++i;
        else if (body[i] == '"') return body.substr(0, i + 1);
    }
    return {};
}

json range_json(std::size_t line, const UnknownWord& word) {
    return {{"start", {{"line", line}, {"character", word.first_unit}}},
            {"end", {{"line", line}, {"character", word.end_unit}}}};
}

json diagnostic_json(std::size_t line, const UnknownWord& word, std::string_view word_text, int severity) {
    return {{"range", range_json(line, word)}, {"severity", severity}, {"source", "qlm"}, {"message", message_for(word_text)}};
}

}  // namespace qlm
