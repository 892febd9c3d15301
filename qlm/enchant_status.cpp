// The status report: Enchant's configuration read as Enchant 2.3 reads it, and
// enchant-lsmod-2 asked, where it is installed, which provider really answers.
#include "qlm/enchant_status.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/dictionary_loading.h"
#include "core/regular_files.h"
#include "core/tagged_dictionaries.h"
#include "qlm/enchant_setup.h"
#include "qlm/memory_report.h"
#include "qlm/output.h"
#include "qlm/program_output.h"

namespace qlm {

namespace {

constexpr const char* kLsmod = "/usr/bin/enchant-lsmod-2";
constexpr const char* kProvider = "quillmark";
// enchant-lsmod-2 loads every provider and asks them in turn; a few seconds is plenty.
constexpr std::chrono::seconds kLsmodLimit{10};

std::string in_folder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::string file_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The bytes of a regular file; nothing for anything else, which is never waited on (a FIFO).
std::string whole_file(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(open_exact_file(path), &std::fclose);
    std::string bytes;
    if (!file) return bytes;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get())) bytes.append(buffer, got);
    return bytes;
}

// Enchant 2.3 reads enchant.ordering from each folder in turn into one table by tag, so a
// later file's line for a tag replaces an earlier one's. Asked for a tag, it takes the line of
// the tag itself, else the line of "*". The language part (ru of ru_RU) has a line of its own
// that counts only when Enchant, after no provider had ru_RU, asks again for ru; that second
// request is for the language's own files (ru.QLM), which this report is not about. So the
// line looked up is the tag's, then "*", as Enchant looks it up for the tag.
std::optional<OrderingLine> ordering_for(const std::vector<std::string>& folders, const std::string& tag) {
    std::optional<OrderingLine> own, any;
    for (const std::string& folder : folders) {
        const std::string file = in_folder(folder, "enchant.ordering");
        const std::string ordering = whole_file(file);
        if (auto providers = ordering_providers(ordering, tag)) own = OrderingLine{tag, std::move(*providers), file};
        if (auto providers = ordering_providers(ordering, "*")) any = OrderingLine{"*", std::move(*providers), file};
    }
    return own ? own : any;
}

bool is_installed(const char* program) {
    struct stat status;
    return ::stat(program, &status) == 0 && S_ISREG(status.st_mode) && ::access(program, X_OK) == 0;
}

// What enchant-lsmod-2 said of the tag.
struct Answer {
    enum class Kind { NotInstalled, Provider, NoProvider, Unknown };
    Kind kind = Kind::NotInstalled;
    std::string provider;  // for Provider: the one that answers
    std::string tag;       // for Provider: the tag it answers with (the language alone, at times)
    std::string why;       // for Unknown
};

// Why a run of enchant-lsmod-2 has no answer to read; empty when it ended by itself.
std::string why_unanswered(const ProgramOutput& run) {
    switch (run.end) {
        case ProgramOutput::End::NotStarted:
            return std::string("could not be started: ") + std::strerror(run.error);
        case ProgramOutput::End::TimedOut:
            return "did not end within " + std::to_string(kLsmodLimit.count()) + " s";
        case ProgramOutput::End::Signalled:
            return "was ended by signal " + std::to_string(run.signal);
        case ProgramOutput::End::Exited: break;
    }
    return {};
}

// enchant-lsmod-2 -lang TAG writes "TAG (PROVIDER)" for the dictionary Enchant gives, and
// ends with 1 when there is none.
Answer read_lsmod_output(const ProgramOutput& run) {
    Answer answer;
    answer.kind = Answer::Kind::Unknown;
    answer.why = why_unanswered(run);
    if (!answer.why.empty()) return answer;
    if (run.exit_code != 0) {
        answer.kind = Answer::Kind::NoProvider;
        return answer;
    }
    const std::string line = run.out.substr(0, run.out.find('\n'));
    const std::size_t open = line.rfind(" (");
    if (open == std::string::npos || open == 0 || !line.ends_with(')') || line.size() < open + 4) {
        answer.why = "gave no answer qlm can read";
        return answer;
    }
    answer.kind = Answer::Kind::Provider;
    answer.tag = line.substr(0, open);
    answer.provider = line.substr(open + 2, line.size() - open - 3);
    return answer;
}

Answer ask_enchant(const std::string& tag) {
    if (!is_installed(kLsmod)) return {};
    return read_lsmod_output(run_for_output(kLsmod, {"-lang", tag}, kLsmodLimit));
}

bool quillmark_first(const EnchantSetup& setup) {
    return setup.ordering && !setup.ordering->providers.empty() && setup.ordering->providers.front() == kProvider;
}

