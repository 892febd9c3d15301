// qlm lsp judges only the prose of a Markdown, LaTeX or HTML document, by its languageId,
// through a client of the tests' own: the exact words and their ranges in UTF-16 and in UTF-8
// (an emoji and a stress mark skipped in code before them), the languages setting still
// saying which documents are judged at all, and changes that move the spans on lines they did
// not touch (a fence opened and closed), random edits among them, leaving the diagnostics of
// a fresh open of the same text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/lsp_client.h"
#include "tests/markup_texts.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

using testing::json;
using testing::LspClient;
using testing::MarkupText;
using testing::ScratchDir;

class LspMarkupTest : public ::testing::Test {
protected:
    void SetUp() override { testing::write_dictionary(dictionary(), testing::kMarkupKnownWords); }
    std::filesystem::path dictionary() const { return scratch / "ru.QLM"; }

    // A session that judges at once, in UTF-16 or in UTF-8.
    void start(LspClient& client, bool utf16, const json& more_options = json::object()) {
        json options = {{"dictionary", dictionary().string()}, {"diagnosticDelay", 0}};
        options.update(more_options);
        const json reply = client.initialize(options, utf16 ? std::vector<std::string>{} : std::vector<std::string>{"utf-8"});
        ASSERT_EQ(reply["result"]["capabilities"]["positionEncoding"], utf16 ? "utf-16" : "utf-8") << reply.dump();
    }

    ScratchDir scratch;
};

void open(LspClient& client, const std::string& uri, const std::string& language_id, const std::string& text) {
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"languageId", language_id}, {"version", 1}, {"text", text}}}});
}

// The ranges of the words expected, as the client counts the code units.
json expected_ranges(const MarkupText& text, bool utf16) {
    json ranges = json::array();
    for (const testing::ReportedWord& reported : text.reported) {
        const std::size_t at = testing::offset_of_word(text.text, reported);
        EXPECT_NE(at, std::string::npos) << reported.word;
        if (at == std::string::npos) continue;
        ranges.push_back({{"start", testing::position_at(text.text, at, utf16)},
                          {"end", testing::position_at(text.text, at + reported.word.size(), utf16)}});
    }
    return ranges;
}

json ranges_of(const json& diagnostics) {
    json ranges = json::array();
    for (const json& diagnostic : diagnostics) ranges.push_back(diagnostic["range"]);
    return ranges;
}

class LspMarkupTexts : public LspMarkupTest, public ::testing::WithParamInterface<MarkupText> {};

TEST_P(LspMarkupTexts, OnlyTheProseWordsAreReportedAtTheirExactRanges) {
    const MarkupText& text = GetParam();
    for (const bool utf16 : {true, false}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "UTF-8");
        LspClient client;
        start(client, utf16);
        open(client, "file:///doc", text.language_id, text.text);
        const std::optional<json> published = client.diagnostics("file:///doc");
        ASSERT_TRUE(published);
        const json& diagnostics = (*published)["params"]["diagnostics"];
        EXPECT_EQ(ranges_of(diagnostics), expected_ranges(text, utf16)) << diagnostics.dump();
        EXPECT_EQ(client.shut_down().exit_code, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, LspMarkupTexts, ::testing::ValuesIn(testing::markup_texts()),
                         [](const ::testing::TestParamInfo<MarkupText>& info) {
                             return "Text" + std::to_string(info.index) + "_" + info.param.language_id;
                         });

TEST_F(LspMarkupTest, TheLanguagesSettingStillSaysWhichDocumentsAreJudged) {
    LspClient client;
    start(client, true, {{"languages", {"latex"}}});
    open(client, "file:///a.md", "markdown", "сабака\n");
    open(client, "file:///a.tex", "latex", "\\label{жыраф} сабака\n");
    std::optional<json> tex = client.diagnostics("file:///a.tex");
    ASSERT_TRUE(tex);
    EXPECT_EQ((*tex)["params"]["diagnostics"].size(), 1u) << tex->dump();
    for (const json& m : client.received()) {
        if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == "file:///a.md") {
            EXPECT_TRUE(m["params"]["diagnostics"].empty()) << m.dump();
        }
    }
    EXPECT_EQ(client.shut_down().exit_code, 0);
}

