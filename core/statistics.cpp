// The entry count with its Escape poll, the fill figure as it is printed, and the report.
#include "core/statistics.h"

#include <bit>
#include <string_view>


namespace qlm {

std::uint32_t count_set_bits(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < size; ++i) total += static_cast<std::uint32_t>(std::popcount(bytes[i]));
    return total;
}

// A figure of 10 % or more keeps all the digits of its whole part.
std::string format_fill_figure(FillFigure figure) {
    std::string text = std::to_string(figure / 100);
    text += '.';
    text += static_cast<char>('0' + figure / 10 % 10);
    text += static_cast<char>('0' + figure % 10);
    return text;
}

}  // namespace qlm
