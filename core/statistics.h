// Counting a dictionary's entries (its set bits) and the fill figure; the builder's report
// lines are console/report_lines.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/dictionary.h"

namespace qlm {

// The share of set bits among all bits of the image, in hundredths of a percent, rounded down.
using FillFigure = std::uint32_t;

constexpr unsigned count_bits(std::uint8_t byte) {
    unsigned bits = 0;
    for (; byte != 0; byte = static_cast<std::uint8_t>(byte & (byte - 1))) ++bits;
    return bits;
}

constexpr FillFigure fill_figure(std::uint32_t count) {
    return static_cast<FillFigure>(std::uint64_t{count} * 10'000 / kDictionaryBits);
}

// The figure as the report prints it: the whole part in full, a point and two decimals.
std::string format_fill_figure(FillFigure figure);

// The set bits of size bytes, without any console output.
std::uint32_t count_set_bits(const std::uint8_t* bytes, std::size_t size);

}  // namespace qlm
