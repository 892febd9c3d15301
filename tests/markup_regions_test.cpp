// The prose of Markdown, LaTeX and HTML texts: for each text, the Russian words that a judge
// still reads once the markup's spans are blanked, typos in the prose among them and none
// from code, URLs, labels, comments, math or attributes. Every text also holds the spans to
// their promises (sorted, apart, within the text, never cutting a character) and reads the
// same in code page 866.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/text_encoding.h"
#include "core/utf8.h"
#include "reading/markup_language.h"
#include "reading/markup_spans.h"
#include "reading/prose_text.h"

namespace {

using qlm::MarkupLanguage;

// U+0410 to U+044F is the unbroken run from А to я. Ё (U+0401) and ё (U+0451) lie outside it, so
// they are tested on their own; without them "ёж" would be read as "ж".
bool is_russian_letter(char32_t c) { return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451; }

// The runs of Russian letters of a UTF-8 text.
std::vector<std::string> russian_words(std::string_view text) {
    // Walks the text a character at a time, gathering letters into word; a character that is not a
    // Russian letter ends the word. Blanked markup therefore works as a separator, and the bytes
    // of a word are copied as they stand, typos included.
    std::vector<std::string> words;
    std::string word;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        const char32_t c = qlm::decode_utf8(text.substr(at), length);
        // A decoded length of zero would leave at where it is and the loop would never end, so
        // such a byte is stepped over as a character of its own.
        if (length == 0) length = 1;
        if (is_russian_letter(c)) {
            word.append(text.substr(at, length));
        } else if (!word.empty()) {
            // Reached only with letters gathered, so several separators in a row, such as a
            // blanked URL, add no empty words to the result.
            words.push_back(word);
            word.clear();
        }
        at += length;
    }
    // A text that ends in a letter has no separator after it to push its last word, as with the
    // "жыраф" that closes the text of ProseCopyKeepsOffsetsAndLines.
    if (!word.empty()) words.push_back(word);
    return words;
}

// russian_words decodes UTF-8 only, so a CP866 prose copy passes through here first. The
// conversion comes after the blanking, which leaves the markup to be found in the CP866 bytes
// themselves.
std::string cp866_word_as_utf8(std::string_view cp866) { return qlm::cp866_to_utf8(cp866); }

// What markup_spans promises of any text.
void expect_well_formed(std::string_view text, const std::vector<qlm::ByteSpan>& spans) {
    // Comparing neighbours is enough to prove the whole list sorted and apart, since each span
    // must also end after it begins. An empty list passes.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_LT(spans[i].begin, spans[i].end) << "span " << i;
        EXPECT_LE(spans[i].end, text.size()) << "span " << i;
        if (i > 0) {
            // Strictly less: spans that merely touch, such as 0 to 2 and 2 to 8, fail here and
            // have to come as one span, 0 to 8.
            EXPECT_LT(spans[i - 1].end, spans[i].begin) << "spans " << i - 1 << " and " << i;
        }
        for (std::size_t edge : {spans[i].begin, spans[i].end}) {
            // The end is exclusive, so the byte at it is the first one after the span; a
            // continuation byte there, or at the beginning, means that a character was split. An
            // edge at the size of the text has no byte to look at.
            if (edge < text.size()) {
                EXPECT_FALSE(qlm::is_utf8_continuation(static_cast<unsigned char>(text[edge])))
                    << "span " << i << " cuts a character at " << edge;
            }
        }
    }
}

// One row of the table: a text, the markup it is read as and the words that must be left. The
// words are compared as a whole list, so a missing word, an extra one or a changed order fails the
// row.
struct ProseCase {
    const char* what;
    MarkupLanguage language;
    std::string text;
    std::vector<std::string> words;  // the Russian words of the prose, in order
    // When false, the row's run over the CP866 bytes is skipped and only its UTF-8 reading is
    // checked.
    bool same_in_cp866 = true;       // false where a Cyrillic name is read as UTF-8 only
};

