// How fast the markup scanners find the spans of a whole text: 1 MB of each markup as a
// writer makes it (a fenced block, inline code and a link every few lines in Markdown;
// labels, citations, math and comments in LaTeX; tags, attributes and references in HTML),
// and 1 MB of the openers that close nothing, which a bounded look-ahead keeps from growing
// with the square of the text.
// Run with: cmake -B build/bench -DQLM_BENCHMARKS=ON && cmake --build build/bench &&
//           build/bench/bench/markup_benchmark
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "reading/markup_spans.h"

namespace {

using qlm::MarkupLanguage;

constexpr std::size_t kTextSize = 1 << 20;

std::string repeated(std::string_view piece) {
    std::string text;
    text.reserve(kTextSize + piece.size());
    while (text.size() < kTextSize) text.append(piece);
    return text;
}

const std::string& markdown_text() {
    static const std::string text = repeated(
        "## Раздел\n\nСъешь же ещё этих мягких французских булок, да выпей `чаю` и [ссылку](https://пример.рф/путь).\n"
        "В лесу родилась ёлочка, в лесу она росла; зимой и летом стройная, зелёная была.\n"
        "```cpp\nint сабака = 1;\n```\n- пункт с <span title=\"подсказка\">разметкой</span> &laquo;ёж&raquo;\n");
    return text;
}

const std::string& latex_text() {
    static const std::string text = repeated(
        "\\section{Введение}\\label{сек:введение} Съешь же ещё этих мягких французских булок~\\cite[с.~5]{кнут},\n"
        "да выпей чаю: $x^2 + y^2$ и \\(a+b\\). См. раздел~\\ref{сек:введение}. % примечание автора\n"
        "\\begin{equation}\nE = mc^2\n\\end{equation}\n\\emph{Зимой} и \\textbf{летом} стройная.\n");
    return text;
}

const std::string& html_text() {
    static const std::string text = repeated(
        "<p class=\"абзац\">Съешь же ещё этих мягких <a href=\"https://пример.рф/путь\" title=\"Ссылка\">французских</a>\n"
        "булок, да выпей&nbsp;чаю.<!-- примечание --> <img src=\"кот.png\" alt=\"Кот\"> <code>код</code></p>\n");
    return text;
}

void Scan(benchmark::State& state, const std::string& text, MarkupLanguage language) {
    for (auto _ : state) benchmark::DoNotOptimize(qlm::markup_spans(text, language));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void Markdown(benchmark::State& state) { Scan(state, markdown_text(), MarkupLanguage::Markdown); }
void Latex(benchmark::State& state) { Scan(state, latex_text(), MarkupLanguage::Latex); }
void Html(benchmark::State& state) { Scan(state, html_text(), MarkupLanguage::Html); }

void Unclosed(benchmark::State& state, std::string_view opener, MarkupLanguage language) {
    static std::string text;
    text = repeated(opener);
    Scan(state, text, language);
}

BENCHMARK(Markdown)->Unit(benchmark::kMillisecond);
BENCHMARK(Latex)->Unit(benchmark::kMillisecond);
BENCHMARK(Html)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Unclosed, MarkdownLinks, "[а](б ", MarkupLanguage::Markdown)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Unclosed, MarkdownTicks, "`а``б", MarkupLanguage::Markdown)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Unclosed, MarkdownTags, "<a b=\"в\" ", MarkupLanguage::Markdown)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Unclosed, LatexArguments, "\\label{а", MarkupLanguage::Latex)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Unclosed, LatexMath, "\\(а $", MarkupLanguage::Latex)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Unclosed, LatexCitations, "\\cite[а", MarkupLanguage::Latex)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Unclosed, HtmlTags, "<a b='в <!x <? ", MarkupLanguage::Html)->Unit(benchmark::kMillisecond);

}  // namespace
