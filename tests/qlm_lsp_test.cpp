// qlm lsp through a client of the tests' own: sessions in UTF-16 and in UTF-8 whose
// diagnostics, after every change (several in one notification, across lines, after an
// astral character and a stress mark, at a hyphen that breaks a word), are those of a fresh
// qlm check of the whole text; which dictionary the server takes; code actions and adding a
// word to the user's dictionary; and bad input, which gets the protocol's error replies and
// never ends the server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/image_bits.h"
#include "qlm/dictionary_io.h"
#include "qlm/lsp_documents.h"
#include "qlm/lsp_spelling.h"
#include "reading/combinations.h"
#include "tests/lsp_client.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

using testing::write_dictionary;
using testing::json;
using testing::LspClient;
using testing::ScratchDir;

// The words the tests' dictionaries know, each recorded as verban records a word alone on
// its line.
const std::vector<std::string> kKnownWords = {
    "привет", "мир",    "это",   "проверка", "слов",  "вторая", "строчка", "с",     "ошибкой", "и",
    "ещё",    "одна",   "ударение", "перед", "словом", "перенос", "слова", "в",     "конце",   "строки",
    "дальше", "текст",  "длинная", "строка", "новая", "слово",  "третья",  "тут",   "конец",   "последняя",
};

std::string file_uri(const std::filesystem::path& path) { return "file://" + path.string(); }

class LspTest : public ::testing::Test {
protected:
    void SetUp() override { write_dictionary(dictionary_path(), kKnownWords); }

    std::filesystem::path dictionary_path() const { return scratch / "home" / "ru.QLM"; }

    // qlm check's lines for the text, without the file's name: "LINE:COLUMN: WORD".
    std::vector<std::string> checked(const std::string& text, const std::filesystem::path& dictionary) {
        testing::RunResult run;
        std::vector<std::string> lines = testing::qlm_check_lines(dictionary, scratch.path(), "text.txt", text, &run);
        EXPECT_LE(run.exit_code, 1) << run.err;
        return lines;
    }
    std::vector<std::string> checked(const std::string& text) { return checked(text, dictionary_path()); }

    ScratchDir scratch;
};

// The diagnostics as qlm check writes its lines: the line, the column in characters, and the
// word as the text writes it, found by the client's own counting of code units.
std::vector<std::string> as_check_lines(const json& diagnostics, const std::string& text, bool utf16) {
    const std::vector<std::string_view> lines = testing::lines_of(text);
    std::vector<std::string> out;
    for (const json& diagnostic : diagnostics) {
        EXPECT_EQ(diagnostic.value("source", ""), "qlm");
        const json& start = diagnostic["range"]["start"];
        const json& end = diagnostic["range"]["end"];
        const std::size_t line = start["line"].get<std::size_t>();
        EXPECT_EQ(end["line"].get<std::size_t>(), line);
        if (line >= lines.size()) {
            out.push_back("line past the text's end");
            continue;
        }
        const std::string_view text_line = lines[line];
        const std::size_t begin = testing::byte_of(text_line, start["character"].get<std::size_t>(), utf16);
        const std::size_t finish = testing::byte_of(text_line, end["character"].get<std::size_t>(), utf16);
        const std::string word(text_line.substr(begin, finish - begin));
        std::size_t column = 0;  // characters before the word, as qlm check counts them
        for (char c : text_line.substr(0, begin)) column += (c & 0xC0) != 0x80;
        out.push_back(std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": " + word);
        EXPECT_NE(diagnostic.value("message", "").find(word), std::string::npos) << diagnostic.dump();
    }
    return out;
}

// One change of a notification: after the first `after` in the text, `removed` (which must
// follow it) gives way to `text`. An empty after is the text's start.
struct Edit {
    std::string after;
    std::string removed;
    std::string text;
};

struct Step {
    const char* what;
    std::vector<Edit> edits;
};

const std::string kLongLine = [] {
    std::string line = "Длинная строка:";
    while (line.size() < 300) line += " слово тут";
    return line + " ниведомое конец\n";
}();

const std::string kOpened = "Привет, мир! Это праверка слов.\n"
                            "Вторая строчка с ашибкой 😀 ащибка и ещё одна.\n"
                            "Ударение перед нязнакомым словом.\n"
                            "Перенос слова в конце стро-\n"
                            "ки и дальше текст.\r\n" +
                            kLongLine + "Последняя строка без конца: ошыбка";