const std::vector<ProseCase>& prose_cases() {
    // The misspellings are part of the data and must agree letter for letter between a text and
    // its words. In the first row "Превет" and "жыраф" stand in prose and are expected, while
    // "сабака" stands inside the fence and must vanish. A word that occurs twice in the prose is
    // listed twice, as "кот" is in the HTML row about what is no tag.
    static const std::vector<ProseCase> cases = {
        // Markdown's blocks.
        {"fenced code, its language and its closing fence", MarkupLanguage::Markdown,
         "Превет мир\n```python\nсабака = 1\n```\nжыраф\n", {"Превет", "мир", "жыраф"}},
        {"a fence closes only with its own character, at least as long", MarkupLanguage::Markdown,
         "~~~~\nкод ~~~\n~~~\n```\nвсё ещё код\n  ~~~~~  \nпосле\n", {"после"}},
        {"a fence left open runs to the end", MarkupLanguage::Markdown, "текст\n```\nкод\nещё\n", {"текст"}},
        {"indented code after a blank line, but not inside a paragraph", MarkupLanguage::Markdown,
         "Абзац\n    продолжение\n\n    сабака\n\tкот\n\nслово\n", {"Абзац", "продолжение", "слово"}},
        {"a list item's paragraphs are indented prose, its code more so", MarkupLanguage::Markdown,
         "1.  пункт\n\n    ещё абзац\n\n        код\n- второй\n  ```\n  пёс\n  ```\n",
         {"пункт", "ещё", "абзац", "второй"}},
        {"code in a block quote", MarkupLanguage::Markdown, "> ```\n> кот\n> ```\n> цитата\n", {"цитата"}},
        {"indented code after a heading", MarkupLanguage::Markdown, "# Заголовок\n    код\n", {"Заголовок"}},
        // Markdown's inlines.
        {"code spans: runs of equal length, across a line but not a paragraph", MarkupLanguage::Markdown,
         "Слово `код` и ``два ` кода`` конец ```нет\nзакрытия\nа `кот\nпёс` б\n\nв `ёж\n\nуж` г\n",
         {"Слово", "и", "конец", "нет", "закрытия", "а", "б", "в", "ёж", "уж", "г"}},
        {"an escaped backtick opens nothing", MarkupLanguage::Markdown, "\\`кот` пёс\n", {"кот", "пёс"}},
        {"links: text and title are prose, destination and label are not", MarkupLanguage::Markdown,
         "[Превет](https://пример.рф/сасед \"Заголовак\") и ![кошка](кот.png) [текст][метка] [пусто]\n"
         "[скобки](<путь с пробелом>)\n\n[метка]: https://пример.рф/путь \"Титул\"\n[ещё]: <кот>\n",
         {"Превет", "Заголовак", "и", "кошка", "текст", "пусто", "скобки", "Титул"}},
        {"brackets that make no link stay prose", MarkupLanguage::Markdown, "[кот] (пёс) [ёж](уж\n",
         {"кот", "пёс", "ёж", "уж"}},
        {"URLs run to the next blank, Cyrillic domains and paths included", MarkupLanguage::Markdown,
         "см. https://пример.рф/путь/сасед?кдюч=значние и www.сайт.рф/страница, а mailto:кто@где.рф "
         "FTP://файлы.рф конец\n",
         {"см", "и", "а", "конец"}},
        {"autolinks", MarkupLanguage::Markdown, "<https://пример.рф/кот> и <почта@пример.рф> <не ссылка>\n",
         {"и", "не", "ссылка"}},
        {"HTML in Markdown: comments, tags, code elements, character references", MarkupLanguage::Markdown,
         "Текст <!-- скрытый\n\nкоментарий --> <span class=\"сабака\" title=\"Подсказка\">внутри</span>\n"
         "<img alt=\"Кот\" src=\"кот.png\"> <code>код</code> &laquo;ёлка&raquo;\n",
         {"Текст", "Подсказка", "внутри", "Кот", "ёлка"}},
        {"openers that close nothing are text", MarkupLanguage::Markdown, "`кот и [пёс](ёж <b и\n",
         {"кот", "и", "пёс", "ёж", "и"}},
        {"code and markup inside code are code", MarkupLanguage::Markdown,
         "`<b>жирный</b> [ссылка](х)` и\n```\n<!-- не комментарий\n```\nпосле\n", {"и", "после"}},
        // LaTeX.
        {"labels and references", MarkupLanguage::Latex,
         "\\section{Ввидение}\\label{сек:сасед} См. раздел~\\ref{сек:сасед} и \\eqref{ур:кот}, "
         "\\pageref{стр}.\n",
         {"Ввидение", "См", "раздел", "и"}},
        {"command names, Cyrillic ones too, and comments", MarkupLanguage::Latex,
         "\\newcommand{\\сабака}{Собака} \\сабака{} лает % коментарий здесь\nНо 50\\% правды\n"
         "\\renewcommand\\кошка{Кошка}\n",
         {"Собака", "лает", "Но", "правды", "Кошка"}, false},
        {"math in its four forms and in environments", MarkupLanguage::Latex,
         "Пусть $x = кот$ и $$y=пёс$$, а \\(a+б\\) и \\[в\\] где\n\\begin{equation}\nтекст = 1\n"
         "\\end{equation}\nпосле \\begin{align*}ё\\end{align*} конец\n",
         {"Пусть", "и", "а", "и", "где", "после", "конец"}},
        {"a dollar that closes nothing before a blank line is text", MarkupLanguage::Latex,
         "цена $5\n\nи $ ещё\n", {"цена", "и", "ещё"}},
        {"openers that close nothing are text, but for the command", MarkupLanguage::Latex,
         "\\label{сек и \\begin{equation} х \\(у \\verb|ф\n", {"сек", "и", "х", "у", "ф"}},
        {"keys, file names and packages; a citation's notes are prose", MarkupLanguage::Latex,
         "\\cite[с.~5]{кнут} и \\cite{ключ} \\includegraphics[width=\\linewidth]{рисунок.png}\n"
         "\\usepackage[russian]{babel} \\input{глава} \\begin{рисунок}текст\\end{рисунок}\n"
         "\\documentclass[а4]{статья} \\cite[см.~\\ref{сек}]{ключ}\n",
         {"с", "и", "текст", "см"}},
        {"addresses, verbatim and prose arguments", MarkupLanguage::Latex,
         "\\url{https://пример.рф/%путь} \\href{http://сайт.рф}{Ссылка тут} \\emph{важно}\n"
         "\\verb|кот| и \\begin{verbatim}\nпёс % не комментарий\n\\end{verbatim}\nсм. https://пример.рф/ёж итог\n",
         {"Ссылка", "тут", "важно", "и", "см", "итог"}},
        // HTML.
        {"an HTML page", MarkupLanguage::Html,
         "<!DOCTYPE html>\n<html lang=\"ru\"><head><title>Заголовак</title>\n"
         "<style>p { content: \"кот\" }</style><script>var пёс = 1;</script></head>\n"
         "<body><p class=\"сабака\" data-x='жыраф'>Привет&nbsp;мир&#33;</p>\n<!-- коментарий -->\n"
         "<img src=\"кот.png\" alt=\"Кошка на окне\" title='Подпись'>\n"
         "<a href=\"https://пример.рф/путь\">ссылка</a> <code>код</code> <SCRIPT>ёж</SCRIPT>\n",
         {"Заголовак", "Привет", "мир", "Кошка", "на", "окне", "Подпись", "ссылка"}},
        {"what is no tag is text", MarkupLanguage::Html, "a < b и <кот> 5 > 3 &кот; &#x;\n",
         {"и", "кот", "кот"}},
        {"a tag over lines, bare values; markup inside alt", MarkupLanguage::Html,
         "<p\n  class=сабака\n  title=Подсказка>слово</p><img alt=\"Кот&nbsp;Васька https://кот.рф\">\n",
         {"Подсказка", "слово", "Кот", "Васька"}},
        {"a comment left open runs to the end", MarkupLanguage::Html, "текст <!-- до конца\nещё\n", {"текст"}},
        // Plain text is all prose.
        {"plain text", MarkupLanguage::Plain, "`код` https://пример.рф \\label{сек} <b>жирный</b>\n",
         {"код", "пример", "рф", "сек", "жирный"}},
    };
    return cases;
}

