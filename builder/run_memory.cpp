// Starting a run's memory and making the file it saves.
#include "builder/run_memory.h"

#include "console/console.h"
#include "console/texts.h"
#include "core/word_memory_file.h"
#include "core/word_memory_loading.h"

namespace qlm {

namespace {

// " ! why: "path"", the shape of the programs' lines about a file, without ending the run.
void write_memory_line(std::string_view why, const std::string& path) {
    write_text(" ! ");
    write_text(why);
    write_text(": \"");
    write_name(path);
    write_text("\"\n");
}

}  // namespace

std::unique_ptr<RunMemory> start_run_memory(const std::string& dictionary_path, const Dictionary& dictionary,
                                            bool start_new) {
    MemoryLoad load = load_memory_beside(dictionary_path, dictionary, MemoryAccess::Map);
    auto memory = std::make_unique<RunMemory>();
    switch (load.status) {
        case MemoryStatus::Loaded:
            memory->base = load.loaded->memory().entries();
            return memory;
        case MemoryStatus::Missing:
            break;
        case MemoryStatus::Stale:
            if (!start_new) write_memory_line(texts::kStaleMemory, load.path);
            break;
        case MemoryStatus::Refused:
            if (!start_new) write_memory_line(texts::kUnreadableMemory, load.path);
            break;
    }
    if (!start_new) return nullptr;
    return memory;
}

void RunMemory::settle() { merger.settle(counts); }

std::vector<FormEntry> updated_forms(const std::vector<FormEntry>& base, std::vector<FormEntry> texts, bool exclude) {
    // A memory started anew is the texts' counts as they are.
    if (base.empty()) {
        if (exclude) texts.clear();
        return texts;
    }
    // Both in order: one pass over them, as a merge of two sorted lists.
    std::vector<FormEntry> updated;
    updated.reserve(exclude ? base.size() : base.size() + texts.size());
    auto less = [](const FormEntry& a, const FormEntry& b) {
        return static_cast<std::string_view>(a.form) < static_cast<std::string_view>(b.form);
    };
    auto text = texts.begin();
    for (const FormEntry& entry : base) {
        for (; text != texts.end() && less(*text, entry); ++text)
            if (!exclude) updated.push_back(std::move(*text));
        const bool in_texts = text != texts.end() && text->form == entry.form;
        if (!in_texts) {
            updated.push_back(entry);
            continue;
        }
        // Taken out whatever its count, unless it is the user's own; else the counts summed.
        if (!exclude) {
            updated.push_back({entry.form, summed_counts(entry.counts, text->counts)});
        } else if (entry.counts.own) {
            updated.push_back(entry);
        }
        ++text;
    }
    if (!exclude)
        for (; text != texts.end(); ++text) updated.push_back(std::move(*text));
    return updated;
}

std::optional<std::string> run_memory_file(RunMemory& memory, const std::string& target, const Dictionary& dictionary,
                                           bool remade, bool exclude) {
    memory.settle();
    const std::uint64_t fingerprint = dictionary_fingerprint(dictionary);
    if (!remade) return encode_word_memory(updated_forms(memory.base, memory.merger.sorted(), exclude), fingerprint);
    if (!memory.found_at_save) return std::nullopt;
    MemoryLoad load = load_memory_beside(target, *memory.found_at_save, MemoryAccess::Map);
    if (load.status != MemoryStatus::Loaded) return std::nullopt;
    return encode_word_memory(updated_forms(load.loaded->memory().entries(), memory.merger.sorted(), exclude), fingerprint);
}

}  // namespace qlm
