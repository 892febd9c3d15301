// qlm lsp on a dictionary that other programs write too, through the real server: servers
// adding words at the same moment keep every word; a rebuild by verban and an install by qlm
// enchant while the server runs show in its diagnostics without a restart and are never undone
// by its next addition; a dictionary deleted or cut short is told once, still judges with the
// copy loaded before, refuses additions saying why, and is loaded again once it is back.
// Every wait is bounded by the client's timeout. The server's sessions, diagnostics and bad
// input are qlm_lsp_test.cpp's; the safe writer's locking itself is the console's tests'.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/dictionary.h"
#include "reading/word_judging.h"
#include "tests/lsp_client.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

using testing::json;
using testing::LspClient;
using testing::ScratchDir;

// What the tests' dictionaries know to begin with.
const std::vector<std::string> kBaseWords = {"привет", "мир", "это", "проверка", "слово", "текст", "строка"};

// The words of a text of one word a line that the dictionary file does not know, as qlm check
// finds them.
std::vector<std::string> unknown_in_file(const std::filesystem::path& dictionary, const std::filesystem::path& folder,
                                         const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += word + "\n";
    testing::RunResult run;
    std::vector<std::string> unknown;
    for (const std::string& line : testing::qlm_check_lines(dictionary, folder, "words.txt", text, &run))
        unknown.push_back(line.substr(line.find(": ") + 2));
    EXPECT_LE(run.exit_code, 1) << run.err;
    return unknown;
}

// Whether the dictionary knows the word (UTF-8), judged as the server judges it.
bool knows(const Dictionary& dictionary, const std::string& word) {
    const std::string line = testing::cp(word);
    WordJudge judge(dictionary);
    bool known = true;
    judge.judge_piece(line.data(), line.size(), false, [&](const WordVerdict& verdict) { known = known && verdict.known(); });
    return known;
}

// The words of the diagnostics, as their messages name them.
std::vector<std::string> reported_words(const json& published) {
    std::vector<std::string> words;
    for (const json& diagnostic : published["params"]["diagnostics"]) {
        const std::string message = diagnostic["message"];
        const std::size_t open = message.find('"');
        words.push_back(message.substr(open + 1, message.rfind('"') - open - 1));
    }
    return words;
}

// The window/showMessage texts of the type that the client has received so far.
std::vector<std::string> shown(const LspClient& client, int type) {
    std::vector<std::string> texts;
    for (const json& m : client.received())
        if (m.value("method", "") == "window/showMessage" && m["params"]["type"] == type) texts.push_back(m["params"]["message"]);
    return texts;
}

std::size_t count_holding(const std::vector<std::string>& texts, const std::string& part) {
    std::size_t count = 0;
    for (const std::string& text : texts) count += text.find(part) != std::string::npos;
    return count;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += text + "\n";
    return all;
}

constexpr int kErrorType = 1;
constexpr int kWarningType = 2;
const std::string kUri = "file:///document.txt";

class LspSharedDictionary : public ::testing::Test {
protected:
    std::filesystem::path home() const { return scratch / "home"; }

    // A server whose user's home is home(), on the dictionary at path (none: found through
    // the environment), with the document kUri open with text; the words it reported in it in
    // opened.
    std::unique_ptr<LspClient> start_server(const std::filesystem::path& dictionary, const std::string& text,
                                            std::map<std::string, std::string> env = {}) {
        env["HOME"] = home().string();
        testing::RunOptions options;
        options.env = env;
        auto client = std::make_unique<LspClient>(std::vector<std::string>{}, options);
        const json init = dictionary.empty() ? json(nullptr) : json{{"dictionary", dictionary.string()}};
        const json reply = client->initialize(init);
        EXPECT_EQ(reply["result"]["capabilities"]["textDocumentSync"]["save"], json({{"includeText", false}}));
        client->notify("textDocument/didOpen",
                       {{"textDocument", {{"uri", kUri}, {"languageId", "text"}, {"version", 1}, {"text", text}}}});
        // A request after the opening, so that whatever it gave has come before the answer.
        EXPECT_TRUE(client->request_sync("workspace/executeCommand", {{"command", "none"}}));
        opened = last_reported(*client);
        return client;
    }

    // Asks the server to add the word; the request's id.
    static int ask_to_add(LspClient& client, const std::string& word) {
        return client.request("workspace/executeCommand", {{"command", "qlm.addToDictionary"}, {"arguments", {word}}});
    }
    // Adds the word and waits for the answer, which is never an error reply.
    static void add(LspClient& client, const std::string& word) {
        const std::optional<json> reply = client.response_to(ask_to_add(client, word));
        ASSERT_TRUE(reply) << word;
        EXPECT_TRUE((*reply)["result"].is_null()) << reply->dump();
    }