TEST(MarkupRegions, ProseWordsOfEachMarkup) {
    for (const ProseCase& c : prose_cases()) {
        // The rows share one test, so this names the row in the message of a failure, those from
        // expect_well_formed included.
        SCOPED_TRACE(c.what);
        const std::vector<qlm::ByteSpan> spans = qlm::markup_spans(c.text, c.language);
        expect_well_formed(c.text, spans);
        const std::string prose = qlm::prose_copy(c.text, c.language);
        EXPECT_EQ(russian_words(prose), c.words);
        // The markup's characters are ASCII: the same spans read the same text in CP866.
        if (!c.same_in_cp866) continue;
        // The text is converted before its prose is taken, so markup is searched for among
        // one-byte letters. Offsets differ from the UTF-8 ones, which is why only words are
        // compared. expect_well_formed would not fit here: in CP866 the letters from А to п are
        // the bytes 0x80 to 0xAF, which look like UTF-8 continuation bytes.
        const std::string cp866 = qlm::cp866_of_utf8(c.text);
        EXPECT_EQ(russian_words(cp866_word_as_utf8(qlm::prose_copy(cp866, c.language))), c.words) << "in CP866";
    }
}

// The example that gave four wrong words: the whole URL is one span, in every markup.
TEST(MarkupRegions, CyrillicUrlIsOneSpan) {
    const std::string url = "https://пример.рф/путь/сасед?кдюч=значние";
    // Prose on both sides shows that the span stops at the blanks. "см. " takes 6 bytes, two for
    // each letter and one each for the full stop and the space, so the span has to begin at 6.
    const std::string text = "см. " + url + " и";
    for (MarkupLanguage language : {MarkupLanguage::Markdown, MarkupLanguage::Latex, MarkupLanguage::Html}) {
        SCOPED_TRACE(std::string(qlm::markup_name(language)));
        const std::vector<qlm::ByteSpan> spans = qlm::markup_spans(text, language);
        // An assertion that stops the test, because the next line reads spans[0].
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(text.substr(spans[0].begin, spans[0].end - spans[0].begin), url);
    }
    // Plain is left out of the loop because it has no markup: the same URL gives no span there and
    // stays prose.
    EXPECT_TRUE(qlm::markup_spans(text, MarkupLanguage::Plain).empty());
}

