// The Enchant provider "quillmark": the C entry points that Enchant 2 looks up in
// enchant_quillmark.so, over quillmark_enchant. Which file a tag names is
// core/tagged_dictionaries.h's, loading (the dictionary and the memory beside it)
// dictionary_loading.h's, the strictness provider_settings.h's, judging utf8_spelling.h's.
//
// It runs inside another program: it writes nothing to a terminal, never ends the program,
// installs no signal handler and starts no thread. No C++ exception leaves an entry point;
// what Enchant frees (lists, strings, the structs) is allocated with glib, as Enchant expects.
// The only failure a call can meet is a lack of memory.
#include <enchant-provider.h>
#include <glib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tagged_dictionaries.h"
#include "enchant/dictionary_loading.h"
#include "enchant/provider_settings.h"
#include "reading/form_index.h"
#include "reading/utf8_spelling.h"
#include "enchant/word_characters.h"

namespace {

using qlm::Dictionary;

// Where dictionaries and the settings file are looked for: the "quillmark" folder under each
// of Enchant's configuration folders, as Enchant itself lists them (qlm, outside Enchant,
// follows the same list in qlm/enchant_setup.h), the system's first and the user's last, so
// that the user's wins.
std::vector<std::string> configuration_folders() {
    std::vector<std::string> folders;
    GSList* list = enchant_get_conf_dirs();
    for (GSList* item = list; item != nullptr; item = item->next)
        if (item->data != nullptr) folders.emplace_back(static_cast<const char*>(item->data));
    g_slist_free_full(list, g_free);
    return folders;
}

// What one requested tag judges with: its dictionary, the memory beside it where a sound one
// of this dictionary is there, and the strictness the settings gave when it was requested.
struct TagSpeller {
    std::unique_ptr<Dictionary> dictionary;
    std::unique_ptr<qlm::LoadedMemory> memory;
    std::unique_ptr<qlm::FormIndex> index;  // the memory's forms as a tree, for the searches near a word
    double strictness = qlm::kDefaultStrictness;
    qlm::SpellingMemory spelling() const { return {memory ? &memory->memory() : nullptr, strictness, index.get()}; }
};

const TagSpeller& speller_of(EnchantDict* me) { return *static_cast<const TagSpeller*>(me->user_data); }

std::string_view word_of(const char* word, size_t length) {
    return word == nullptr ? std::string_view{} : std::string_view(word, length);
}

// A NULL-terminated list of copies, as g_strfreev frees it; null when empty.
char** glib_string_list(const std::vector<std::string>& strings) {
    if (strings.empty()) return nullptr;
    char** list = g_new0(char*, strings.size() + 1);
    for (std::size_t i = 0; i < strings.size(); ++i) list[i] = g_strndup(strings[i].data(), strings[i].size());
    return list;
}

int check_word(EnchantDict* me, const char* const word, size_t length) {
    try {
        const TagSpeller& speller = speller_of(me);
        return qlm::utf8_word_is_correct(*speller.dictionary, word_of(word, length), speller.spelling()) ? 0 : 1;
    } catch (...) {
        return -1;
    }
}

char** suggest_words(EnchantDict* me, const char* const word, size_t length, size_t* out_count) {
    *out_count = 0;
    try {
        const TagSpeller& speller = speller_of(me);
        std::vector<std::string> suggestions =
            qlm::utf8_suggestions(*speller.dictionary, word_of(word, length), SIZE_MAX, speller.spelling());
        *out_count = suggestions.size();
        return glib_string_list(suggestions);
    } catch (...) {
        return nullptr;
    }
}

int is_word_character(EnchantDict*, uint32_t c, size_t place) {
    if (place > 2) return 0;
    return qlm::is_word_character(static_cast<char32_t>(c), static_cast<qlm::CharacterPlace>(place)) ? 1 : 0;
}

const char* extra_word_characters(EnchantDict*) { return qlm::kExtraWordCharacters; }

// A tag without a file is no error (Enchant asks again with the language alone, and other
// providers may have it); a file that is refused is, with the file's name.
EnchantDict* request_dict(EnchantProvider* me, const char* const tag) {
    if (tag == nullptr) return nullptr;
    try {
        const std::vector<std::string> folders = configuration_folders();
        std::optional<std::string> path = qlm::find_tagged_dictionary(folders, tag);
        if (!path) return nullptr;
        qlm::HostDictionary loaded = qlm::load_dictionary_for_host(*path);
        if (!loaded.dictionary) {
            enchant_provider_set_error(me, loaded.error.empty() ? "quillmark: out of memory" : loaded.error.c_str());
            return nullptr;
        }
        auto speller = std::make_unique<TagSpeller>();
        speller->memory = qlm::load_memory_for_host(*path, *loaded.dictionary);
        if (speller->memory) speller->index = std::make_unique<qlm::FormIndex>(speller->memory->memory());
        speller->dictionary = std::move(loaded.dictionary);
        speller->strictness = qlm::provider_strictness(folders);
        EnchantDict* dict = g_new0(EnchantDict, 1);
        dict->user_data = speller.release();
        dict->check = check_word;
        dict->suggest = suggest_words;
        dict->get_extra_word_characters = extra_word_characters;
        dict->is_word_character = is_word_character;
        return dict;
    } catch (...) {
        enchant_provider_set_error(me, "quillmark: out of memory");
        return nullptr;
    }
}

void dispose_dict(EnchantProvider*, EnchantDict* dict) {
    delete static_cast<TagSpeller*>(dict->user_data);
    g_free(dict);
}

int dictionary_exists(EnchantProvider*, const char* const tag) {
    if (tag == nullptr) return 0;
    try {
        return qlm::find_tagged_dictionary(configuration_folders(), tag) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Only the tags whose files load: a program that offers the list (Emacs builds its choice of
// dictionaries from it) then never picks one that request_dict would refuse.
char** list_dicts(EnchantProvider*, size_t* out_count) {
    *out_count = 0;
    try {
        std::vector<std::string> tags;
        for (const qlm::TaggedDictionary& found : qlm::list_tagged_dictionaries(configuration_folders()))
            if (qlm::load_dictionary_for_host(found.path).dictionary) tags.push_back(found.tag);
        *out_count = tags.size();
        return glib_string_list(tags);
    } catch (...) {
        return nullptr;
    }
}

const char* identify(EnchantProvider*) { return "quillmark"; }
const char* describe(EnchantProvider*) { return "Quillmark letter-combination dictionaries"; }
void dispose(EnchantProvider* me) { g_free(me); }

}  // namespace

extern "C" QLM_PLUGIN_EXPORT EnchantProvider* init_enchant_provider(void);

EnchantProvider* init_enchant_provider(void) {
    EnchantProvider* provider = g_new0(EnchantProvider, 1);
    provider->dispose = dispose;
    provider->request_dict = request_dict;
    provider->dispose_dict = dispose_dict;
    provider->dictionary_exists = dictionary_exists;
    provider->identify = identify;
    provider->describe = describe;
    provider->list_dicts = list_dicts;
    return provider;
}