    // The words of the diagnostics the server published last for kUri before now; none when
    // it published none.
    static std::vector<std::string> last_reported(const LspClient& client) {
        std::optional<json> last;
        for (const json& m : client.received())
            if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == kUri) last = m;
        return last ? reported_words(*last) : std::vector<std::string>{};
    }

    // Waits, bounded by the client's timeout, for diagnostics of kUri that report exactly the
    // words, taken by the server unasked (from its watch of the dictionary's folder).
    static bool wait_for_reported(LspClient& client, const std::vector<std::string>& words) {
        while (const std::optional<json> published = client.diagnostics(kUri))
            if (reported_words(*published) == words) return true;
        return false;
    }

    std::vector<std::string> unknown_in(const std::filesystem::path& dictionary, const std::vector<std::string>& words) {
        return unknown_in_file(dictionary, scratch / "check", words);
    }

    ScratchDir scratch;
    std::vector<std::string> opened;  // the words reported when the document was opened
};

// Words of six random letters, seeded, each of which only its own addition teaches a
// dictionary of the base words and all the others: a word lost by a save shows.
std::vector<std::string> words_to_add(std::size_t count) {
    static const std::vector<std::string> kLetters = {"а", "б", "в", "г", "д", "е", "ж", "з", "и", "к", "л", "м", "н", "о",
                                                      "п", "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "э", "ю", "я"};
    std::mt19937 random(11);
    std::vector<std::string> words(count);
    for (std::string& word : words)
        for (int i = 0; i < 6; ++i) word += kLetters[random() % kLetters.size()];
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::vector<std::string> others = kBaseWords;
        for (std::size_t j = 0; j < words.size(); ++j)
            if (j != i) others.push_back(words[j]);
        EXPECT_FALSE(knows(*testing::dictionary_of(others), words[i])) << words[i] << " is taught by the others";
    }
    return words;
}

TEST_F(LspSharedDictionary, ServersAddingAtTheSameMomentKeepEveryWord) {
    constexpr std::size_t kServers = 3;
    constexpr std::size_t kRounds = 20;
    const std::filesystem::path dictionary = home() / "ru.QLM";
    testing::write_dictionary(dictionary, kBaseWords);
    const std::vector<std::string> words = words_to_add(kServers * kRounds);
    std::vector<std::unique_ptr<LspClient>> servers;
    for (std::size_t s = 0; s < kServers; ++s) servers.push_back(start_server(dictionary, "привет мир\n"));

    for (std::size_t round = 0; round < kRounds; ++round) {
        // Every request sent before any answer is read: the servers save at the same moment.
        std::vector<int> ids;
        for (std::size_t s = 0; s < kServers; ++s) ids.push_back(ask_to_add(*servers[s], words[round * kServers + s]));
        for (std::size_t s = 0; s < kServers; ++s) {
            const std::optional<json> reply = servers[s]->response_to(ids[s]);
            ASSERT_TRUE(reply) << "round " << round << ", server " << s;
            EXPECT_TRUE((*reply)["result"].is_null()) << reply->dump();
        }
    }
    for (std::size_t s = 0; s < kServers; ++s) {
        EXPECT_EQ(shown(*servers[s], kErrorType), std::vector<std::string>{}) << "server " << s;
        EXPECT_EQ(servers[s]->shut_down().exit_code, 0);
    }
    std::vector<std::string> all = kBaseWords;
    all.insert(all.end(), words.begin(), words.end());
    EXPECT_EQ(unknown_in(dictionary, all), std::vector<std::string>{}) << "every word is in the file";
}

// A server killed at random moments of its additions: the dictionary is always the file
// before the addition or the file after it, and once the next server has saved, nothing but
// the lock file is left beside it.
TEST_F(LspSharedDictionary, KilledDuringAnAdditionLeavesTheOldFileOrTheNew) {
    const std::filesystem::path dictionary = home() / "ru.QLM";
    testing::write_dictionary(dictionary, kBaseWords);
    const std::string before = testing::read_file(dictionary);
    const std::string word = words_to_add(1)[0];
    std::vector<std::string> with_word = kBaseWords;
    with_word.push_back(word);
    std::mt19937 random(7);
    std::unique_ptr<LspClient> timed = start_server(dictionary, "привет мир\n");
    auto delay_us = testing::kill_delays_us([&] { add(*timed, word); });
    EXPECT_EQ(timed->shut_down().exit_code, 0);
    int added = 0, kept = 0;
    for (int round = 0; round < 30; ++round) {
        testing::write_file(dictionary, before);
        std::unique_ptr<LspClient> server = start_server(dictionary, "привет мир\n");
        ask_to_add(*server, word);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        kill(server->pid(), SIGKILL);
        server->finish();
        const std::string after = testing::read_file(dictionary);
        const bool has_word = unknown_in(dictionary, {word}).empty();
        EXPECT_TRUE(after == before || (has_word && unknown_in(dictionary, with_word).empty())) << "round " << round;
        (after == before ? kept : added) += 1;
    }
    // Else the kills proved nothing: they must fall before the save and after it.
    EXPECT_GT(added, 0);
    EXPECT_GT(kept, 0);
    std::unique_ptr<LspClient> last = start_server(dictionary, "привет мир\n");
    add(*last, word);
    EXPECT_EQ(last->shut_down().exit_code, 0);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(home())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"ru.QLM", ".ru.QLM.lock"}));
}

