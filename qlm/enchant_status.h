// qlm enchant --status: what Enchant does with a language tag, found out without Enchant's
// library. Which TAG.QLM each of Enchant's folders holds and which one the quillmark provider
// takes, whether that file loads, what the ordering files say for the tag, and which provider
// answers it, as enchant-lsmod-2 tells where it is installed. The folders and how an ordering
// line reads are enchant_setup.h's, the lookup core/tagged_dictionaries.h's, the load
// core/dictionary_loading.h's, running enchant-lsmod-2 program_output.h's; the command line
// is enchant_command.cpp's.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qlm {

struct FolderDictionary {
    std::string folder;
    std::optional<std::string> dictionary;  // the folder's file for the tag; none when it has none
};

struct OrderingLine {
    std::string tag;                     // the line's tag: the one asked for, or "*"
    std::vector<std::string> providers;  // in the order Enchant asks them
    std::string file;                    // the enchant.ordering that holds the line
};

// What Enchant's folders say about one tag.
struct EnchantSetup {
    std::vector<FolderDictionary> folders;
    std::optional<std::string> dictionary;  // the file the provider takes: the last folder's
    bool loads = false;
    std::string refusal;                    // when it does not load, the provider's "PATH: reason"
    std::string memory;                     // the word memory beside it (memory_report.h's
                                            // summary); empty when there is none
    std::optional<OrderingLine> ordering;   // none when no file has a line for the tag or "*"
};

// Looks into folders (enchant_folders', or the like in the same order) for tag, a language tag.
EnchantSetup read_enchant_setup(const std::vector<std::string>& folders, const std::string& tag);

// Writes the report on tag to standard output, over the folders of the process's environment.
// The exit code: 0 when the quillmark provider answers tag with a dictionary that loads, 1
// when it does not, 2 (after an error line) when the output cannot be written.
int show_enchant_status(const std::string& tag);

}  // namespace qlm
