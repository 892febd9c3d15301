// qlm lsp where a client's messages are odd or many, through the tests' own client and the
// real server: random edits (single characters taken out, line feeds and carriage returns
// alone, astral characters, stress marks) leave the diagnostics of a fresh open of the same
// text; a burst of changes is published once it settles, and only diagnostics that differ
// are sent; a client that reads nothing holds the server up no more than its own pipe;
// positions that are no whole numbers, and bytes that are not UTF-8, lose no change and no
// document; settings changed while the server runs; diagnostics pulled; and the code actions'
// kinds and preferred fix. Every wait is bounded by the client's timeout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "qlm/lsp_utf8_repair.h"
#include "tests/lsp_client.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

using testing::json;
using testing::LspClient;

const std::vector<std::string> kKnownWords = {"привет", "мир", "это", "проверка", "слов", "вторая", "строчка",
                                              "с", "и", "ещё", "одна", "ударение", "перед", "словом", "текст",
                                              "новая", "слово", "тут", "конец", "ошибка"};

class LspProtocolTest : public ::testing::Test {
protected:
    void SetUp() override { testing::write_dictionary(dictionary_path(), kKnownWords); }
    std::filesystem::path dictionary_path() const { return scratch / "home" / "ru.QLM"; }
    // Options with the test's dictionary and the delay given (-1: the server's own).
    json options(int delay = 0) const {
        json given = {{"dictionary", dictionary_path().string()}};
        if (delay >= 0) given["diagnosticDelay"] = delay;
        return given;
    }
    testing::ScratchDir scratch;
};

void open(LspClient& client, const std::string& uri, const std::string& text, const std::string& language = "text") {
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"languageId", language}, {"version", 1}, {"text", text}}}});
}