// The copy keeps every offset and every line end, so a word's offset in it is the text's own;
// a column is counted on the text, where a skipped Cyrillic letter is one character though
// the copy holds two spaces for it.
TEST(MarkupRegions, ProseCopyKeepsOffsetsAndLines) {
    // Puts a line end of each kind where it matters: CR LF in prose and inside the fence, and a
    // lone LF around the fence lines. The last word has no line end after it.
    const std::string text = "`кот`\tсабака\r\n```\nёж\r\n```\nжыраф";
    const std::string prose = qlm::prose_copy(text, MarkupLanguage::Markdown);
    // Must hold before the loop, which uses offsets of text to index prose.
    ASSERT_EQ(prose.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            EXPECT_EQ(prose[i], text[i]) << "line end at " << i;
        }
    }
    const std::size_t word = prose.find("сабака");
    EXPECT_EQ(word, text.find("сабака"));
    // The code span with its backticks takes 8 bytes, 1 + 6 + 1, and the tab is byte 8, so word is
    // 9. The copy must start with 8 spaces and then the tab, which lies outside the span and is
    // kept.
    EXPECT_EQ(prose.substr(0, word), std::string(word - 1, ' ') + "\t");
    EXPECT_EQ(prose.rfind("жыраф"), text.rfind("жыраф"));
    EXPECT_EQ(russian_words(prose), (std::vector<std::string>{"сабака", "жыраф"}));
}

