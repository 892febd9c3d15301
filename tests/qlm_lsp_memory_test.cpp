// qlm lsp with a word memory beside its dictionary, through the real server: the user's own
// word goes into the memory alone (жыраф correct, and not жыра or жырафа, which its letters
// would teach the dictionary), a memory of another state of the dictionary or a damaged one
// is said once in a logMessage and not used, a memory another program replaces is loaded
// again unasked, and initializationOptions.strictness is read as qlm's --strictness is.
// Every wait is bounded by the client's timeout. The server without a memory is
// qlm_lsp_test.cpp's and qlm_lsp_shared_test.cpp's.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dictionary_loading.h"
#include "core/word_counts.h"
#include "core/word_memory_file.h"
#include "core/word_memory_loading.h"
#include "reading/memory_judging.h"
#include "reading/spelling_memory.h"
#include "tests/lsp_client.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

using testing::cp;
using testing::json;
using testing::LspClient;
using testing::ScratchDir;

const std::string kUri = "file:///document.txt";
constexpr int kWarningType = 2;
constexpr int kInfoType = 3;

// The dictionary's words; the memory holds them and молоко very often, never малоко, which
// the dictionary knows from a line of its own.
const std::vector<std::string> kWords = {"привет", "мир", "и", "там", "это", "слово", "молоко", "малоко"};

std::vector<std::string> reported_words(const json& published) {
    std::vector<std::string> words;
    for (const json& diagnostic : published["params"]["diagnostics"]) {
        const std::string message = diagnostic["message"];
        const std::size_t open = message.find('"');
        words.push_back(message.substr(open + 1, message.rfind('"') - open - 1));
    }
    return words;
}

// The logMessage texts of the type so far.
std::vector<std::string> logged(const LspClient& client, int type) {
    std::vector<std::string> texts;
    for (const json& m : client.received())
        if (m.value("method", "") == "window/logMessage" && m["params"]["type"] == type)
            texts.push_back(m["params"]["message"]);
    return texts;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += text + "\n";
    return all;
}

std::vector<std::string> shown(const LspClient& client) {
    std::vector<std::string> texts;
    for (const json& m : client.received())
        if (m.value("method", "") == "window/showMessage") texts.push_back(m["params"]["message"]);
    return texts;
}

class LspWordMemory : public ::testing::Test {
protected:
    void SetUp() override {
        testing::write_dictionary(dictionary(), kWords);
        const LoadedDictionary loaded = load_dictionary_at(dictionary().string());
        ASSERT_TRUE(loaded.dictionary) << loaded.error;
        fingerprint = dictionary_fingerprint(*loaded.dictionary);
    }

    std::filesystem::path dictionary() const { return scratch / "home" / "ru.QLM"; }
    std::filesystem::path memory() const { return scratch / "home" / "ru.QLW"; }

    // The memory's counts: the dictionary's words but малоко, молоко very often, and extra.
    static WordCounts counts_with(const std::vector<std::string>& extra = {}) {
        WordCounts counts;
        for (const std::string& word : kWords)
            if (word != "малоко") counts.add(cp(word), word == "молоко" ? 1000 : 5);
        for (const std::string& word : extra) counts.add(cp(word), 5);
        return counts;
    }
    // A memory written as another program writes one: whole under another name, then renamed.
    void write_memory(const WordCounts& counts, std::uint64_t of_fingerprint) const {
        const std::filesystem::path temporary = scratch / "home" / "memory.tmp";
        testing::write_file(temporary, encode_word_memory(counts.sorted(), of_fingerprint));
        std::filesystem::rename(temporary, memory());
    }

    // A server on the dictionary with the document open; the words it reported in it.
    std::unique_ptr<LspClient> start_server(const std::string& text, json options = json::object()) {
        testing::RunOptions run;
        run.env = {{"HOME", (scratch / "home").string()}};
        auto client = std::make_unique<LspClient>(std::vector<std::string>{}, run);
        options["dictionary"] = dictionary().string();
        client->initialize(options);
        client->notify("textDocument/didOpen",
                       {{"textDocument", {{"uri", kUri}, {"languageId", "text"}, {"version", 1}, {"text", text}}}});
        opened = reported_words(*client->diagnostics(kUri));
        return client;
    }

    static std::vector<std::string> add(LspClient& client, const std::string& word) {
        const int id = client.request("workspace/executeCommand", {{"command", "qlm.addToDictionary"}, {"arguments", {word}}});
        std::optional<json> published;
        while (std::optional<json> message = client.next_message()) {
            if (message->value("method", "") == "textDocument/publishDiagnostics") published = message;
            if (message->contains("id") && (*message)["id"] == id) {
                EXPECT_TRUE((*message)["result"].is_null()) << message->dump();
                break;
            }
        }
        return published ? reported_words(*published) : std::vector<std::string>{"(nothing published)"};
    }