json change_body(const std::string& uri, int version, const json& changes) {
    return {{"jsonrpc", "2.0"},
            {"method", "textDocument/didChange"},
            {"params", {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", changes}}}};
}

// The diagnostics the server publishes on opening text afresh, under a uri of its own that
// is closed again.
json fresh_diagnostics(LspClient& client, const std::string& text) {
    static int opened = 0;
    const std::string uri = "file:///fresh-" + std::to_string(++opened) + ".txt";
    open(client, uri, text);
    const std::optional<json> published = client.diagnostics(uri);
    client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    return published ? published->at("params")["diagnostics"] : json("no diagnostics published");
}

json latest_items(LspClient& client, const std::string& uri) {
    const std::optional<json> published = client.latest_diagnostics(uri);
    return published ? published->at("params")["diagnostics"] : json("no diagnostics published");
}

std::vector<std::string> words_of(const json& diagnostics) {
    std::vector<std::string> words;
    for (const json& d : diagnostics) words.push_back(d.value("message", ""));
    return words;
}

std::size_t publications_for(const LspClient& client, const std::string& uri) {
    return std::count_if(client.received().begin(), client.received().end(), [&](const json& m) {
        return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri;
    });
}

std::vector<std::string> logged(const LspClient& client) {
    std::vector<std::string> messages;
    for (const json& m : client.received())
        if (m.value("method", "") == "window/logMessage") messages.push_back(m["params"]["message"]);
    return messages;
}

bool any_holds(const std::vector<std::string>& messages, const std::string& part) {
    return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

// The change that replaces bytes [from, to) of text with `with`, in the client's own counting
// (lines ended by line feeds; a carriage return a character like any other).
json range_change(const std::string& text, std::size_t from, std::size_t to, const std::string& with, bool utf16) {
    return {{"range", {{"start", testing::position_at(text, from, utf16)}, {"end", testing::position_at(text, to, utf16)}}},
            {"text", with}};
}

// A lone carriage return, as an edit leaves it or makes it: the server's text is the
// client's, and so are its diagnostics those of a fresh open.
TEST_F(LspProtocolTest, ALoneCarriageReturnIsReadAsAFreshOpenReadsIt) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t from, to;
        std::string with;
    };
    const std::string crlf = "сабака\r\nжыраф\n";
    const std::size_t cr = crlf.find('\r');
    const std::vector<Case> cases = {
        {"the line feed of a CR LF taken out", crlf, cr + 1, cr + 2, ""},
        {"its carriage return taken out", crlf, cr, cr + 1, ""},
        {"a line feed put after a lone carriage return", "сабака\rжыраф\n", cr + 1, cr + 1, "\n"},
        {"a carriage return put inside a word", "сабакажыраф\n", cr, cr, "\r"},
        {"a carriage return put before a line feed", "сабака\nжыраф\n", cr, cr, "\r"},
    };
    for (const bool utf16 : {true, false}) {
        LspClient client;
        client.initialize(options(), utf16 ? std::vector<std::string>{} : std::vector<std::string>{"utf-8"});
        for (const Case& c : cases) {
            const std::string uri = "file:///cr.txt";
            open(client, uri, c.text);
            ASSERT_TRUE(client.diagnostics(uri));
            client.notify("textDocument/didChange",
                          change_body(uri, 2, json::array({range_change(c.text, c.from, c.to, c.with, utf16)}))["params"]);
            std::string changed = c.text;
            changed.replace(c.from, c.to - c.from, c.with);
            EXPECT_EQ(latest_items(client, uri), fresh_diagnostics(client, changed)) << c.what << (utf16 ? " (UTF-16)" : "");
            client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
        }
        const json lone = fresh_diagnostics(client, "сабака\rжыраф\n");
        EXPECT_EQ(lone.size(), 2u) << "a carriage return parts words: " << lone.dump();
        EXPECT_EQ(client.shut_down().exit_code, 0);
    }
}

// Random edits, seeded, on a text of every kind of line end: a character taken out (a lone
// CR or LF among them), or a piece put in anywhere, even between the CR and the LF of a line's
// end. After each, the diagnostics are those of a fresh open of the client's text.
TEST_F(LspProtocolTest, RandomEditsLeaveTheDiagnosticsOfAFreshOpen) {
    static const std::vector<std::string> kPieces = {"\r", "\n", "\r\n", "😀", "\xCC\x81", "ашибка", " ", "-\n",
                                                     "при-", "Слово", "ё", "x", "\t", "𝔸"};
    for (const bool utf16 : {true, false}) {
        std::mt19937 random(utf16 ? 29 : 31);
        LspClient client;
        client.initialize(options(), utf16 ? std::vector<std::string>{} : std::vector<std::string>{"utf-16", "utf-8"});
        const std::string uri = "file:///random.txt";
        std::string text = "Привет, мир! Это праверка слов.\r\nВторая строчка с ашибкой 😀 ащибка\rи ещё одна.\n"
                           "Ударе\xCC\x81ние перед нязнакомым словом.\r\r\nтекст стро-\nка конец";
        open(client, uri, text);
        ASSERT_TRUE(client.diagnostics(uri));
        // The start of the character at or before offset.
        auto character_start = [&](std::size_t offset) {
            while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
            return offset;
        };
        for (int version = 2; version < 160; ++version) {
            const std::size_t from = character_start(random() % (text.size() + 1));
            std::size_t to = from;
            std::string with;
            if (random() % 2 == 0 && from < text.size()) {
                to = from + testing::character_units(std::string_view(text).substr(from), false).bytes;
            } else {
                with = kPieces[random() % kPieces.size()];
            }
            const json change = range_change(text, from, to, with, utf16);
            text.replace(from, to - from, with);
            client.notify("textDocument/didChange", change_body(uri, version, json::array({change}))["params"]);
            ASSERT_EQ(latest_items(client, uri), fresh_diagnostics(client, text))
                << "after version " << version << ": " << change.dump() << " on " << json(text).dump();
        }
        EXPECT_EQ(client.shut_down().exit_code, 0);
    }
}

// Many changes written at once, with a settle delay the test chooses: one publication once
// they have settled, of the last text; an edit that changes no diagnostic publishes nothing;
// a document closed and opened again is published again.
TEST_F(LspProtocolTest, ABurstIsPublishedOnceItSettles) {
    LspClient client;
    client.initialize(options(400));
    const std::string uri = "file:///burst.txt";
    std::string text = "Привет, мир! Тут ашибка.\n";
    open(client, uri, text);
    ASSERT_TRUE(client.diagnostics(uri));
    std::string burst;
    int version = 1;
    for (int i = 0; i < 120; ++i) {
        const std::string with = i % 3 == 0 ? "ы" : "ашипка ";
        burst += testing::frame(change_body(uri, ++version, json::array({range_change(text, 0, 0, with, true)})).dump());
        text.insert(0, with);
    }
    client.send_raw(burst);
    const std::optional<json> published = client.diagnostics(uri);
    ASSERT_TRUE(published);
    EXPECT_EQ(published->at("params")["version"], version);
    ASSERT_TRUE(client.request_sync("qlm/probe", json::object()));
    EXPECT_EQ(publications_for(client, uri), 2u) << "one on opening, one for the burst";
    EXPECT_EQ(published->at("params")["diagnostics"], fresh_diagnostics(client, text));

    // Taken on at once from here: a space at the end changes no diagnostic.
    client.notify("workspace/didChangeConfiguration", {{"settings", {{"diagnosticDelay", 0}}}});
    client.notify("textDocument/didChange",
                  change_body(uri, ++version, json::array({range_change(text, text.size(), text.size(), " ", true)}))["params"]);
    client.notify("textDocument/didChange",
                  change_body(uri, ++version, json::array({range_change(text, 0, 0, "ашибко ", true)}))["params"]);
    const std::optional<json> after = client.diagnostics(uri);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->at("params")["version"], version) << "the space was not published";

    client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    ASSERT_TRUE(client.diagnostics(uri));
    open(client, uri, "Тут ашибка.\n");
    const std::optional<json> reopened = client.diagnostics(uri);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->at("params")["diagnostics"].size(), 1u);
    EXPECT_EQ(client.shut_down().exit_code, 0);
}