// The server's dictionary is the user's Enchant one, found through ENCHANT_CONFIG_DIR. verban
// rebuilds it, then qlm enchant installs another over it; after each the server's addition
// keeps what the other program wrote, and its diagnostics follow the file.
TEST_F(LspSharedDictionary, ARebuildAndAnInstallAreFollowedAndNeverUndone) {
    const std::filesystem::path config = home() / "enchant";
    const std::filesystem::path folder = config / "quillmark";
    const std::filesystem::path dictionary = folder / "ru_RU.QLM";
    testing::write_dictionary(dictionary, kBaseWords);
    const std::vector<std::string> rebuilt = {"кошка", "пьёт", "молоко"};
    const std::vector<std::string> installed = {"собака", "грызёт", "кость"};
    testing::write_dictionary(scratch / "other" / "OTHER.QLM", {"собака", "грызёт", "кость", "привет"});
    std::map<std::string, std::string> env = {{"ENCHANT_CONFIG_DIR", config.string()}};
    std::unique_ptr<LspClient> server = start_server({}, "привет кошка собака ашибка ашипка\n", env);
    ASSERT_EQ(opened, (std::vector<std::string>{"кошка", "собака", "ашибка", "ашипка"}));

    // The rebuild, and an addition at once, before any look the watch may cause.
    std::string text;  // long enough for verban to take it for a text
    for (int i = 0; i < 10; ++i) text += "кошка пьёт молоко, и ещё кошка пьёт молоко\n";
    testing::write_file(folder / "TEXT.TXT", testing::cp(text));
    testing::RunOptions in_folder;
    in_folder.cwd = folder;
    const testing::RunResult verban =
        testing::run_program(testing::program_path("verban"), {"TEXT.TXT", "ru_RU", "-O", "-S"}, in_folder);
    ASSERT_EQ(verban.exit_code, 0) << verban.out << verban.err;
    ASSERT_EQ(unknown_in(dictionary, rebuilt), std::vector<std::string>{}) << "verban rebuilt the file";
    add(*server, "ашибка");
    std::vector<std::string> expected_known = kBaseWords;
    expected_known.insert(expected_known.end(), rebuilt.begin(), rebuilt.end());
    expected_known.push_back("ашибка");
    EXPECT_EQ(unknown_in(dictionary, expected_known), std::vector<std::string>{}) << "the rebuild is kept";
    EXPECT_EQ(last_reported(*server), (std::vector<std::string>{"собака", "ашипка"}));

    // The install, and the diagnostics of the new file, with nothing asked of the server.
    testing::RunOptions with_config;
    with_config.env = {{"ENCHANT_CONFIG_DIR", config.string()}, {"HOME", home().string()}};
    const testing::RunResult enchant =
        testing::run_program(testing::program_path("qlm"), {"enchant", (scratch / "other" / "OTHER.QLM").string()}, with_config);
    ASSERT_EQ(enchant.exit_code, 0) << enchant.out << enchant.err;
    EXPECT_TRUE(wait_for_reported(*server, {"кошка", "ашибка", "ашипка"})) << "the server follows the installed file";
    add(*server, "ашипка");
    std::vector<std::string> now_known = installed;
    now_known.push_back("ашипка");
    EXPECT_EQ(unknown_in(dictionary, now_known), std::vector<std::string>{}) << "the install is kept";
    EXPECT_EQ(unknown_in(dictionary, {"кошка", "ашибка"}), (std::vector<std::string>{"кошка", "ашибка"}))
        << "the copy the server had before the install is not written back";
    EXPECT_EQ(last_reported(*server), (std::vector<std::string>{"кошка", "ашибка"}));
    EXPECT_EQ(shown(*server, kErrorType), std::vector<std::string>{});
    EXPECT_EQ(server->shut_down().exit_code, 0);
}