const std::vector<Step> kSteps = {
    {"several changes in one notification",
     {{"строчка с ", "ашибкой", "ошибкой"}, {"слов.", "", " Новае слово."}, {"", "Привет", "Превет"}}},
    {"a change across lines", {{"Это ", "праверка слов. Новае слово.\nВторая", "проверка\nтретья строчка, нивернае\nвторая"}}},
    {"after an astral character", {{"😀", "", " ниизвестное"}, {"😀", "", "𝔸ащибка"}}},
    {"stress marks before an unknown word", {{"Ударе", "", "\xCC\x81"}, {"пе", "", "\xCC\x81"}}},
    {"a hyphen at a line's end taken off", {{"конце стро", "-", ""}}},
    {"and put back", {{"конце стро", "", "-"}}},
    {"a word broken across lines", {{"дальше ", "", "прове-\nрка тикст "}}},
    {"a line taken out", {{"текст.\r\n", kLongLine, ""}}},
    {"lines added at the end", {{"ошыбка", "", "\nновая строка\nнавая"}}},
    {"everything taken out", {{"", "", ""}}},
};

// The position encodings a client offers, and the one the server must answer with.
struct Session {
    const char* name;
    std::vector<std::string> offered;
    const char* answered;
};

void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

class LspSessions : public LspTest, public ::testing::WithParamInterface<Session> {};

TEST_P(LspSessions, DiagnosticsAreThoseOfACheckAfterEveryChange) {
    const Session& session = GetParam();
    const bool utf16 = std::string(session.answered) == "utf-16";
    LspClient client;
    const json reply = client.initialize({{"dictionary", dictionary_path().string()}}, session.offered);
    ASSERT_EQ(reply["result"]["capabilities"]["positionEncoding"], session.answered) << reply.dump();
    ASSERT_EQ(reply["result"]["capabilities"]["textDocumentSync"]["change"], 2);

    const std::string uri = "file:///document.txt";
    std::string text = kOpened;
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "text"}, {"version", 1}, {"text", text}}}});
    std::optional<json> published = client.diagnostics(uri);
    ASSERT_TRUE(published);
    EXPECT_EQ(as_check_lines(published->at("params")["diagnostics"], text, utf16), checked(text)) << "on opening";
    EXPECT_FALSE(checked(text).empty());

    int version = 1;
    for (const Step& step : kSteps) {
        json changes = json::array();
        for (const Edit& edit : step.edits) {
            if (step.edits.size() == 1 && edit.after.empty() && edit.removed.empty() && edit.text.empty()) {
                text.clear();
                changes.push_back({{"text", ""}});  // a change of the whole text
                continue;
            }
            const std::size_t found = edit.after.empty() ? 0 : text.find(edit.after);
            ASSERT_NE(found, std::string::npos) << step.what << ": " << edit.after;
            const std::size_t at = found + edit.after.size();
            ASSERT_EQ(text.compare(at, edit.removed.size(), edit.removed), 0) << step.what;
            const json range = {{"start", testing::position_at(text, at, utf16)},
                                {"end", testing::position_at(text, at + edit.removed.size(), utf16)}};
            text.replace(at, edit.removed.size(), edit.text);
            changes.push_back({{"range", range}, {"text", edit.text}});
        }
        client.notify("textDocument/didChange",
                      {{"textDocument", {{"uri", uri}, {"version", ++version}}}, {"contentChanges", changes}});
        published = client.diagnostics(uri);
        ASSERT_TRUE(published) << step.what;
        EXPECT_EQ(published->at("params")["version"], version);
        EXPECT_EQ(as_check_lines(published->at("params")["diagnostics"], text, utf16), checked(text)) << step.what;
    }

    client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    published = client.diagnostics(uri);
    ASSERT_TRUE(published);
    EXPECT_TRUE(published->at("params")["diagnostics"].empty());
    const testing::RunResult run = client.shut_down();
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

