// A language server client of the tests' own: starts qlm lsp from the build, frames and sends
// JSON-RPC messages, and reads back what the server sends, frame by frame, every wait bounded
// by the run's timeout. Also what a client works out for itself: code units of a UTF-8 line
// in UTF-16 or UTF-8, counted here by hand rather than by the server's code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/dictionary.h"
#include "core/image_bits.h"
#include "qlm/dictionary_io.h"
#include "reading/combinations.h"
#include "tests/program_runner.h"
#include "tests/word_dictionaries.h"

namespace qlm::testing {

using nlohmann::json;

inline std::string frame(std::string_view body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

class LspClient {
public:
    explicit LspClient(const std::vector<std::string>& args = {}, RunOptions options = {})
        : server_(program_path("qlm"), with_lsp(args), with_input_held(std::move(options))) {}

    void send_raw(std::string_view bytes) { server_.send(bytes); }
    // Bytes written while the client reads nothing; whether the server took them all in time.
    bool send_raw_without_reading(std::string_view bytes) { return server_.send_without_reading(bytes); }
    void notify(const std::string& method, const json& params) {
        send_raw(frame(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump()));
    }
    int request(const std::string& method, const json& params) {
        const int id = next_id_++;
        send_raw(frame(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump()));
        return id;
    }

    // The next message the server sends; none when its output ended or the time ran out.
    std::optional<json> next_message() {
        for (;;) {
            const std::string& out = server_.out();
            const std::size_t header_end = out.find("\r\n\r\n", taken_);
            if (header_end != std::string::npos) {
                const std::string header = out.substr(taken_, header_end - taken_);
                const std::size_t colon = header.find(':');
                const std::size_t length = std::stoul(header.substr(colon + 1));
                const std::size_t body_start = header_end + 4;
                if (out.size() >= body_start + length) {
                    taken_ = body_start + length;
                    json message = json::parse(out.substr(body_start, length));
                    received_.push_back(message);
                    return message;
                }
            }
            if (!server_.read_more()) return std::nullopt;
        }
    }
    // The next message for which wanted(message) holds, the others passed over (and kept in
    // received()).
    template <typename Wanted>
    std::optional<json> next_message_where(Wanted&& wanted) {
        while (std::optional<json> message = next_message())
            if (wanted(*message)) return message;
        return std::nullopt;
    }
    std::optional<json> response_to(int id) {
        return next_message_where([&](const json& m) { return m.contains("id") && m["id"] == id && !m.contains("method"); });
    }
    std::optional<json> notification(const std::string& method) {
        return next_message_where([&](const json& m) { return m.value("method", "") == method; });
    }
    // The diagnostics published for uri next.
    std::optional<json> diagnostics(const std::string& uri) {
        return next_message_where([&](const json& m) {
            return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri;
        });
    }
    std::optional<json> request_sync(const std::string& method, const json& params) {
        return response_to(request(method, params));
    }
    // The diagnostics published for uri last, up to the answer to a request sent now; none
    // when none were. A server that publishes only diagnostics that differ from the last,
    // and publishes at once (a delay of 0), has sent whatever a change gave by then.
    std::optional<json> latest_diagnostics(const std::string& uri) {
        if (!request_sync("qlm/probe", json::object())) return std::nullopt;
        std::optional<json> latest;
        for (const json& m : received_)
            if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri) latest = m;
        return latest;
    }

    // initialize, with the position encodings the client offers, and initialized.
    json initialize(const json& init_options, const std::vector<std::string>& encodings = {},
                    const json& root_uri = nullptr) {
        json params = {{"processId", nullptr}, {"rootUri", root_uri}, {"capabilities", json::object()}};
        if (!encodings.empty()) params["capabilities"]["general"]["positionEncodings"] = encodings;
        if (!init_options.is_null()) params["initializationOptions"] = init_options;
        std::optional<json> reply = request_sync("initialize", params);
        notify("initialized", json::object());
        return reply ? *reply : json();
    }
    RunResult shut_down() {
        request_sync("shutdown", nullptr);
        notify("exit", nullptr);
        return finish();
    }
    RunResult finish() { return server_.finish(); }
    const std::vector<json>& received() const { return received_; }
    pid_t pid() const { return server_.pid(); }

private:
    static std::vector<std::string> with_lsp(const std::vector<std::string>& args) {
        std::vector<std::string> all{"lsp"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    static RunOptions with_input_held(RunOptions options) {
        options.hold_input = true;
        if (options.timeout_ms == RunOptions{}.timeout_ms) options.timeout_ms = 60'000;
        return options;
    }

    RunningProgram server_;
    std::size_t taken_ = 0;
    int next_id_ = 1;
    std::vector<json> received_;
};

// The size in bytes and in code units of the UTF-8 character at text[0] (well-formed).
struct CharacterUnits {
    std::size_t bytes;
    std::size_t units;
};
inline CharacterUnits character_units(std::string_view text, bool utf16) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return {bytes, utf16 ? (bytes == 4 ? 2 : 1) : bytes};
}

// The code units of line before byte `at`.
inline std::size_t units_of(std::string_view line, std::size_t at, bool utf16) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < at;) {
        const CharacterUnits c = character_units(line.substr(i), utf16);
        i += c.bytes;
        units += c.units;
    }
    return units;
}

// The byte of line at `units` code units.
inline std::size_t byte_of(std::string_view line, std::size_t units, bool utf16) {
    std::size_t i = 0;
    for (std::size_t counted = 0; counted < units && i < line.size();) {
        const CharacterUnits c = character_units(line.substr(i), utf16);
        i += c.bytes;
        counted += c.units;
    }
    return i;
}

// The lines of a text as a client counts them: ended by line feeds.
inline std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t feed = text.find('\n', start);
        lines.push_back(text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start));
        if (feed == std::string_view::npos) return lines;
        start = feed + 1;
    }
}

// The protocol's position of a byte offset of text.
inline json position_at(std::string_view text, std::size_t offset, bool utf16) {
    std::size_t line = 0, line_start = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    return {{"line", line}, {"character", units_of(text.substr(line_start), offset - line_start, utf16)}};
}

// `qlm check`'s lines for the text, saved as name in folder and checked from there, without
// the file's name: "LINE:COLUMN: WORD". The run itself in run, for its exit status.
inline std::vector<std::string> qlm_check_lines(const std::filesystem::path& dictionary,
                                                const std::filesystem::path& folder, const std::string& name,
                                                const std::string& text, RunResult* run = nullptr) {
    write_file(folder / name, text);
    RunOptions options;
    options.cwd = folder;
    const RunResult result = run_program(program_path("qlm"), {"check", dictionary.string(), name}, options);
    std::vector<std::string> lines;
    for (std::string_view rest = result.out; !rest.empty();) {
        const std::size_t feed = rest.find('\n');
        const std::string_view line = rest.substr(0, feed);
        lines.emplace_back(line.substr(line.find(':') + 1));
        rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
    }
    if (run != nullptr) *run = result;
    return lines;
}

}  // namespace qlm::testing