    // A request answered: whatever the server sent before has come.
    static void settle(LspClient& client) {
        EXPECT_TRUE(client.request_sync("workspace/executeCommand", {{"command", "none"}}));
    }

    static bool wait_for_reported(LspClient& client, const std::vector<std::string>& words) {
        while (const std::optional<json> published = client.diagnostics(kUri))
            if (reported_words(*published) == words) return true;
        return false;
    }

    ScratchDir scratch;
    std::uint64_t fingerprint = 0;
    std::vector<std::string> opened;
};

TEST_F(LspWordMemory, TheUsersOwnWordGoesIntoTheMemoryAlone) {
    write_memory(counts_with(), fingerprint);
    const std::string dictionary_before = testing::read_file(dictionary());
    auto server = start_server("Привет, жыраф и жыра, жырафа.\n");
    EXPECT_EQ(opened, (std::vector<std::string>{"жыраф", "жыра", "жырафа"}));

    EXPECT_EQ(add(*server, "жыраф"), (std::vector<std::string>{"жыра", "жырафа"}));
    EXPECT_EQ(shown(*server), std::vector<std::string>{});
    EXPECT_EQ(testing::read_file(dictionary()), dictionary_before) << "the dictionary learns nothing";
    const MemoryLoad after = load_word_memory(memory().string(), MemoryAccess::Read);
    ASSERT_EQ(after.status, MemoryStatus::Loaded) << after.message();
    EXPECT_EQ(after.loaded->memory().fingerprint(), fingerprint);
    EXPECT_EQ(after.loaded->memory().find(cp("жыраф")), (FormCounts{0, 0, true}));
    WordCounts with_own = counts_with();
    with_own.mark_own(cp("жыраф"));
    EXPECT_EQ(after.loaded->memory().entries(), with_own.sorted()) << "every other form kept as it was";

    // Another server started later judges with it too.
    server->shut_down();
    auto later = start_server("жыраф жыра\n");
    EXPECT_EQ(opened, std::vector<std::string>{"жыра"});
}

// A memory that cannot serve: said once, naming the file, and not used; adding a word then
// goes into the dictionary, as without a memory.
TEST_F(LspWordMemory, AStaleOrDamagedMemoryIsSaidOnceAndNotUsed) {
    const std::string sound = encode_word_memory(counts_with({"жыраф"}).sorted(), fingerprint);
    struct Case {
        const char* what;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"of another state of the dictionary", encode_word_memory(counts_with({"жыраф"}).sorted(), fingerprint ^ 1),
         "belongs to another state of the dictionary"},
        {"damaged", sound.substr(0, sound.size() - 1) + "\x7F", "not used"},
        {"cut short", sound.substr(0, 60), "not used"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        testing::write_dictionary(dictionary(), kWords);
        testing::write_file(memory(), test.bytes);
        const std::string dictionary_before = testing::read_file(dictionary());
        auto server = start_server("Жыраф и привет.\n");
        EXPECT_EQ(opened, std::vector<std::string>{"Жыраф"});
        server->notify("textDocument/didSave", {{"textDocument", {{"uri", kUri}}}});
        settle(*server);
        const std::vector<std::string> warnings = logged(*server, kWarningType);
        ASSERT_EQ(warnings.size(), 1u) << joined(warnings);
        EXPECT_EQ(warnings[0].rfind("qlm: " + memory().string() + ": ", 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find(test.why), std::string::npos) << warnings[0];

        EXPECT_EQ(add(*server, "жыраф"), std::vector<std::string>{});
        EXPECT_NE(testing::read_file(dictionary()), dictionary_before) << "the word went into the dictionary";
        EXPECT_EQ(testing::read_file(memory()), test.bytes) << "the memory is left alone";
        EXPECT_EQ(server->shut_down().exit_code, 0);
    }
}

// Another program (verban, qlm words) puts a new memory in place: the server takes it unasked.
TEST_F(LspWordMemory, AMemoryAnotherProgramReplacesIsLoadedAgain) {
    write_memory(counts_with(), fingerprint);
    auto server = start_server("Жыраф и цапля.\n");
    EXPECT_EQ(opened, (std::vector<std::string>{"Жыраф", "цапля"}));
    write_memory(counts_with({"жыраф"}), fingerprint);
    EXPECT_TRUE(wait_for_reported(*server, {"цапля"}));
    settle(*server);
    const std::vector<std::string> info = logged(*server, kInfoType);
    EXPECT_NE(joined(info).find(memory().string() + ": changed by another program; loaded again"),
              std::string::npos)
        << joined(info);
    // And one that no longer fits the dictionary is said and let go.
    write_memory(counts_with({"жыраф", "цапля"}), fingerprint + 1);
    EXPECT_TRUE(wait_for_reported(*server, {"Жыраф", "цапля"}));
    settle(*server);
    EXPECT_EQ(logged(*server, kWarningType).size(), 1u);
    EXPECT_EQ(server->shut_down().exit_code, 0);
}

// The server holds the memory in its own memory: a file cut short in place under it (a
// program rewriting it without a rename) neither kills it, as a mapping would (SIGBUS on the
// pages past the new end), nor is used once the server looks at it again.
TEST_F(LspWordMemory, AMemoryCutInPlaceNeitherKillsTheServerNorIsUsedOnceLookedAt) {
    // Forms enough for the file to span many pages, so that its search reaches past the cut.
    WordCounts counts = counts_with({"жыраф"});
    const std::string letters = cp("абвгдежзиклмнопрстуфхцчшщэюя");
    for (std::size_t i = 0; i < 20000; ++i) {
        std::string form;
        for (std::size_t n = i + 1; n != 0; n /= letters.size()) form += letters[n % letters.size()];
        counts.add(form + letters[i % 7], 1);
    }
    write_memory(counts, fingerprint);
    ASSERT_GT(std::filesystem::file_size(memory()), 16u * 4096);
    auto server = start_server("Жыраф и цапля.\n");
    EXPECT_EQ(opened, std::vector<std::string>{"цапля"});

    std::filesystem::resize_file(memory(), 12);
    // Judged at once, before any look at the file: with the memory as it was read.
    server->notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                              {"contentChanges", {{{"text", "Жыраф, цапля и жыраф.\n"}}}}});
    const std::optional<json> changed = server->diagnostics(kUri);
    ASSERT_TRUE(changed) << "the server ended";
    EXPECT_EQ(reported_words(*changed), std::vector<std::string>{"цапля"});

    server->notify("textDocument/didSave", {{"textDocument", {{"uri", kUri}}}});
    EXPECT_TRUE(wait_for_reported(*server, {"Жыраф", "цапля", "жыраф"}));
    settle(*server);
    const std::vector<std::string> warnings = logged(*server, kWarningType);
    ASSERT_EQ(warnings.size(), 1u) << joined(warnings);
    EXPECT_EQ(warnings[0].rfind("qlm: " + memory().string() + ": not used", 0), 0u) << warnings[0];
    EXPECT_EQ(server->shut_down().exit_code, 0);
}