TEST(MarkupRegions, BlankingAnySpansWithinTheText) {
    std::string text = "абв\r\nгд";
    // These spans break what expect_well_formed asks for: the first two touch, and the last runs
    // past the 12 bytes of the text. blank_spans has to cope with both.
    const std::vector<qlm::ByteSpan> spans = {{0, 2}, {2, 8}, {10, 99}};
    qlm::blank_spans(text, spans);
    // Bytes 0 to 5 are blanked, while the CR LF at 6 and 7 survives although the second span
    // covers it. The letter г at 8 and 9 is in no span, and the last span is cut off at 12, giving
    // two spaces for д.
    EXPECT_EQ(text, "      \r\n" "\xD0\xB3" "  ");
}

TEST(MarkupLanguages, ByLanguageIdFileNameAndName) {
    struct Named {
        std::string_view name;
        MarkupLanguage language;
    };
    // The list's type is written out because nested braces alone give the loop no type to deduce.
    // Case matters in a language id: "markdown" is known, but "Markdown" falls back to Plain.
    for (const Named& id : std::initializer_list<Named>{
             {"markdown", MarkupLanguage::Markdown}, {"gfm", MarkupLanguage::Markdown},
             {"tex", MarkupLanguage::Latex}, {"latex", MarkupLanguage::Latex},
             {"plaintex", MarkupLanguage::Latex}, {"plain-tex", MarkupLanguage::Latex},
             {"LaTeX", MarkupLanguage::Latex}, {"html", MarkupLanguage::Html}, {"mhtml", MarkupLanguage::Html},
             {"Markdown", MarkupLanguage::Plain}, {"text", MarkupLanguage::Plain}, {"", MarkupLanguage::Plain},
             {"xhtml", MarkupLanguage::Plain}})
        EXPECT_EQ(qlm::markup_of_language_id(id.name), id.language) << id.name;
    // Here the extension matches whatever its case, as "thesis.TEX" shows. Only the last extension
    // of the last path component counts, so "archive.md.gz" and "dir.md/text" are Plain, as is
    // ".md", which has nothing before its dot.
    for (const Named& file : std::initializer_list<Named>{
             {"README.md", MarkupLanguage::Markdown}, {"docs/guide.Markdown", MarkupLanguage::Markdown},
             {"thesis.TEX", MarkupLanguage::Latex}, {"a.b/index.html", MarkupLanguage::Html},
             {"page.htm", MarkupLanguage::Html}, {"notes.txt", MarkupLanguage::Plain},
             {"md", MarkupLanguage::Plain}, {".md", MarkupLanguage::Plain}, {"dir.md/text", MarkupLanguage::Plain},
             {"-", MarkupLanguage::Plain}, {"archive.md.gz", MarkupLanguage::Plain}})
        EXPECT_EQ(qlm::markup_of_file_name(file.name), file.language) << file.name;
    // A round trip through the name must give back the same language. The list is written by hand,
    // so a new language is covered only once it is added here.
    for (MarkupLanguage language :
         {MarkupLanguage::Plain, MarkupLanguage::Markdown, MarkupLanguage::Latex, MarkupLanguage::Html})
        EXPECT_EQ(qlm::markup_named(qlm::markup_name(language)), language);
    EXPECT_EQ(qlm::markup_named("gfm"), MarkupLanguage::Markdown);
    EXPECT_EQ(qlm::markup_named("tex"), MarkupLanguage::Latex);
    // An unknown or empty name gives no value at all, unlike markup_of_language_id, which answers
    // Plain for an empty id; a caller can thus tell a wrong name from a choice of plain text.
    EXPECT_EQ(qlm::markup_named("rst"), std::nullopt);
    EXPECT_EQ(qlm::markup_named(""), std::nullopt);
}

}  // namespace