// A client that reads nothing while it writes a thousand changes, each of which changes 170 kB
// of diagnostics: the server takes them all (it waits on no full pipe), and what it then sends
// is the diagnostics it was writing and the last, not one per change.
TEST_F(LspProtocolTest, AClientThatReadsSlowlyHoldsUpOnlyItsOwnPipe) {
    LspClient client;
    client.initialize(options());
    const std::string uri = "file:///slow.txt";
    std::string text;
    for (int i = 0; i < 300; ++i) text += "ашибка ашипка ащибка ашыбка ошибко\n";
    open(client, uri, text);
    ASSERT_TRUE(client.diagnostics(uri));
    std::string changes;
    int version = 1;
    for (int i = 0; i < 1000; ++i) {
        changes += testing::frame(change_body(uri, ++version, json::array({range_change(text, 0, 0, "ы", true)})).dump());
        text.insert(0, "ы");
    }
    // Then notifications that ask for nothing, more than the pipe and the server's read hold:
    // once they are taken, the changes before them have all been handled.
    for (int i = 0; i < 4000; ++i) changes += testing::frame(R"({"jsonrpc":"2.0","method":"$/qlm.nothing","params":{}})");
    ASSERT_TRUE(client.send_raw_without_reading(changes)) << "the server stopped taking input";
    const std::optional<json> last = client.latest_diagnostics(uri);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->at("params")["version"], version);
    EXPECT_LE(publications_for(client, uri), 3u) << "on opening, the one being written, and the last";
    EXPECT_EQ(last->at("params")["diagnostics"], fresh_diagnostics(client, text));
    EXPECT_EQ(client.shut_down().exit_code, 0);
}

// Positions that are no whole numbers: each taken as past the end (a negative one as 0), the
// change made, and the user told.
TEST_F(LspProtocolTest, PositionsThatAreNoWholeNumbersAreClampedAndTold) {
    const std::string text = "Тут ашибка\nи мир\n";
    struct Case {
        const char* what;
        std::string start;  // a JSON position, written as the client would write it
        std::string end;
        std::string changed;  // the text after " ашипка" is put in between
    };
    const std::vector<Case> cases = {
        {"a line past 2^64", R"({"line":18446744073709551616,"character":0})", R"({"line":18446744073709551616,"character":0})",
         text + " ашипка"},
        {"a line of 1e300", R"({"line":1e300,"character":0})", R"({"line":1e300,"character":0})", text + " ашипка"},
        {"a character that is a fraction", R"({"line":0,"character":2.5})", R"({"line":0,"character":2.5})",
         "Тут ашибка ашипка\nи мир\n"},
        {"a negative fraction", R"({"line":-0.5,"character":-3.5})", R"({"line":0,"character":0})", " ашипкаТут ашибка\nи мир\n"},
    };
    LspClient client;
    client.initialize(options());
    for (const Case& c : cases) {
        const std::string uri = "file:///clamped.txt";
        open(client, uri, text);
        ASSERT_TRUE(client.diagnostics(uri));
        const std::size_t logs_before = logged(client).size();
        client.send_raw(testing::frame(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":)"
                                       R"({"uri":"file:///clamped.txt","version":2},"contentChanges":[{"range":{"start":)" +
                                       c.start + R"(,"end":)" + c.end + R"(},"text":" ашипка"}]}})"));
        EXPECT_EQ(latest_items(client, uri), fresh_diagnostics(client, c.changed)) << c.what;
        const std::vector<std::string> logs = logged(client);
        EXPECT_TRUE(any_holds({logs.begin() + logs_before, logs.end()}, "not a whole number")) << c.what;
        client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    }
    EXPECT_EQ(client.shut_down().exit_code, 0);
}