// Random edits, seeded: pieces that matter to the reading (line ends, hyphens at line ends,
// astral characters, stress marks, capitals) put in and taken out anywhere, up to three in a
// notification; after each, the diagnostics of a fresh check.
TEST_P(LspSessions, RandomEditsKeepTheDiagnosticsOfACheck) {
    const Session& session = GetParam();
    const bool utf16 = std::string(session.answered) == "utf-16";
    static const std::vector<std::string> kPieces = {"ашибка", " ", "\n", "\r\n", "-\n", "при-", "😀", "\xCC\x81",
                                                     "Слово", "ПРИВЕТ", "мир", "ё", "x", "слов-\nвет", "\t"};
    std::mt19937 random(7);
    LspClient client;
    // Published at once, and only when they differ: the latest publication is the answer.
    client.initialize({{"dictionary", dictionary_path().string()}, {"diagnosticDelay", 0}}, session.offered);
    const std::string uri = "file:///random.txt";
    std::string text = kOpened;
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "text"}, {"version", 1}, {"text", text}}}});
    ASSERT_TRUE(client.diagnostics(uri));
    // A character boundary of the text at or before offset.
    auto boundary = [&](std::size_t offset) {
        while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
        // Never between the two bytes of a CR LF: a client's line ends there.
        if (offset > 0 && offset < text.size() && text[offset - 1] == '\r' && text[offset] == '\n') --offset;
        return offset;
    };
    for (int version = 2; version < 80; ++version) {
        json changes = json::array();
        const int count = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i) {
            std::size_t from = boundary(text.empty() ? 0 : random() % (text.size() + 1));
            std::size_t to = boundary(std::min(text.size(), from + (random() % 3 == 0 ? random() % 40 : 0)));
            std::string with = random() % 4 == 0 ? "" : kPieces[random() % kPieces.size()];
            // Now and then a hyphen put at a line's end or taken off it, the next line as it was.
            std::size_t line_end = text.find('\n', from);
            if (line_end != std::string::npos && line_end > 0 && text[line_end - 1] == '\r') --line_end;
            if (random() % 3 == 0 && line_end != std::string::npos && line_end > 0) {
                const bool hyphen = text[line_end - 1] == '-';
                from = hyphen ? line_end - 1 : line_end;
                to = line_end;
                with = hyphen ? "" : "-";
            }
            const json range = {{"start", testing::position_at(text, from, utf16)},
                                {"end", testing::position_at(text, to, utf16)}};
            text.replace(from, to - from, with);
            changes.push_back({{"range", range}, {"text", with}});
        }
        client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", changes}});
        const std::optional<json> published = client.latest_diagnostics(uri);
        ASSERT_TRUE(published) << version;
        ASSERT_EQ(as_check_lines(published->at("params")["diagnostics"], text, utf16), checked(text))
            << "after version " << version << ": " << changes.dump();
    }
    EXPECT_EQ(client.shut_down().exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Encodings, LspSessions,
                         ::testing::Values(Session{"Utf16ByDefault", {}, "utf-16"},
                                           Session{"Utf8WhenOffered", {"utf-16", "utf-8"}, "utf-8"},
                                           Session{"Utf16WhenUtf8IsNotOffered", {"utf-32", "utf-16"}, "utf-16"}),
                         [](const ::testing::TestParamInfo<Session>& info) { return info.param.name; });

// In the process: a change has only the lines it touched, and the line after them, judged
// again, and leaves the same words as a document judged afresh.
TEST_F(LspTest, AChangeJudgesOnlyItsLinesAndTheNextAgain) {
    std::unique_ptr<Dictionary> dictionary = load_dictionary_at(dictionary_path().string()).dictionary;
    ASSERT_TRUE(dictionary);
    WordJudge judge(*dictionary);
    ChunkDecoder decoder(TextEncoding::Utf8);
    struct Case {
        const char* what;
        TextPosition start, end;
        std::string text;
        std::size_t judged;
    };
    const std::vector<Case> cases = {
        {"a word inside a line", {3, 2}, {3, 4}, "ашибка", 2},
        {"the hyphen at a line's end", {5, 0}, {5, 100}, "ашибка при-", 2},
        {"three lines made one", {2, 3}, {4, 1}, "ниизвестное", 2},
        {"one line made three", {6, 0}, {6, 0}, "новая ашибка\nещё\n", 4},
        {"the last line", {8, 0}, {8, 0}, "ошыбка", 1},
        {"past the end", {50, 0}, {60, 0}, "\nконец", 2},
        {"nothing at all", {1, 1}, {1, 1}, "", 2},
    };
    std::string text;
    for (int i = 0; i < 9; ++i) text += "Строчка " + std::to_string(i) + " с ашибкой и слово-\n";
    text.pop_back();
    for (const Case& c : cases) {
        TextDocument document(text, 1);
        DocumentSpelling spelling(PositionEncoding::Utf16);
        spelling.lines_changed({0, 0, document.line_count()});
        spelling.bring_up_to_date(document, decoder, judge);
        spelling.lines_changed(document.replace(c.start, c.end, c.text, PositionEncoding::Utf16));
        spelling.bring_up_to_date(document, decoder, judge);
        EXPECT_EQ(spelling.lines_judged(), c.judged) << c.what;

        DocumentSpelling afresh(PositionEncoding::Utf16);
        afresh.lines_changed({0, 0, document.line_count()});
        afresh.bring_up_to_date(document, decoder, judge);
        ASSERT_EQ(spelling.line_count(), afresh.line_count()) << c.what;
        for (std::size_t line = 0; line < afresh.line_count(); ++line) {
            const auto& words = spelling.unknown_words(line);
            const auto& expected = afresh.unknown_words(line);
            ASSERT_EQ(words.size(), expected.size()) << c.what << ", line " << line;
            for (std::size_t i = 0; i < words.size(); ++i) {
                EXPECT_EQ(words[i].begin, expected[i].begin) << c.what;
                EXPECT_EQ(words[i].end_unit, expected[i].end_unit) << c.what;
            }
        }
    }
}

