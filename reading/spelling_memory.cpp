// The strictness setting as text.
#include "reading/spelling_memory.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qlm {

std::optional<double> parse_strictness(std::string_view text) {
    if (text == "off") return kStrictnessOff;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that is not part of a number, so end must reach the end
    // of the text: "5x" yields 5 but is refused.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    // "inf" and "nan" also parse; nan would pass both range comparisons.
    if (!std::isfinite(value) || value < 0 || value > kMostStrictness) return std::nullopt;
    return value;
}

std::string strictness_text(double strictness) {
    if (strictness == kStrictnessOff) return "off";
    char text[32];
    std::snprintf(text, sizeof text, "%g", strictness);
    return text;
}

}  // namespace qlm
