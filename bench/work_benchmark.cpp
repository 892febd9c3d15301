// How fast the work loops run: scanning text, packing and unpacking images, counting entries.
// Run with: cmake -B build/bench -DQLM_BENCHMARKS=ON && cmake --build build/bench && build/bench/bench/work_benchmark
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "builder/line_loop.h"
#include "console/console.h"
#include "console/report_lines.h"
#include "console/terminal.h"
#include "console/texts.h"
#include "core/dictionary_file.h"
#include "core/statistics.h"
#include "reading/plain_scan.h"

namespace {

qlm::MemoryTerminal& quiet_terminal() {
    static qlm::MemoryTerminal terminal;
    qlm::console_setup(terminal, nullptr);
    return terminal;
}

std::string sample_text(std::size_t size) {
    const std::string lines[] = {
        qlm::to_cp866("Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n"),
        qlm::to_cp866("В лесу родилась ёлочка, в лесу она росла; зимой и летом стройная,\r\n"),
        qlm::to_cp866("зелёная была. Метель ей пела песенку: спи, ёлочка, бай-бай! Мо-\r\n"),
        qlm::to_cp866("роз снежком укутывал: смотри, не замерзай!\r\n"),
    };
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) text += lines[i % 4];
    return text;
}

// A dictionary about as full as one built from a large corpus.
std::unique_ptr<qlm::Dictionary> busy_dictionary() {
    auto dictionary = qlm::allocate_dictionary();
    std::mt19937 random(7);
    for (std::size_t i = 0; i < qlm::kDictionarySize; ++i)
        if (random() % 4 == 0) dictionary->image[i] = static_cast<std::uint8_t>(random());
    return dictionary;
}

void ScanFileLines(benchmark::State& state) {
    qlm::MemoryTerminal& terminal = quiet_terminal();
    std::string text = sample_text(4 << 20);
    auto dictionary = qlm::allocate_dictionary();
    char buffers[2][qlm::kLineBufferSize];
    for (auto _ : state) {
        terminal.output.clear();
        qlm::BuilderRun run;
        run.dictionary = dictionary.get();
        run.current_line = buffers[0];
        run.previous_line = buffers[1];
        run.text_file = fmemopen(text.data(), text.size(), "r");
        qlm::read_text_line(run.text_file, run.current_line);
        run.previous_line[0] = '\0';
        run.line_number = 1;
        qlm::scan_file_lines(run);
        std::fclose(run.text_file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ScanFileLines)->Unit(benchmark::kMillisecond);

void PackImage(benchmark::State& state) {
    auto dictionary = busy_dictionary();
    for (auto _ : state) benchmark::DoNotOptimize(qlm::pack_image(*dictionary));
}
BENCHMARK(PackImage)->Unit(benchmark::kMicrosecond);

void UnpackImage(benchmark::State& state) {
    auto dictionary = busy_dictionary();
    std::string packed = qlm::pack_image(*dictionary);
    auto back = qlm::allocate_dictionary();
    for (auto _ : state) {
        qlm::PackedSource source(packed);
        benchmark::DoNotOptimize(qlm::unpack_image(source, *back));
    }
}
BENCHMARK(UnpackImage)->Unit(benchmark::kMicrosecond);

void CountEntries(benchmark::State& state) {
    quiet_terminal();
    auto dictionary = busy_dictionary();
    for (auto _ : state) benchmark::DoNotOptimize(qlm::count_entries(*dictionary));
}
BENCHMARK(CountEntries)->Unit(benchmark::kMicrosecond);

}  // namespace