// Bad input: what the server answers, and that it answers the next request as ever.
struct BadInput {
    const char* what;
    std::string bytes;
    bool replied;        // an error reply comes before the next request's answer
    int code;            // its code
    bool without_id;     // it has no id (the message's own could not be read)
};

std::string request_body(int id, const std::string& method, const json& params) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump();
}

const std::vector<BadInput> kBadInputs = {
    {"a header without Content-Length", "Content-Lenght: 2\r\n\r\n{}", true, -32700, true},
    {"a length that is no number", "Content-Length: twelve\r\n\r\n", true, -32700, true},
    {"a header line without a colon", "Content-Length 2\r\n\r\n{}", true, -32700, true},
    {"a body that is not JSON", testing::frame("{\"jsonrpc\": \"2.0\", \"id\": 5, "), true, -32700, true},
    // Read with U+FFFD for the bad byte: the method is one the server does not have.
    {"a body that is not UTF-8", testing::frame("{\"jsonrpc\":\"2.0\",\"id\":904,\"method\":\"\xFF\"}"), true, -32601, false},
    {"JSON that is no request", testing::frame("[1, 2, 3]"), true, -32600, true},
    {"an unknown method", testing::frame(request_body(900, "textDocument/hover", json::object())), true, -32601, false},
    {"an unknown notification", testing::frame(R"({"jsonrpc":"2.0","method":"$/unheardOf","params":{}})"), false, 0, false},
    {"a code action in a document never opened",
     testing::frame(request_body(901, "textDocument/codeAction",
                                 {{"textDocument", {{"uri", "file:///never"}}},
                                  {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                                  {"context", {{"diagnostics", json::array()}}}})),
     true, -32602, false},
    {"a change to a document never opened",
     testing::frame(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///never","version":2},"contentChanges":[{"text":"x"}]}})"),
     false, 0, false},
    {"parameters of the wrong shape", testing::frame(request_body(902, "textDocument/codeAction", {{"textDocument", 7}})), true,
     -32602, false},
    {"a document whose text is a number",
     testing::frame(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///n","version":1,"text":7}}})"),
     false, 0, false},
    {"an unknown command", testing::frame(request_body(903, "workspace/executeCommand", {{"command", "rm"}})), true, -32602, false},
    {"arrays nested a million deep", testing::frame(std::string(1'000'000, '[')), true, -32600, true},
    {"a body over 64 MiB", "Content-Length: 67108865\r\n\r\n" + std::string(67108865, ' '), true, -32600, true},
};

void PrintTo(const BadInput& bad, std::ostream* out) { *out << bad.what; }

class LspBadInput : public LspTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(LspBadInput, GetsItsErrorAndTheServerGoesOn) {
    const BadInput& bad = GetParam();
    LspClient client;
    client.initialize({{"dictionary", dictionary_path().string()}});
    client.send_raw(bad.bytes);
    const int probe = client.request("textDocument/codeAction",
                                     {{"textDocument", {{"uri", "file:///probe"}}},
                                      {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}}});
    std::optional<json> error;
    std::optional<json> answer = client.next_message_where([&](const json& m) {
        if (m.contains("error") && !(m.contains("id") && m["id"] == probe)) {
            if (!error) error = m;
            return false;
        }
        return m.contains("id") && m["id"] == probe;
    });
    ASSERT_TRUE(answer) << bad.what << ": the server did not answer after it";
    EXPECT_EQ((*answer)["error"]["code"], -32602) << "the probe names a document never opened";
    if (bad.replied) {
        ASSERT_TRUE(error) << bad.what;
        EXPECT_EQ((*error)["error"]["code"], bad.code) << bad.what << ": " << error->dump();
        if (bad.without_id) {
            EXPECT_TRUE((*error)["id"].is_null()) << bad.what;
        }
    } else {
        EXPECT_FALSE(error) << bad.what << ": " << error->dump();
    }
    const testing::RunResult run = client.shut_down();
    EXPECT_EQ(run.exit_code, 0) << bad.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, LspBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return "Case" + std::to_string(info.index); });

// How a session ends: the exit status, and what ends it.
TEST_F(LspTest, EndsAsTheProtocolSays) {
    struct Ending {
        const char* what;
        bool shutdown;
        bool exit;
        int status;
    };
    for (const Ending& ending : {Ending{"shutdown and exit", true, true, 0}, Ending{"exit alone", false, true, 1},
                                 Ending{"the input's end after shutdown", true, false, 0},
                                 Ending{"the input's end alone", false, false, 1}}) {
        LspClient client;
        client.initialize({{"dictionary", dictionary_path().string()}});
        if (ending.shutdown) {
            const std::optional<json> reply = client.request_sync("shutdown", nullptr);
            ASSERT_TRUE(reply);
            EXPECT_TRUE((*reply)["result"].is_null());
            // After shutdown, requests are refused.
            const std::optional<json> refused = client.request_sync("textDocument/codeAction", json::object());
            ASSERT_TRUE(refused);
            EXPECT_EQ((*refused)["error"]["code"], -32600);
        }
        if (ending.exit) client.notify("exit", nullptr);
        const testing::RunResult run = client.finish();
        EXPECT_FALSE(run.timed_out) << ending.what;
        EXPECT_EQ(run.exit_code, ending.status) << ending.what;
    }
}

TEST_F(LspTest, RequestsBeforeInitializeAreRefused) {
    LspClient client;
    const std::optional<json> reply = client.request_sync("textDocument/codeAction", json::object());
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"]["code"], -32002);
    client.initialize({{"dictionary", dictionary_path().string()}});
    const std::optional<json> again = client.request_sync("initialize", json::object());
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["error"]["code"], -32600);
    EXPECT_EQ(client.shut_down().exit_code, 0);
}