// Without enchant-lsmod-2 the ordering is all there is to judge by: Enchant asks the first
// provider it names first, and the provider answers when its file loads.
bool quillmark_answers(const EnchantSetup& setup, const Answer& answer, const std::string& tag) {
    if (!setup.loads) return false;
    if (answer.kind == Answer::Kind::NotInstalled) return quillmark_first(setup);
    return answer.kind == Answer::Kind::Provider && answer.provider == kProvider && answer.tag == tag;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
}

std::string folder_lines(const EnchantSetup& setup, const std::string& tag, bool has_user_folder) {
    std::string text = "Folders for " + tag + ", in the order Enchant reads them (the last dictionary wins):\n";
    // The folder stands before it, so the name alone, as found (ru_RU.qlm, say).
    for (const FolderDictionary& found : setup.folders)
        text += "  " + found.folder + ": " + (found.dictionary ? file_name(*found.dictionary) : "no dictionary") + "\n";
    if (!has_user_folder) text += "  (no user's folder: neither ENCHANT_CONFIG_DIR nor HOME is set)\n";
    return text;
}

std::string dictionary_line(const EnchantSetup& setup) {
    if (!setup.dictionary) return "Dictionary: none in these folders\n";
    if (setup.loads) return "Dictionary: " + *setup.dictionary + " loads\n";
    return "Dictionary: " + (setup.refusal.empty() ? *setup.dictionary + ": out of memory" : setup.refusal) + "\n";
}

std::string ordering_line(const EnchantSetup& setup, const std::string& tag) {
    if (!setup.ordering)
        return "Ordering: no line for " + tag + " or *; Enchant asks its providers in the order it loads them\n";
    const OrderingLine& line = *setup.ordering;
    return "Ordering: " + line.tag + ":" + joined(line.providers) + " (" + line.file +
           (line.tag == tag ? "" : "; no line for " + tag) + ")\n";
}

std::string answer_line(const EnchantSetup& setup, const Answer& answer, const std::string& tag) {
    const std::string start = "Answering " + tag + ": ";
    const std::string asked = "enchant-lsmod-2 -lang " + tag;
    switch (answer.kind) {
        case Answer::Kind::NotInstalled:
            return start + (quillmark_answers(setup, answer, tag) ? "" : "not ") + kProvider +
                   ", by the ordering alone: " + kLsmod + " is not installed (Debian: enchant-2)\n";
        case Answer::Kind::NoProvider: return start + "no provider, as " + asked + " says\n";
        case Answer::Kind::Unknown: return start + "unknown: " + asked + " " + answer.why + "\n";
        case Answer::Kind::Provider: break;
    }
    const std::string with = answer.tag == tag ? "" : ", with its dictionary for " + answer.tag;
    std::string line = start + answer.provider + with + ", as " + asked + " says\n";
    // Asked first, with a file that loads, the provider would have answered: Enchant has none.
    if (answer.provider != kProvider && setup.loads && quillmark_first(setup))
        line += "Enchant has no quillmark provider: is the package quillmark-enchant installed?\n";
    return line;
}

}  // namespace

EnchantSetup read_enchant_setup(const std::vector<std::string>& folders, const std::string& tag) {
    EnchantSetup setup;
    for (const std::string& folder : folders)
        setup.folders.push_back({folder, find_tagged_dictionary({folder}, tag)});
    // The provider's own lookup over all the folders, not a second rule for which one wins.
    setup.dictionary = find_tagged_dictionary(folders, tag);
    if (setup.dictionary) {
        LoadedDictionary loaded = load_dictionary_at(*setup.dictionary);
        setup.loads = loaded.dictionary != nullptr;
        if (!setup.loads) setup.refusal = refusal_naming(*setup.dictionary, loaded.error);
        // Read as the provider reads it, never mapped.
        if (setup.loads)
            setup.memory = memory_summary(load_memory_beside(*setup.dictionary, *loaded.dictionary, MemoryAccess::Read));
    }
    setup.ordering = ordering_for(folders, tag);
    return setup;
}

int show_enchant_status(const std::string& tag) {
    const EnchantSetup setup = read_enchant_setup(enchant_folders(process_variable), tag);
    const Answer answer = ask_enchant(tag);
    Output output;
    output.write(folder_lines(setup, tag, user_enchant_folder(process_variable).has_value()));
    output.write(dictionary_line(setup));
    if (!setup.memory.empty()) output.write("Memory: " + setup.memory + "\n");
    output.write(ordering_line(setup, tag));
    output.write(answer_line(setup, answer, tag));
    if (!finish_output(output)) return 2;
    return quillmark_answers(setup, answer, tag) ? 0 : 1;
}

}  // namespace qlm