// Bytes that are not UTF-8 in a document: read as U+FFFD, the document kept (its diagnostics
// those of the text with U+FFFD written in their place, columns counted after it), and told.
TEST_F(LspProtocolTest, BytesThatAreNotUtf8AreReadAsReplacementCharacters) {
    const std::string replaced = "\xEF\xBF\xBD";
    for (const bool utf16 : {true, false}) {
        LspClient client;
        client.initialize(options(), utf16 ? std::vector<std::string>{} : std::vector<std::string>{"utf-8"});
        // A stray byte, a character cut short, an overlong form and a surrogate.
        std::string body = json{{"jsonrpc", "2.0"},
                                {"method", "textDocument/didOpen"},
                                {"params", {{"textDocument", {{"uri", "file:///bad.txt"}, {"languageId", "text"}, {"version", 1},
                                                              {"text", "Тут @1ашибка @2 и @3мир @4ашипка\n"}}}}}}
                               .dump();
        for (const auto& [mark, bytes] : std::vector<std::pair<std::string, std::string>>{
                 {"@1", "\xFF"}, {"@2", "\xD0"}, {"@3", "\xC0\xAF"}, {"@4", "\xED\xA0\x80"}})
            body.replace(body.find(mark), mark.size(), bytes);
        client.send_raw(testing::frame(body));
        const std::optional<json> published = client.diagnostics("file:///bad.txt");
        ASSERT_TRUE(published) << "the document is kept";
        const std::string read_as = "Тут " + replaced + "ашибка " + replaced + " и " + replaced + replaced + "мир " +
                                    replaced + replaced + replaced + "ашипка\n";
        EXPECT_EQ(published->at("params")["diagnostics"], fresh_diagnostics(client, read_as));
        EXPECT_TRUE(any_holds(logged(client), "U+FFFD"));
        EXPECT_EQ(client.shut_down().exit_code, 0);
    }
}

// In the process: each maximal ill-formed subsequence is one U+FFFD (a lead byte and the
// continuations that fit it, cut short; or a byte that begins nothing), as editors show them.
TEST(Utf8Repair, EachIllFormedSequenceIsOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string text, repaired;
        std::size_t replaced;
    };
    const std::vector<Case> cases = {
        {"well-formed, astral included", "мир 😀 a", "мир 😀 a", 0},
        {"a byte that begins nothing", "a\xFF" "b", "a" + r + "b", 1},
        {"a character cut short at the end", "a\xD0", "a" + r, 1},
        {"a lead byte before another character", "\xD0Ж", r + "Ж", 1},
        {"three bytes of four, then ASCII", "\xF0\x9F\x98x", r + "x", 1},
        {"an overlong form", "\xC0\xAF", r + r, 2},
        {"a surrogate", "\xED\xA0\x80", r + r + r, 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r, 4},
        {"a lone continuation byte", "\x80мир", r + "мир", 1},
        {"in long runs of ASCII and Cyrillic", "abcdefghijk\xFFlmnopqrstuvw приветмир\xD1", "abcdefghijk" + r + "lmnopqrstuvw приветмир" + r, 2},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(repair_utf8(text), c.replaced) << c.what;
        EXPECT_EQ(text, c.repaired) << c.what;
    }
}