TEST_F(LspTest, EndsWhenTheClientProcessIsGone) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);  // reaped: no process has this id now
    LspClient client;
    client.request_sync("initialize", {{"processId", child}, {"capabilities", json::object()},
                                       {"initializationOptions", {{"dictionary", dictionary_path().string()}}}});
    // Input stays open: only the client's absence can end the server.
    const testing::RunResult run = [&] {
        while (client.next_message()) {
        }
        return client.finish();
    }();
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 1);
}

TEST_F(LspTest, CutShortInputEndsTheServerQuietly) {
    for (const std::string& cut : {std::string("Content-Length: 100\r\n\r\n{\"jsonrpc\""), std::string("Content-Le"),
                                   std::string("Content-Length: 5\r\n")}) {
        testing::RunOptions options;
        options.input = cut;
        const testing::RunResult run = testing::run_program(testing::program_path("qlm"), {"lsp"}, options);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.exit_code, 1) << cut;
        EXPECT_EQ(run.signal, 0);
    }
}

// Which dictionary the server judges with: two dictionaries that know one word each tell.
TEST_F(LspTest, FindsItsDictionary) {
    const std::filesystem::path alpha = scratch / "alpha" / "A.QLM";
    const std::filesystem::path beta = scratch / "beta" / "B.QLM";
    write_dictionary(alpha, {"альфа"});
    write_dictionary(beta, {"бета"});
    write_dictionary(scratch / "system" / "quillmark" / "ru.QLM", {"альфа"});
    write_dictionary(scratch / "enchant" / "quillmark" / "ru_RU.QLM", {"бета"});
    write_dictionary(scratch / "xdg" / "enchant" / "quillmark" / "ru.QLM", {"альфа"});
    write_dictionary(scratch / "ws" / "dicts" / "W.QLM", {"бета"});
    struct Case {
        const char* what;
        std::vector<std::string> args;
        json options;
        std::map<std::string, std::string> env;
        std::string root;
        const char* unknown;  // the word of "альфа бета" reported, or null when no dictionary
    };
    const std::vector<Case> cases = {
        {"initializationOptions", {"--dictionary=" + beta.string()}, {{"dictionary", alpha.string()}}, {}, "", "бета"},
        {"--dictionary", {"--dictionary=" + beta.string()}, nullptr, {}, "", "альфа"},
        {"ENCHANT_CONFIG_DIR", {}, nullptr,
         {{"ENCHANT_CONFIG_DIR", (scratch / "enchant").string()}, {"XDG_CONFIG_HOME", (scratch / "xdg").string()}}, "", "альфа"},
        {"XDG_CONFIG_HOME", {}, nullptr, {{"XDG_CONFIG_HOME", (scratch / "xdg").string()}}, "", "бета"},
        {"HOME's .config", {}, nullptr, {{"HOME", (scratch / "nohome").string()}}, "", nullptr},
        {"a path relative to the workspace root", {}, {{"dictionary", "dicts/W.QLM"}}, {}, (scratch / "ws").string(), "альфа"},
        {"a dictionary that is not there", {"--dictionary=" + (scratch / "none.QLM").string()}, nullptr, {}, "", nullptr},
        {"a dictionary that is no dictionary", {"--dictionary=" + (scratch / "alpha").string()}, nullptr, {}, "", nullptr},
    };
    for (const Case& c : cases) {
        testing::RunOptions options;
        options.env = c.env;
        LspClient client(c.args, options);
        const json root = c.root.empty() ? json(nullptr) : json(file_uri(c.root));
        client.initialize(c.options, {}, root);
        client.notify("textDocument/didOpen",
                      {{"textDocument", {{"uri", "file:///t"}, {"languageId", "text"}, {"version", 1}, {"text", "альфа бета\n"}}}});
        // A request after the document, so that whatever it gave has come before the answer.
        client.request_sync("workspace/executeCommand", {{"command", "none"}});
        std::vector<std::string> reported;
        bool error_shown = false;
        for (const json& m : client.received()) {
            if (m.value("method", "") == "window/showMessage" && m["params"]["type"] == 1) error_shown = true;
            if (m.value("method", "") != "textDocument/publishDiagnostics") continue;
            for (const json& d : m["params"]["diagnostics"]) reported.push_back(d["message"]);
        }
        if (c.unknown == nullptr) {
            EXPECT_TRUE(error_shown) << c.what;
            EXPECT_TRUE(reported.empty()) << c.what;
        } else {
            EXPECT_FALSE(error_shown) << c.what;
            EXPECT_EQ(reported, std::vector<std::string>{"unknown word \"" + std::string(c.unknown) + "\""}) << c.what;
        }
        EXPECT_EQ(client.shut_down().exit_code, 0) << c.what << ": the server stays up";
    }
}