// The document's diagnostics now, and those of a fresh open of its text.
struct Both {
    json changed;
    json fresh;
};

Both after_change(LspClient& client, const std::string& text, int& fresh_count) {
    Both both;
    if (std::optional<json> latest = client.latest_diagnostics("file:///edited.md"))
        both.changed = (*latest)["params"]["diagnostics"];
    const std::string fresh_uri = "file:///fresh" + std::to_string(++fresh_count) + ".md";
    open(client, fresh_uri, "markdown", text);
    if (std::optional<json> fresh = client.diagnostics(fresh_uri)) both.fresh = (*fresh)["params"]["diagnostics"];
    client.notify("textDocument/didClose", {{"textDocument", {{"uri", fresh_uri}}}});
    return both;
}

json change_at(const std::string& text, std::size_t from, std::size_t to, const std::string& with, bool utf16) {
    return {{"range", {{"start", testing::position_at(text, from, utf16)}, {"end", testing::position_at(text, to, utf16)}}},
            {"text", with}};
}

TEST_F(LspMarkupTest, AFenceOpenedAndClosedMovesTheSpansOfLinesItDidNotTouch) {
    LspClient client;
    start(client, true);
    std::string text = "котт\nсабака `жыраф`\nашибка\nсасед\n";
    open(client, "file:///edited.md", "markdown", text);
    int fresh_count = 0;
    int version = 1;
    // A fence opened on line 1 makes the rest code; taken away, the words are back.
    const std::size_t line_1 = text.find('\n') + 1;
    for (const auto& [from, to, with] : {std::tuple<std::size_t, std::size_t, std::string>{line_1, line_1, "```\n"},
                                         std::tuple<std::size_t, std::size_t, std::string>{line_1, line_1 + 4, ""}}) {
        client.notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///edited.md"}, {"version", ++version}}},
                                                 {"contentChanges", json::array({change_at(text, from, to, with, true)})}});
        text.replace(from, to - from, with);
        const Both both = after_change(client, text, fresh_count);
        EXPECT_EQ(both.changed, both.fresh) << text;
        EXPECT_EQ(both.changed.size(), with.empty() ? 4u : 1u) << both.changed.dump();
    }
    EXPECT_EQ(client.shut_down().exit_code, 0);
}

// Markup's characters, line ends, letters, an emoji and a stress mark, put in or taken out
// one at a time anywhere: after each edit the document's diagnostics are a fresh open's.
TEST_F(LspMarkupTest, RandomEditsLeaveTheDiagnosticsOfAFreshOpen) {
    const std::vector<std::string> pieces = {"`", "```", "\n", "\r", "<", ">", "[", "](", ")", "<!--", "-->",
                                             "    ", "https://", " ", "а", "жыраф", "😀", "\xCC\x81", "-"};
    std::mt19937 random(29);
    for (const bool utf16 : {true, false}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "UTF-8");
        LspClient client;
        start(client, utf16);
        std::string text = "Кот `сабака` и [жыраф](http://x.рф/ашибка)\n```\nкотт\n```\nсасед <b a=\"жыраф\">мир</b>\n";
        open(client, "file:///edited.md", "markdown", text);
        int fresh_count = 0;
        for (int version = 2; version < 80; ++version) {
            // A place between characters: never inside one.
            std::vector<std::size_t> places{0};
            for (std::size_t i = 1; i <= text.size(); ++i)
                if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) places.push_back(i);
            const std::size_t from = places[random() % places.size()];
            const bool insert = text.empty() || random() % 3 != 0;
            std::size_t to = from;
            std::string with;
            if (insert) {
                with = pieces[random() % pieces.size()];
            } else {
                const auto next = std::upper_bound(places.begin(), places.end(), from);
                to = next == places.end() ? from : *next;
            }
            client.notify("textDocument/didChange",
                          {{"textDocument", {{"uri", "file:///edited.md"}, {"version", version}}},
                           {"contentChanges", json::array({change_at(text, from, to, with, utf16)})}});
            text.replace(from, to - from, with);
            const Both both = after_change(client, text, fresh_count);
            ASSERT_EQ(both.changed, both.fresh) << "after version " << version << ": " << json(text).dump();
        }
        EXPECT_EQ(client.shut_down().exit_code, 0);
    }
}

}  // namespace
}  // namespace qlm
