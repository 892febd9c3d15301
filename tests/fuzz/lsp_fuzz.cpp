// Fuzzes qlm lsp's message reader and dispatcher with any bytes: read in pieces of sizes
// drawn from the input itself, every frame goes to a server with a small dictionary, after a
// proper initialize (so that the documents, changes and code actions are reached; as a client
// that pulls its diagnostics for a quarter of the inputs) or, for half the inputs, with none.
// Nothing may crash, hang or leak; everything the server sends must be one JSON-RPC 2.0
// message; and the reader must end exactly at the input's end.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tests/fuzz/fuzz_support.h"
#include "core/dictionary.h"
#include "core/image_bits.h"
#include "qlm/dictionary_io.h"
#include "qlm/lsp_messages.h"
#include "qlm/lsp_server.h"
#include "reading/combinations.h"

namespace {

// A dictionary that knows a few words, written once into a folder of the fuzzer's own; the
// server may add words to it (the folder is its workspace root when an input says so).
const std::string& dictionary_path() {
    static const std::string path = [] {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qlm-lsp-fuzz";
        std::filesystem::create_directories(folder);
        std::unique_ptr<qlm::Dictionary> dictionary = qlm::allocate_dictionary();
        // "привет мир слово" in CP866.
        const std::string line = "\xAF\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0 \xE1\xAB\xAE\xA2\xAE";
        qlm::for_each_combination(line.data(), line.size(), false,
                                  [&](std::size_t, qlm::EntryBit bit) { qlm::add_entry(*dictionary, bit); });
        const std::string file = (folder / "ru.QLM").string();
        if (!qlm::save_dictionary_at(file, *dictionary).empty()) fuzz::failed(__FILE__, __LINE__, "no dictionary");
        return file;
    }();
    return path;
}

std::string framed_message(const std::string& body) { return qlm::framed(body); }

// As a client that pulls its diagnostics (and takes refreshes), or as one that is sent them.
std::string initialize_bytes(bool pulls) {
    const std::string capabilities =
        pulls ? R"({"textDocument":{"diagnostic":{}},"workspace":{"diagnostics":{"refreshSupport":true}}})" : "{}";
    return framed_message(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"processId":null,"capabilities":)" +
                          capabilities + "}}") +
           framed_message(R"({"jsonrpc":"2.0","method":"initialized","params":{}})") +
           framed_message(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///f","version":1,"text":"Привет, мир!\nслова ашибка 😀 слово-\nпривет\n"}}})");
}

void check_sent(std::string_view body) {
    const nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    FUZZ_CHECK(!message.is_discarded());
    FUZZ_CHECK(message.is_object());
    FUZZ_CHECK(message.value("jsonrpc", "") == "2.0");
    FUZZ_CHECK(message.contains("method") || message.contains("result") || message.contains("error"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::as_text(data, size);
    const bool initialized = !input.empty() && (input[0] & 1);
    const unsigned piece = input.empty() ? 1 : static_cast<unsigned char>(input[0]) % 64 + 1;
    const bool pulls = !input.empty() && (input[0] & 2);
    std::string bytes = (initialized ? initialize_bytes(pulls) : std::string()) + std::string(input);

    qlm::ServerSettings settings;
    settings.dictionary = dictionary_path();
    // Changes judged at once, as nothing here waits for them to settle.
    settings.settle_delay = std::chrono::milliseconds(0);
    qlm::LspServer server(settings, check_sent);
    std::size_t at = 0;
    // A small body limit, so that the dropping of large bodies is reached.
    qlm::MessageReader reader(
        [&](char* buffer, std::size_t room) {
            const std::size_t n = std::min({room, static_cast<std::size_t>(piece), bytes.size() - at});
            fuzz::ExactBuffer copy(std::string_view(bytes).substr(at, n));
            std::memcpy(buffer, copy.data(), n);
            at += n;
            return n;
        },
        4096);
    for (int frames = 0;; ++frames) {
        qlm::Frame frame = reader.next();
        if (frame.kind == qlm::Frame::End) break;
        FUZZ_CHECK(frame.kind != qlm::Frame::Message || frame.body.size() <= 4096);
        if (!server.exited()) server.take(std::move(frame));
        if (!server.exited()) server.publish_settled();
        FUZZ_CHECK(frames < 1 << 20);
    }
    FUZZ_CHECK(at == bytes.size());
    return 0;
}