// Settings changed while the server runs take effect at once: severity, the languages
// judged, the dictionary (loaded and judging), and a value that cannot be read is told and
// changes nothing.
TEST_F(LspProtocolTest, ChangedSettingsTakeEffectAtOnce) {
    const std::filesystem::path other = scratch / "other" / "ru.QLM";
    testing::write_dictionary(other, {"тут", "ашибка", "привет"});
    LspClient client;
    client.initialize(options());
    const std::string uri = "file:///settings.txt";
    open(client, uri, "Тут ашибка, привет мир, конец, словом.\n");
    std::optional<json> published = client.diagnostics(uri);
    ASSERT_TRUE(published);
    ASSERT_EQ(words_of(published->at("params")["diagnostics"]), std::vector<std::string>{"unknown word \"ашибка\""});
    struct Step {
        const char* what;
        json settings;
        std::vector<std::string> words;  // reported after it
        int severity;
    };
    const std::vector<Step> steps = {
        {"a severity, under the server's name", {{"qlm", {{"severity", "error"}}}}, {"unknown word \"ашибка\""}, 1},
        {"languages that are not the document's", {{"languages", {"markdown", "tex"}}}, {}, 1},
        {"every language again", {{"languages", nullptr}, {"severity", 4}}, {"unknown word \"ашибка\""}, 4},
        {"another dictionary", {{"dictionary", other.string()}},
         {"unknown word \"мир\"", "unknown word \"конец\"", "unknown word \"словом\""}, 4},
    };
    for (const Step& step : steps) {
        client.notify("workspace/didChangeConfiguration", {{"settings", step.settings}});
        published = client.latest_diagnostics(uri);
        ASSERT_TRUE(published) << step.what;
        const json& diagnostics = published->at("params")["diagnostics"];
        EXPECT_EQ(words_of(diagnostics), step.words) << step.what;
        for (const json& d : diagnostics) EXPECT_EQ(d["severity"], step.severity) << step.what;
    }
    const std::size_t publications = publications_for(client, uri);
    for (const json& unreadable : {json{{"strictness", "loud"}}, json{{"severity", "shout"}}, json{{"diagnosticDelay", -5}}}) {
        client.notify("workspace/didChangeConfiguration", {{"settings", unreadable}});
        ASSERT_TRUE(client.request_sync("qlm/probe", json::object()));
        EXPECT_TRUE(any_holds(logged(client), "a setting not taken: \"" + unreadable.begin().key())) << unreadable.dump();
    }
    EXPECT_EQ(publications_for(client, uri), publications) << "nothing changed";
    client.notify("workspace/didChangeConfiguration", {{"settings", {{"strictness", "off"}}}});
    ASSERT_TRUE(client.request_sync("qlm/probe", json::object()));
    EXPECT_FALSE(any_holds(logged(client), "\"strictness\": \"off\""));
    EXPECT_EQ(client.shut_down().exit_code, 0);
}