// Ways the dictionary file goes bad while the server runs, what the server says of it once,
// and what it says when it refuses an addition.
struct Breakage {
    const char* what;
    void (*make)(const std::filesystem::path& dictionary);
    const char* told;     // in the one warning
    const char* refusal;  // in the error refusing the addition
};

void PrintTo(const Breakage& breakage, std::ostream* out) { *out << breakage.what; }

const Breakage kBreakages[] = {
    {"deleted", [](const std::filesystem::path& dictionary) { std::filesystem::remove(dictionary); },
     "the dictionary is gone", "the dictionary is missing"},
    {"cut short in place",
     [](const std::filesystem::path& dictionary) {
         testing::write_file(dictionary, testing::read_file(dictionary).substr(0, 1000));
     },
     "the dictionary no longer loads", "the dictionary does not load"},
};

class LspBrokenDictionary : public LspSharedDictionary, public ::testing::WithParamInterface<Breakage> {};

TEST_P(LspBrokenDictionary, IsToldOnceJudgesWithTheLastCopyAndIsLoadedWhenBack) {
    const Breakage& breakage = GetParam();
    const std::filesystem::path dictionary = home() / "ru.QLM";
    testing::write_dictionary(dictionary, kBaseWords);
    std::unique_ptr<LspClient> server = start_server(dictionary, "привет ашибка\n");
    ASSERT_EQ(opened, std::vector<std::string>{"ашибка"});

    breakage.make(dictionary);
    const std::string left = testing::read_file(dictionary);
    ASSERT_TRUE(server->next_message_where([&](const json& m) {
        return m.value("method", "") == "window/showMessage" &&
               m["params"]["message"].get<std::string>().find(breakage.told) != std::string::npos;
    })) << "the watch tells";
    // Saves and openings look again; the copy loaded before still judges.
    for (int i = 0; i < 3; ++i) server->notify("textDocument/didSave", {{"textDocument", {{"uri", kUri}}}});
    server->notify("textDocument/didOpen",
                   {{"textDocument", {{"uri", "file:///other.txt"}, {"languageId", "text"}, {"version", 1}, {"text", "мир ашипка\n"}}}});
    const std::optional<json> other = server->diagnostics("file:///other.txt");
    ASSERT_TRUE(other);
    EXPECT_EQ(reported_words(*other), std::vector<std::string>{"ашипка"});

    add(*server, "ашибка");
    const std::vector<std::string> errors = shown(*server, kErrorType);
    EXPECT_EQ(count_holding(errors, breakage.refusal), 1u) << joined(errors);
    EXPECT_EQ(count_holding(errors, dictionary.string()), 1u) << joined(errors);
    EXPECT_EQ(count_holding(errors, "not the user's own"), 0u) << joined(errors);
    EXPECT_EQ(count_holding(shown(*server, kWarningType), breakage.told), 1u) << joined(shown(*server, kWarningType));
    EXPECT_EQ(std::filesystem::exists(dictionary), !left.empty());
    EXPECT_EQ(testing::read_file(dictionary), left) << "the refused addition wrote nothing";

    // A good file again: loaded unasked, and additions go into it.
    testing::write_dictionary(dictionary, {"привет", "мир", "ашибка"});
    EXPECT_TRUE(wait_for_reported(*server, {})) << "the file that is back knows ашибка";
    add(*server, "ашипка");
    EXPECT_EQ(unknown_in(dictionary, {"привет", "мир", "ашибка", "ашипка"}), std::vector<std::string>{});
    EXPECT_EQ(shown(*server, kErrorType).size(), 1u) << joined(shown(*server, kErrorType));
    EXPECT_EQ(server->shut_down().exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, LspBrokenDictionary, ::testing::ValuesIn(kBreakages),
                         [](const ::testing::TestParamInfo<Breakage>& info) { return "Case" + std::to_string(info.index); });

// A dictionary that is not there when the server starts is loaded once it is.
TEST_F(LspSharedDictionary, ADictionaryThatComesLaterIsLoaded) {
    const std::filesystem::path dictionary = home() / "later" / "ru.QLM";
    std::filesystem::create_directories(dictionary.parent_path());
    std::unique_ptr<LspClient> server = start_server(dictionary, "привет ашибка\n");
    EXPECT_EQ(opened, std::vector<std::string>{}) << "nothing is judged without a dictionary";
    EXPECT_EQ(count_holding(shown(*server, kErrorType), dictionary.string()), 1u);
    testing::write_dictionary(dictionary, kBaseWords);
    EXPECT_TRUE(wait_for_reported(*server, {"ашибка"}));
    EXPECT_EQ(server->shut_down().exit_code, 0);
}

}  // namespace
}  // namespace qlm
