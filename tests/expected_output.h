// The pieces of the programs' standard output that end-to-end tests put together into whole
// expected streams, written as the Russian texts they are (LC_ALL=C gives them as CP866).
#pragma once

#include <string>
#include <string_view>

#include "tests/program_runner.h"

namespace qlm::testing {

inline const std::string kBuilderBanner = cp("  QLM Lexifier, Version 1.0, Quillmark contributors, 2026\n\n");
inline const std::string kMixerBanner = cp("  QLM Mixer, Version 1.0, Quillmark contributors, 2026\n\n");

// Kot i pyos spyat: 6 entries; the second line 7 more (the scanner's worked examples).
inline const std::string kTale = cp("Кот и пёс спят.\r\nВ лесу я был, а он нет.\r\n");
// Text that does not look Russian, with one Russian word on its second line.
inline const std::string kEnglish =
    "The quick brown fox jumps over the lazy dog, and so on.\r\n" + cp("и") + "\r\n";

// The nine tenths behind a load's head and the closing figure, then the return.
inline std::string load_tenths() {
    std::string steps;
    for (char digit = '1'; digit <= '9'; ++digit) steps += std::string("\b\b\b") + digit + "0%";
    return steps + "\b\b\b100%\r";
}
inline std::string load_progress() { return cp("Загрузка словаря: 0% ") + load_tenths(); }
inline std::string load_line(const std::string& name) {
    return cp("Загрузка словаря ") + name + cp(": 0% ") + load_tenths();
}

inline std::string counting() { return cp("Анализ словаря...\r"); }
inline std::string file_head(const std::string& path) { return cp("  Файл: ") + path + " "; }
inline std::string screened() { return cp("- анализ...") + std::string(11, '\b'); }
inline std::string line_counts(long long lines) {
    std::string out;
    for (long long i = 1; i <= lines; ++i) out += cp("\rСтрока ") + std::to_string(i) + " ";
    return out + cp("\rВсего строк:\t") + std::to_string(lines) + "\n";
}
inline const std::string kNotRussianQuestion =
    cp("! Возможно, нерусский текст - продолжить (Y/N) ?") + std::string(48, '\b') + "\n";

inline std::string output_question(const std::string& name) {
    return cp("\rИмя выходного словаря: ") + name + "\n";
}
inline const std::string kBuilderSaving = cp("\rЗапись словаря...\r");
inline std::string mixer_saving(const std::string& name) { return cp("\rЗапись словаря: ") + name + "\r"; }
inline const std::string kMixing = cp("Работа...\r");

inline std::string fatal(const char* message, const std::string& name) {
    return " ! " + cp(message) + ": \"" + name + "\"\n";
}
// A save that failed, and why: the system's words (strerror's, as LC_ALL=C gives them) or the
// program's own.
inline std::string save_failed(const std::string& name, std::string_view reason) {
    return " ! " + cp("Ошибка записи словаря") + ": \"" + name + "\" (" + cp(reason) + ")\n";
}

}  // namespace qlm::testing
