// Dictionaries that stand for a language: files TAG.QLM (the extension in either case) in the
// folder "quillmark" under each of a list of folders, TAG a language tag such as ru or ru_RU.
// Which folders to look in is the caller's (a spelling library's configuration folders, or
// the same folders named by hand), so that every program finds the same file for a tag.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

// A tag names a language: letters a..z and A..Z, digits, '_' and '-', beginning with a
// letter; EMPTY (the default dictionary, in any case) is none.
bool is_language_tag(std::string_view tag);

struct TaggedDictionary {
    std::string tag;
    std::string path;
};

// Every tag found, once each, in ascending byte order; where several folders hold one, the
// file of the last of them (the folders go from the system's to the user's).
std::vector<TaggedDictionary> list_tagged_dictionaries(const std::vector<std::string>& folders);

// The "quillmark" folder under folder, where its dictionaries and the provider's settings lie.
std::string quillmark_folder(const std::string& folder);

// The file of the tag from the last folder that holds one; none when no folder does.
std::optional<std::string> find_tagged_dictionary(const std::vector<std::string>& folders, std::string_view tag);

}  // namespace qlm
