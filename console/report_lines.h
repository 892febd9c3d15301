// The builder's statistics on the console: counting the entries with Escape at hand, and the
// report lines of the old and new dictionary and what changed. The counting itself is
// core/statistics.h's.
#pragma once

#include <cstdint>

#include "core/dictionary.h"
#include "core/statistics.h"

namespace qlm {

// Shows "Анализ словаря..." while it counts; Escape asks whether to abort, once per non-zero
// byte, so an empty dictionary is counted without a single poll.
std::uint32_t count_entries(const Dictionary& dictionary);

// "Старый словарь:   вхождений N, заполнен на D.DD%" and the same for the new dictionary.
void write_old_report_line(std::uint32_t count);
void write_new_report_line(std::uint32_t count);
// "Добавлено: N вхождений" or, when entries went, "Исключено: -N вхождений".
void write_difference_line(std::uint32_t old_count, std::uint32_t new_count);

}  // namespace qlm
