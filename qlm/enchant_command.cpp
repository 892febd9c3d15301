// qlm enchant: the one step that makes a dictionary Enchant's for a language. A copy as
// TAG.QLM in the quillmark folder of the user's Enchant folder, with the word memory beside
// the dictionary as TAG.QLW where it matches the dictionary, and TAG:quillmark in its
// enchant.ordering; each file written whole through a temporary file, or left as it was.
// With --status, the report on what Enchant does with the tag, which is enchant_status.h's.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/safe_file_writer.h"
#include "core/tagged_dictionaries.h"
#include "core/word_memory_loading.h"
#include "qlm/commands.h"
#include "qlm/dictionary_io.h"
#include "qlm/enchant_setup.h"
#include "qlm/enchant_status.h"
#include "qlm/memory_saving.h"
#include "qlm/output.h"
#include "qlm/utf8_text.h"

namespace qlm {

namespace {

constexpr const char* kEnchantHelp =
    "Usage: qlm enchant DICT [TAG]\n"
    "  or:  qlm enchant --status [TAG]\n"
    "Make DICT the dictionary that Enchant's quillmark provider (package quillmark-enchant)\n"
    "gives for TAG (default ru_RU), for every program that checks spelling through Enchant:\n"
    "copy it as quillmark/TAG.QLM into the user's Enchant folder ($ENCHANT_CONFIG_DIR, else\n"
    "$XDG_CONFIG_HOME/enchant, else ~/.config/enchant), and in its enchant.ordering drop any\n"
    "line for TAG and add the line TAG:quillmark at the end. The word memory beside DICT\n"
    "(DICT.QLW) goes with it as quillmark/TAG.QLW when it matches DICT; one that does\n"
    "not is said in a line and left behind, and an older TAG.QLW taken away. Writes the\n"
    "names of the files written.\n"
    "\n"
    "      --status  say instead which TAG.QLM the provider takes from Enchant's folders\n"
    "                (/usr/share/enchant-2, /etc/enchant, then the user's; the last wins),\n"
    "                whether it loads, what enchant.ordering says for TAG, and which\n"
    "                provider answers TAG (as enchant-lsmod-2 tells, where installed)\n"
    "\n"
    "Exit status 0, 2 on error; with --status 0 when the quillmark provider answers TAG\n"
    "with a dictionary that loads, 1 when it does not.\n";

enum : int { kStatus = 0x100 };

// The file's bytes, or its errno.
int read_whole_file(const std::string& path, std::string& bytes) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return error ? error.value() : 0;
    if (!std::filesystem::is_regular_file(path, error)) return EINVAL;
    std::ifstream file(path, std::ios::binary);
    if (!file) return errno != 0 ? errno : EIO;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return file.bad() ? EIO : 0;
}

std::string write_whole_file(const std::string& path, const std::string& bytes) {
    SafeFileWriter writer;
    if (writer.create_exact(path) && writer.write(bytes.data(), bytes.size()) && writer.commit()) return {};
    const int error = writer.error();
    return error == EINVAL ? "not a regular file" : std::strerror(error != 0 ? error : EIO);
}

int fail(const std::string& name, const std::string& message) {
    report_error(name, message);
    return 2;
}

// The memory beside the dictionary at path, copied beside its copy when it matches; any
// other memory there taken away, since it would belong to the copy no more. The memory's
// path when one is written, empty when none; false after an error line.
bool copy_memory(const std::string& path, const Dictionary& dictionary, const std::string& copy,
                 std::string& written) {
    const std::string target = memory_path_beside(copy);
    const MemoryLoad memory = load_memory_beside(path, dictionary, MemoryAccess::Map);
    if (memory.status != MemoryStatus::Loaded) {
        if (memory.status != MemoryStatus::Missing) report_error(memory.message());
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        return true;
    }
    const WordMemory& words = memory.loaded->memory();
    const bool saved = save_memory(target, copy, [&](const Dictionary& current, bool) {
        // The copy is what the memory belongs to: where another program replaced it
        // meanwhile, the memory does not go beside it.
        if (dictionary_fingerprint(current) != words.fingerprint()) return std::optional<std::string>();
        written = target;
        return std::optional<std::string>(encode_word_memory(words.entries(), words.fingerprint()));
    });
    if (!saved) written.clear();
    return saved;
}

}  // namespace

int run_enchant(int argc, char** argv) {
    static const option kOptions[] = {{"status", no_argument, nullptr, kStatus}, {nullptr, 0, nullptr, 0}};
    Arguments arguments;
    if (!read_arguments(argc, argv, "", kOptions, arguments)) return kUsageError;
    if (arguments.help) return show_help(kEnchantHelp);
    const bool status = !arguments.options.empty();  // --status is the only option
    // The tag follows the dictionary, or stands alone after --status.
    const std::size_t tag_at = status ? 0 : 1;
    if (!status && arguments.operands.empty()) return usage_error("enchant", "no dictionary given");
    if (arguments.operands.size() > tag_at + 1) return usage_error("enchant", "too many arguments");
    const std::string tag = arguments.operands.size() > tag_at ? arguments.operands[tag_at] : "ru_RU";
    if (!is_language_tag(tag))
        return usage_error("enchant", in_quotes(tag) + " is no language tag (such as ru or ru_RU)");
    if (status) return show_enchant_status(tag);

    const std::string& path = arguments.operands[0];
    LoadedDictionary loaded = load_dictionary_at(path);
    if (!loaded.dictionary) return fail(path, loaded.error);
    const std::optional<std::string> folder = user_enchant_folder(process_variable);
    if (!folder) {
        report_error("no Enchant folder: neither ENCHANT_CONFIG_DIR nor HOME is set");
        return 2;
    }

    // The ordering is read before anything is written, so that a bad one leaves no copy behind.
    const std::string ordering_path = *folder + "/enchant.ordering";
    std::string ordering;
    if (int failed = read_whole_file(ordering_path, ordering); failed != 0)
        return fail(ordering_path, failed == EINVAL ? "not a regular file" : std::strerror(failed));
    const std::string dictionaries = *folder + "/quillmark";
    std::error_code error;
    std::filesystem::create_directories(dictionaries, error);
    if (error) return fail(dictionaries, error.message());
    const std::string copy = dictionaries + "/" + tag + ".QLM";
    if (std::string failed = save_dictionary_at(copy, *loaded.dictionary); !failed.empty()) return fail(copy, failed);
    std::string memory_copy;
    if (!copy_memory(path, *loaded.dictionary, copy, memory_copy)) return 2;

    if (std::string failed = write_whole_file(ordering_path, ordering_with_quillmark(ordering, tag)); !failed.empty())
        return fail(ordering_path, failed);

    Output output;
    output.write(copy + "\n" + (memory_copy.empty() ? "" : memory_copy + "\n") + ordering_path + "\n");
    return finish_output(output) ? 0 : 2;
}

}  // namespace qlm