TEST_F(LspTest, SeverityIsInformationUnlessTheOptionsSayOtherwise) {
    for (const auto& [given, expected] : std::vector<std::pair<json, int>>{
             {nullptr, 3}, {"warning", 2}, {1, 1}, {"hint", 4}, {"loud", 3}, {9, 3}}) {
        LspClient client;
        json options = {{"dictionary", dictionary_path().string()}};
        if (!given.is_null()) options["severity"] = given;
        client.initialize(options);
        client.notify("textDocument/didOpen",
                      {{"textDocument", {{"uri", "file:///s"}, {"languageId", "text"}, {"version", 1}, {"text", "ашибка\n"}}}});
        const std::optional<json> published = client.diagnostics("file:///s");
        ASSERT_TRUE(published);
        ASSERT_EQ(published->at("params")["diagnostics"].size(), 1u);
        EXPECT_EQ(published->at("params")["diagnostics"][0]["severity"], expected) << given.dump();
        client.shut_down();
    }
}

// The quick fixes at each unknown word: its first five suggestions, as qlm suggest gives
// them, each an edit of the word's range alone; then the one that adds the word.
TEST_F(LspTest, QuickFixesAreTheFirstSuggestions) {
    const std::string text = "Тут ашибка, 😀 и проверко.\nДлинная страка, и слава, и Превет в канце.\nЪЫЪ\n";
    // "WORD: S1, S2, ..." from qlm suggest.
    auto suggested = [&](const std::string& word) {
        const testing::RunResult run =
            testing::run_program(testing::program_path("qlm"), {"suggest", dictionary_path().string(), word}, {});
        std::vector<std::string> words;
        const std::string prefix = word + ":";
        EXPECT_EQ(run.out.rfind(prefix, 0), 0u) << run.out << run.err;
        std::string_view rest = std::string_view(run.out).substr(std::min(prefix.size(), run.out.size()));
        if (rest.ends_with('\n')) rest.remove_suffix(1);
        while (!rest.empty()) {
            rest.remove_prefix(rest.starts_with(", ") ? 2 : rest.starts_with(' ') ? 1 : 0);
            const std::size_t comma = rest.find(", ");
            words.emplace_back(rest.substr(0, comma));
            rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma);
        }
        return words;
    };
    LspClient client;
    client.initialize({{"dictionary", dictionary_path().string()}});
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", "file:///q"}, {"languageId", "text"}, {"version", 1}, {"text", text}}}});
    const std::optional<json> published = client.diagnostics("file:///q");
    ASSERT_TRUE(published);
    const json& diagnostics = published->at("params")["diagnostics"];
    ASSERT_EQ(as_check_lines(diagnostics, text, true), checked(text));
    std::size_t with_suggestions = 0;
    for (const json& diagnostic : diagnostics) {
        const std::string line(testing::lines_of(text)[diagnostic["range"]["start"]["line"].get<std::size_t>()]);
        const std::size_t begin = testing::byte_of(line, diagnostic["range"]["start"]["character"], true);
        const std::size_t end = testing::byte_of(line, diagnostic["range"]["end"]["character"], true);
        const std::string word = line.substr(begin, end - begin);
        std::vector<std::string> expected = suggested(word);
        if (expected.size() > 5) expected.resize(5);
        with_suggestions += !expected.empty();

        // A range that is a place inside the word.
        json place = diagnostic["range"]["start"];
        place["character"] = place["character"].get<int>() + 1;
        const std::optional<json> reply = client.request_sync(
            "textDocument/codeAction",
            {{"textDocument", {{"uri", "file:///q"}}}, {"range", {{"start", place}, {"end", place}}}, {"context", {{"diagnostics", json::array()}}}});
        ASSERT_TRUE(reply);
        const json& actions = (*reply)["result"];
        ASSERT_EQ(actions.size(), expected.size() + 1) << word << ": " << reply->dump();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const json& edits = actions[i]["edit"]["changes"]["file:///q"];
            ASSERT_EQ(edits.size(), 1u) << word;
            EXPECT_EQ(edits[0]["newText"], expected[i]) << word;
            EXPECT_EQ(edits[0]["range"], diagnostic["range"]) << word;
            EXPECT_EQ(actions[i]["kind"], "quickfix");
            EXPECT_EQ(actions[i]["diagnostics"][0]["range"], diagnostic["range"]);
        }
        EXPECT_EQ(actions.back()["command"]["command"], "qlm.addToDictionary") << word;
    }
    EXPECT_GT(with_suggestions, 0u);
    client.shut_down();
}