// Pulled diagnostics. Neovim 0.7.2 and eglot 1.9 (Debian 12's) have no pull, so this is
// tested through the tests' own client: a client that declares it is sent nothing, gets the
// diagnostics a push would have given when it asks, "unchanged" when it holds them already,
// and after the dictionary changes, a refresh when it declares it takes one.
TEST_F(LspProtocolTest, DiagnosticsArePulledByAClientThatDeclaresIt) {
    const std::string text = "Тут ашибка и ашипка.\n";
    LspClient pushed;
    pushed.initialize(options());
    open(pushed, "file:///p.txt", text);
    const std::optional<json> push = pushed.diagnostics("file:///p.txt");
    ASSERT_TRUE(push);
    pushed.shut_down();

    for (const bool refreshes : {true, false}) {
        testing::RunOptions run;
        run.env = {{"HOME", (scratch / "home").string()}};
        LspClient client({}, run);
        json capabilities = {{"textDocument", {{"diagnostic", {{"dynamicRegistration", false}}}}}};
        if (refreshes) capabilities["workspace"]["diagnostics"]["refreshSupport"] = true;
        const std::optional<json> reply = client.request_sync(
            "initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", capabilities},
                           {"initializationOptions", options()}});
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["result"]["capabilities"]["diagnosticProvider"]["interFileDependencies"], false);
        client.notify("initialized", json::object());
        const std::string uri = "file:///p.txt";
        open(client, uri, text);
        const auto pull = [&](const json& previous) {
            json params = {{"textDocument", {{"uri", uri}}}};
            if (!previous.is_null()) params["previousResultId"] = previous;
            const std::optional<json> answer = client.request_sync("textDocument/diagnostic", params);
            return answer ? (*answer)["result"] : json();
        };
        const json first = pull(nullptr);
        EXPECT_EQ(first["kind"], "full");
        EXPECT_EQ(first["items"], push->at("params")["diagnostics"]);
        const json again = pull(first["resultId"]);
        EXPECT_EQ(again["kind"], "unchanged");
        EXPECT_EQ(again["resultId"], first["resultId"]);
        EXPECT_FALSE(again.contains("items"));

        ASSERT_TRUE(client.request_sync("workspace/executeCommand",
                                        {{"command", "qlm.addToDictionary"}, {"arguments", {"ашибка"}}}));
        const bool refresh_asked = std::any_of(client.received().begin(), client.received().end(), [](const json& m) {
            return m.value("method", "") == "workspace/diagnostic/refresh" && m.contains("id");
        });
        EXPECT_EQ(refresh_asked, refreshes);
        const json after = pull(first["resultId"]);
        EXPECT_EQ(after["kind"], "full");
        EXPECT_EQ(words_of(after["items"]), std::vector<std::string>{"unknown word \"ашипка\""});
        client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
        ASSERT_TRUE(client.request_sync("qlm/probe", json::object()));
        EXPECT_EQ(publications_for(client, uri), 0u) << "nothing is pushed";
        EXPECT_EQ(client.shut_down().exit_code, 0);
        testing::write_dictionary(dictionary_path(), kKnownWords);
    }
}

// The code actions that context.only admits, and the preferred fix: the first replacement,
// and only when it is the only one.
TEST_F(LspProtocolTest, CodeActionsKeepToTheKindsAskedAndPreferOnlyASureFix) {
    const std::string text = "Тут ашибка, и превет, и праверка, и слава, и словв, и тексд, и нова.\n";
    LspClient client;
    client.initialize(options());
    const std::string uri = "file:///actions.txt";
    open(client, uri, text);
    const std::optional<json> published = client.diagnostics(uri);
    ASSERT_TRUE(published);
    const json& diagnostics = published->at("params")["diagnostics"];
    ASSERT_FALSE(diagnostics.empty());
    auto actions_at = [&](const json& range, const json& only) {
        json context = {{"diagnostics", json::array()}};
        if (!only.is_null()) context["only"] = only;
        const std::optional<json> reply =
            client.request_sync("textDocument/codeAction", {{"textDocument", {{"uri", uri}}}, {"range", range}, {"context", context}});
        return reply ? (*reply)["result"] : json();
    };
    const json whole = {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 0}}}};
    struct Asked {
        json only;
        bool fixes;
    };
    for (const Asked& asked : {Asked{nullptr, true}, Asked{{"quickfix"}, true}, Asked{{"source.fixAll"}, false},
                               Asked{{"source"}, false}, Asked{{"refactor", "quickfix"}, true}, Asked{{""}, true},
                               Asked{json::array(), false}, Asked{{"quickfix.other"}, false}}) {
        const json actions = actions_at(whole, asked.only);
        EXPECT_EQ(!actions.empty(), asked.fixes) << asked.only.dump() << ": " << actions.size();
    }
    std::size_t sure = 0, unsure = 0;
    for (const json& diagnostic : diagnostics) {
        const json actions = actions_at(diagnostic["range"], nullptr);
        std::size_t replacements = 0;
        for (const json& action : actions) replacements += action.contains("edit");
        for (std::size_t i = 0; i < actions.size(); ++i)
            EXPECT_EQ(actions[i].value("isPreferred", false), i == 0 && replacements == 1) << diagnostic.dump();
        (replacements == 1 ? sure : unsure) += 1;

    }
    EXPECT_GT(sure, 0u) << "the text has a word with one suggestion";
    EXPECT_GT(unsure, 0u) << "and one with none or several";
    EXPECT_EQ(client.shut_down().exit_code, 0);
}

}  // namespace
}  // namespace qlm