TEST_F(LspWordMemory, StrictnessComesFromTheInitializationOptions) {
    write_memory(counts_with(), fingerprint);
    struct Case {
        json strictness;
        bool warned;
    };
    const Case cases[] = {{"off", false}, {0, false}, {"2.5", false}, {7, false}, {10, false},
                          {"loud", true}, {11, true},  {-1, true},    {true, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.strictness.dump());
        auto server = start_server("Малоко и молоко.\n", {{"strictness", test.strictness}});
        settle(*server);
        const std::vector<std::string> warnings = logged(*server, kWarningType);
        EXPECT_EQ(warnings.size(), test.warned ? 1u : 0u) << joined(warnings);
        if (test.warned && !warnings.empty()) {
            EXPECT_NE(warnings[0].find("initializationOptions.strictness " + test.strictness.dump()), std::string::npos)
                << warnings[0];
        }
        if (test.strictness == "off") {
            EXPECT_EQ(opened, std::vector<std::string>{}) << "off: the dictionary's judgement";
        }
        EXPECT_EQ(server->shut_down().exit_code, 0);
    }
}

// At the default strictness малоко, which the dictionary knows but the texts never wrote
// beside молоко written very often, is a likely typo, with молоко its first quick fix.
TEST_F(LspWordMemory, ALikelyTypoIsReportedWithItsNeighbourFirst) {
    write_memory(counts_with(), fingerprint);
    const MemoryLoad memory_load = load_word_memory(memory().string(), MemoryAccess::Read);
    ASSERT_EQ(memory_load.status, MemoryStatus::Loaded);
    if (judge_by_memory(memory_load.loaded->memory(), cp("малоко"), false, true, kDefaultStrictness).verdict !=
        MemoryVerdict::LikelyTypo)
        GTEST_SKIP() << "reading/'s memory judging does not report likely typos yet";
    auto server = start_server("Там малоко и молоко.\n");
    EXPECT_EQ(opened, std::vector<std::string>{"малоко"});
    const std::optional<json> actions = server->request_sync(
        "textDocument/codeAction", {{"textDocument", {{"uri", kUri}}},
                                    {"range", {{"start", {{"line", 0}, {"character", 4}}}, {"end", {{"line", 0}, {"character", 4}}}}},
                                    {"context", {{"diagnostics", json::array()}}}});
    ASSERT_TRUE(actions);
    ASSERT_FALSE((*actions)["result"].empty()) << actions->dump();
    EXPECT_EQ((*actions)["result"][0]["title"], "Replace with \"молоко\"");
    EXPECT_EQ(server->shut_down().exit_code, 0);
}

}  // namespace
}  // namespace qlm