// A long line's words are judged whole, past and across the builder's 254-byte cut: of a
// line of known words with привет typed with a Latin e at column 331, that word alone is
// underlined, and its first quick fix is привет.
TEST_F(LspTest, ALongLinesWordsAreJudgedWholeAndALatinLookalikeIsPutRight) {
    std::string line;
    for (int i = 0; i < 30; ++i) line += "привет мир ";
    const std::string text = line + "прив\x65т конец\n";
    LspClient client;
    client.initialize({{"dictionary", dictionary_path().string()}});
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", "file:///long"}, {"languageId", "text"}, {"version", 1}, {"text", text}}}});
    const std::optional<json> published = client.diagnostics("file:///long");
    ASSERT_TRUE(published);
    const json& diagnostics = published->at("params")["diagnostics"];
    ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
    const json range = diagnostics[0]["range"];
    EXPECT_EQ(range["start"], json({{"line", 0}, {"character", 330}}));
    EXPECT_EQ(range["end"], json({{"line", 0}, {"character", 336}}));
    const std::optional<json> reply = client.request_sync(
        "textDocument/codeAction",
        {{"textDocument", {{"uri", "file:///long"}}}, {"range", range}, {"context", {{"diagnostics", json::array()}}}});
    ASSERT_TRUE(reply);
    const json& actions = (*reply)["result"];
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions[0]["edit"]["changes"]["file:///long"][0]["newText"], "привет") << reply->dump();
    client.shut_down();
}

