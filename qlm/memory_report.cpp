// The memory's figures, as lines and as JSON.
#include "qlm/memory_report.h"

namespace qlm {

namespace {

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Why a memory that is there is not used: its line's text after the path.
std::string why_unused(const MemoryLoad& load) {
    const std::string message = load.message();
    return message.substr(std::min(message.size(), load.path.size() + 2));
}

}  // namespace

MemoryFigures memory_figures(const LoadedMemory& memory) {
    MemoryFigures figures;
    figures.file_size = memory.file_size();
    for (WordMemory::Cursor cursor = memory.memory().begin(); cursor.valid(); cursor.next()) {
        ++figures.forms;
        figures.occurrences = add_counts(figures.occurrences, cursor.counts().count);
        if (cursor.counts().own) ++figures.own;
    }
    return figures;
}

std::string memory_stats_lines(const MemoryLoad& load) {
    if (load.status == MemoryStatus::Missing) return {};
    if (load.status != MemoryStatus::Loaded) return "memory " + load.path + ": " + why_unused(load) + "\n";
    const MemoryFigures figures = memory_figures(*load.loaded);
    return "memory " + load.path + "\nforms " + std::to_string(figures.forms) + "\noccurrences " +
           std::to_string(figures.occurrences) + "\nown " + std::to_string(figures.own) + "\nmemory_bytes " +
           std::to_string(figures.file_size) + "\n";
}

std::string memory_stats_json(const MemoryLoad& load) {
    if (load.status == MemoryStatus::Missing) return {};
    std::string text = ", \"memory\": {\"path\": " + json_string(load.path);
    if (load.status != MemoryStatus::Loaded) {
        const char* status = load.status == MemoryStatus::Stale ? "stale" : "refused";
        return text + ", \"status\": \"" + status + "\", \"reason\": " + json_string(why_unused(load)) + "}";
    }
    const MemoryFigures figures = memory_figures(*load.loaded);
    return text + ", \"status\": \"loaded\", \"forms\": " + std::to_string(figures.forms) +
           ", \"occurrences\": " + std::to_string(figures.occurrences) + ", \"own\": " + std::to_string(figures.own) +
           ", \"bytes\": " + std::to_string(figures.file_size) + "}";
}

std::string memory_summary(const MemoryLoad& load) {
    if (load.status == MemoryStatus::Missing) return {};
    if (load.status != MemoryStatus::Loaded) return load.message();
    const MemoryFigures figures = memory_figures(*load.loaded);
    return load.path + ": " + std::to_string(figures.forms) + " forms, " + std::to_string(figures.occurrences) +
           " occurrences, " + std::to_string(figures.own) + " own words";
}

}  // namespace qlm
