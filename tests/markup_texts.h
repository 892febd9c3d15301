// Texts in Markdown, LaTeX and HTML with typos both in their prose and in their code and
// markup, and the words a judge of the prose alone reports, shared by the tests of qlm lsp
// and of qlm check. Where a reported word stands is worked out by the tests' own counting,
// from the word's occurrence in the text, never by the programs' code.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qlm::testing {

// The words the dictionary of these tests knows.
inline const std::vector<std::string> kMarkupKnownWords = {"кот", "и", "мир", "текст", "смотри", "это", "в", "на"};

// A reported word: its letters as the text writes them and which of their occurrences in the
// text it is (1 for the first).
struct ReportedWord {
    std::string word;
    int occurrence = 1;
};

struct MarkupText {
    const char* what;
    const char* language_id;  // as an editor sends it
    const char* extension;    // of a file qlm check reads it from
    std::string text;
    std::vector<ReportedWord> reported;  // in text order
};

inline void PrintTo(const MarkupText& text, std::ostream* out) { *out << text.what; }

// The byte offset of a reported word in the text; npos when it is not there.
inline std::size_t offset_of_word(std::string_view text, const ReportedWord& reported) {
    std::size_t at = std::string_view::npos;
    for (int k = 0; k < reported.occurrence; ++k) {
        at = text.find(reported.word, at == std::string_view::npos ? 0 : at + 1);
        if (at == std::string_view::npos) return at;
    }
    return at;
}

// Each text says what it shows; the typos сабака, жыраф, ашибка, сасед and котт are reported
// only where they are prose. An emoji and a stress mark stand in code before a prose word, so
// that its column is counted on the text, not on the prose copy.
inline const std::vector<MarkupText>& markup_texts() {
    static const std::vector<MarkupText> texts = {
        {"Markdown: inline code, with an emoji and a stress mark, and a URL", "markdown", "md",
         "Кот `😀 саба\u0301ка` и ашибка, смотри https://пример.рф/путь/сасед?кдюч=значние и сасед\n",
         {{"ашибка"}, {"сасед", 2}}},
        {"Markdown: fenced and indented code", "markdown", "md",
         "    котт\n\nтекст\n```python\nсабака = 1  # жыраф\n```\nжыраф и 😀 мир\n~~~\nашибка\n",
         {{"жыраф", 2}}},
        {"Markdown: a link's text and title, an HTML comment and a tag", "gfm", "markdown",
         "[сасед](https://пример.рф/жыраф \"ашибка\") <!-- котт --> <b class=\"сабака\">котт</b>\n",
         {{"сасед"}, {"ашибка"}, {"котт", 2}}},
        {"LaTeX: a label, a comment, a citation, math and a Cyrillic command", "latex", "tex",
         "\\section{Кот}\\label{сек:сасед} ашибка % котт\n\\newcommand{\\сабака}{Жыраф} $сасед$ \\cite{котт} текст\n"
         "\\begin{equation}\nсабака\n\\end{equation}\n\\emph{жыраф}\n",
         {{"ашибка"}, {"Жыраф"}, {"жыраф"}}},
        {"HTML: attributes but alt and title, comments, script and code", "html", "html",
         "<p class=\"сабака\" title=\"ашибка\">жыраф<!-- котт --></p>\n<script>сасед</script>"
         "<img alt=\"котт\" src=\"сабака.png\"> &laquo;😀сасед&raquo; <code>ашибка</code>\n",
         {{"ашибка"}, {"жыраф"}, {"котт", 2}, {"сасед", 2}}},
        {"plain text: every word, markup or not", "plaintext", "txt",
         "`сабака` https://пример.рф/сасед <b class=\"жыраф\">котт</b>\n",
         {{"сабака"}, {"пример"}, {"рф"}, {"сасед"}, {"жыраф"}, {"котт"}}},
    };
    return texts;
}

}  // namespace qlm::testing