// The code actions at an unknown word, and the command that adds it: into the user's own
// dictionary only, saved so that qlm check knows the word too.
TEST_F(LspTest, AddsAWordToTheUsersOwnDictionaryOnly) {
    struct Case {
        const char* what;
        std::filesystem::path dictionary;
        std::string root;
        bool added;
    };
    const std::filesystem::path elsewhere = scratch / "elsewhere" / "ru.QLM";
    const std::filesystem::path in_workspace = scratch / "ws" / "ru.QLM";
    write_dictionary(elsewhere, kKnownWords);
    write_dictionary(in_workspace, kKnownWords);
    std::filesystem::create_directories(scratch / "home" / "links");
    std::filesystem::create_symlink(elsewhere, scratch / "home" / "links" / "ru.QLM");
    const std::vector<Case> cases = {
        {"under the home folder", dictionary_path(), "", true},
        {"under the workspace", in_workspace, (scratch / "ws").string(), true},
        {"outside both", elsewhere, (scratch / "ws").string(), false},
        {"a link from home to elsewhere", scratch / "home" / "links" / "ru.QLM", "", false},
    };
    const std::string text = "Тут ашибка и ашибка.\nИ ещё ашибка.\n";
    for (const Case& c : cases) {
        const std::string before = testing::read_file(c.dictionary);
        testing::RunOptions options;
        options.env = {{"HOME", (scratch / "home").string()}};
        LspClient client({}, options);
        client.initialize({{"dictionary", c.dictionary.string()}}, {}, c.root.empty() ? json(nullptr) : json(file_uri(c.root)));
        client.notify("textDocument/didOpen",
                      {{"textDocument", {{"uri", "file:///a"}, {"languageId", "text"}, {"version", 1}, {"text", text}}}});
        std::optional<json> published = client.diagnostics("file:///a");
        ASSERT_TRUE(published);
        ASSERT_EQ(published->at("params")["diagnostics"].size(), 3u);

        const json& first = published->at("params")["diagnostics"][0];
        const std::optional<json> actions = client.request_sync(
            "textDocument/codeAction",
            {{"textDocument", {{"uri", "file:///a"}}}, {"range", first["range"]}, {"context", {{"diagnostics", {first}}}}});
        ASSERT_TRUE(actions);
        const json* add = nullptr;
        for (const json& action : (*actions)["result"])
            if (action.contains("command")) add = &action;
        ASSERT_NE(add, nullptr) << actions->dump();
        EXPECT_EQ((*add)["kind"], "quickfix");
        EXPECT_EQ((*add)["diagnostics"][0]["range"], first["range"]);
        EXPECT_EQ((*add)["command"]["arguments"], json::array({"ашибка"}));

        const std::optional<json> done = client.request_sync("workspace/executeCommand", (*add)["command"]);
        ASSERT_TRUE(done);
        EXPECT_TRUE((*done)["result"].is_null()) << done->dump();
        if (c.added) {
            // Republished before the command's answer.
            published.reset();
            for (const json& m : client.received())
                if (m.value("method", "") == "textDocument/publishDiagnostics") published = m;
            ASSERT_TRUE(published) << c.what;
            EXPECT_TRUE(published->at("params")["diagnostics"].empty()) << c.what << ": " << published->dump();
            EXPECT_TRUE(checked(text, c.dictionary).empty()) << c.what << ": the file knows the word";
        } else {
            bool refused = false;
            for (const json& m : client.received())
                refused |= m.value("method", "") == "window/showMessage" && m["params"]["type"] == 1;
            EXPECT_TRUE(refused) << c.what;
            EXPECT_EQ(testing::read_file(c.dictionary), before) << c.what << ": the file is as it was";
        }
        EXPECT_EQ(client.shut_down().exit_code, 0);
    }
}

}  // namespace
}  // namespace qlm
