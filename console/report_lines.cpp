// The report lines, and the count of entries that Escape can stop.
#include "console/report_lines.h"

#include <string_view>

#include "console/console.h"
#include "console/texts.h"

namespace qlm {

std::uint32_t count_entries(const Dictionary& dictionary) {
    hide_cursor();
    write_text(texts::kAnalysing);
    console().start_polling();
    std::uint32_t total = 0;
    for (std::uint8_t byte : dictionary.image) {
        if (byte == 0) continue;
        if (escape_pressed()) confirm_abort();
        total += count_bits(byte);
    }
    clear_line();
    return total;
}

namespace {

void write_report_line(std::string_view head, std::uint32_t count) {
    write_text(head);
    write_number(count);
    write_text(texts::kFilledTo);
    write_text(format_fill_figure(fill_figure(count)));
    write_text("%\n");
}

}  // namespace

void write_old_report_line(std::uint32_t count) { write_report_line(texts::kOldReportHead, count); }
void write_new_report_line(std::uint32_t count) { write_report_line(texts::kNewReportHead, count); }

void write_difference_line(std::uint32_t old_count, std::uint32_t new_count) {
    write_text(new_count >= old_count ? texts::kAdded : texts::kRemoved);
    write_text(texts::kDifferenceMiddle);
    write_number(static_cast<std::int32_t>(new_count - old_count));
    write_text(texts::kDifferenceTail);
}

}  // namespace qlm
