// How fast texts in other encodings are turned into CP866, block by block as a reader would
// feed them, and how much the UTF-8 sniffer costs a run that reads CP866.
// Run with: cmake -B build/bench -DQLM_BENCHMARKS=ON && cmake --build build/bench &&
//           build/bench/bench/encoding_benchmark
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "console/texts.h"
#include "core/text_encoding.h"

namespace {

using qlm::TextConverter;
using qlm::TextEncoding;

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kTextSize = 8 << 20;

// Russian prose in CP866, some 8 MB of it.
const std::string& cp866_text() {
    static const std::string text = [] {
        const std::string lines[] = {
            qlm::to_cp866("Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n"),
            qlm::to_cp866("В лесу родилась ёлочка, в лесу она росла; зимой и летом стройная,\r\n"),
            qlm::to_cp866("зелёная была. Метель ей пела песенку: спи, ёлочка, бай-бай! Мо-\r\n"),
            qlm::to_cp866("роз снежком укутывал: смотри, не замерзай!\r\n"),
        };
        std::string t;
        for (std::size_t i = 0; t.size() < kTextSize; ++i) t += lines[i % 4];
        return t;
    }();
    return text;
}

std::string recoded(const std::string& cp866, const char* codeset) {
    iconv_t handle = iconv_open(codeset, "IBM866");
    std::string in = cp866;
    std::string out(in.size() * 3, '\0');
    char* in_pointer = in.data();
    char* out_pointer = out.data();
    std::size_t in_left = in.size(), out_left = out.size();
    iconv(handle, &in_pointer, &in_left, &out_pointer, &out_left);
    iconv_close(handle);
    out.resize(out.size() - out_left);
    return out;
}

// The same prose in UTF-8 as typeset texts have it: « », — and … between the words, which
// the blocks of plain prose do not take.
const std::string& typeset_utf8_text() {
    static const std::string text = [] {
        const std::string lines[] = {
            "«Съешь же ещё этих мягких французских булок, — сказал он, — да выпей чаю…»\r\n",
            "В лесу родилась ёлочка, в лесу она росла; зимой и летом стройная,\r\n",
            "зелёная была. Метель ей пела песенку: «Спи, ёлочка, бай-бай!» Мо-\r\n",
            "роз снежком укутывал: «Смотри, не замерзай!»\r\n",
        };
        std::string t;
        for (std::size_t i = 0; t.size() < 2 * kTextSize; ++i) t += lines[i % 4];
        return t;
    }();
    return text;
}

const std::string& text_in(TextEncoding encoding) {
    static const std::string utf8 = qlm::cp866_to_utf8(cp866_text());
    static const std::string windows1251 = recoded(cp866_text(), "CP1251");
    static const std::string koi8r = recoded(cp866_text(), "KOI8-R");
    switch (encoding) {
        case TextEncoding::Utf8: return utf8;
        case TextEncoding::Windows1251: return windows1251;
        case TextEncoding::Koi8r: return koi8r;
        case TextEncoding::Cp866: break;
    }
    return cp866_text();
}

// The text in 64 KB blocks through the raw-buffer calls; with offsets when asked.
void ConvertText(benchmark::State& state, const std::string& text, TextEncoding encoding, bool offsets) {
    TextConverter converter(encoding);
    std::size_t room = converter.max_output(kBlock);
    auto out = std::make_unique<char[]>(room);
    std::vector<std::uint64_t> source(offsets ? room : 0);
    for (auto _ : state) {
        std::size_t written = 0;
        for (std::size_t at = 0; at < text.size(); at += kBlock) {
            std::size_t n = std::min(kBlock, text.size() - at);
            written += converter.convert(text.data() + at, n, out.get(), offsets ? source.data() : nullptr);
            benchmark::DoNotOptimize(out.get());
        }
        written += converter.finish(out.get(), offsets ? source.data() : nullptr);
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Convert(benchmark::State& state, TextEncoding encoding, bool offsets) {
    ConvertText(state, text_in(encoding), encoding, offsets);
}

void ConvertTypeset(benchmark::State& state) { ConvertText(state, typeset_utf8_text(), TextEncoding::Utf8, false); }

void Sniff(benchmark::State& state, TextEncoding encoding) {
    const std::string& text = text_in(encoding);
    for (auto _ : state) {
        qlm::Utf8Sniffer sniffer;
        for (std::size_t at = 0; at < text.size(); at += kBlock)
            sniffer.feed(text.data() + at, std::min(kBlock, text.size() - at));
        sniffer.finish();
        benchmark::DoNotOptimize(sniffer.looks_like_russian_utf8());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(Convert, Utf8, TextEncoding::Utf8, false);
BENCHMARK_CAPTURE(Convert, Utf8WithOffsets, TextEncoding::Utf8, true);
BENCHMARK(ConvertTypeset);
BENCHMARK_CAPTURE(Convert, Windows1251, TextEncoding::Windows1251, false);
BENCHMARK_CAPTURE(Convert, Koi8r, TextEncoding::Koi8r, false);
BENCHMARK_CAPTURE(Convert, Cp866, TextEncoding::Cp866, false);
BENCHMARK_CAPTURE(Sniff, Utf8Text, TextEncoding::Utf8);
BENCHMARK_CAPTURE(Sniff, Cp866Text, TextEncoding::Cp866);

}  // namespace
