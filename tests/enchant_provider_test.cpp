// The Enchant provider's own code, below the C entry points that its client tests reach:
// which characters a word may hold where, which files the loader takes and how it names the
// reason of a refusal, the memory beside a dictionary and when it is left out, the settings
// file's strictness, and UTF-8 words judged exactly as their CP866 forms.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/dictionary_file.h"
#include "core/utf8.h"
#include "core/word_memory_file.h"
#include "enchant/dictionary_loading.h"
#include "enchant/provider_settings.h"
#include "core/text_encoding.h"
#include "reading/utf8_spelling.h"
#include "enchant/word_characters.h"
#include "reading/spelling.h"
#include "reading/spelling_memory.h"
#include "tests/entries.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

using testing::cp;
using testing::ScratchDir;

TEST(WordCharacters, RussianAndLatinLettersAnywhereJoinersInsideMarksAfterALetter) {
    struct Case {
        char32_t c;
        bool first, inside, last;
    };
    const Case cases[] = {
        {U'а', true, true, true},    {U'Я', true, true, true},   {U'ё', true, true, true},
        {U'Ё', true, true, true},    {U'-', false, true, false}, {0x00AD, false, true, false},
        {0x0301, false, true, true},  // a stress mark may close молоко́
        {0x0300, false, true, true},  {0x036F, false, true, true}, {0x0370, false, false, false},
        {U'a', true, true, true},    {U'Z', true, true, true},   // сoбака reaches the speller whole
        {0x00E9, false, false, false}, {U'1', false, false, false}, {U'\'', false, false, false},
        {0x2010, false, false, false},  // the typographic hyphen is not written inside words
        {0x0404, false, false, false},  // Є: not a Russian letter
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<unsigned>(test.c));
        EXPECT_EQ(is_word_character(test.c, CharacterPlace::First), test.first);
        EXPECT_EQ(is_word_character(test.c, CharacterPlace::Inside), test.inside);
        EXPECT_EQ(is_word_character(test.c, CharacterPlace::Last), test.last);
    }
}

TEST(WordCharacters, TheExtraCharactersAreTheSoftHyphenThenTheHyphen) {
    EXPECT_EQ(std::string(kExtraWordCharacters), "\xC2\xAD-");
}

class DictionaryLoading : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& bytes) {
        testing::write_file(scratch_ / name, bytes);
        return (scratch_ / name).string();
    }
    const std::string kWhole = testing::dictionary_file_of({cp("Кот и пёс спят.")});
    ScratchDir scratch_;
};

TEST_F(DictionaryLoading, TakesAWholeFileAsItIs) {
    HostDictionary loaded = load_dictionary_for_host(file("ru.QLM", kWhole));
    ASSERT_NE(loaded.dictionary, nullptr) << loaded.error;
    EXPECT_EQ(std::string(kSignature) + pack_image(*loaded.dictionary), kWhole);
    EXPECT_EQ(loaded.error, "");
}

TEST_F(DictionaryLoading, RefusesWhatIsNoWholeDictionaryNamingTheFile) {
    const std::string fifo = (scratch_ / "fifo.QLM").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {"no signature", file("a.QLM", "KVS 3.0" + kWhole.substr(7)), "not a dictionary file"},
        {"only the signature's start", file("b.QLM", kWhole.substr(0, 10)), "not a dictionary file"},
        {"empty", file("c.QLM", ""), "not a dictionary file"},
        {"only the signature", file("d.QLM", kWhole.substr(0, kSignatureSize)), "the dictionary image ends early"},
        {"cut short", file("e.QLM", kWhole.substr(0, kWhole.size() - 1)), "the dictionary image ends early"},
        {"missing", (scratch_ / "none.QLM").string(), "No such file or directory"},
        {"a folder", scratch_.path().string(), "Is a directory"},
        {"a pipe that nobody writes", fifo, "not a regular file"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        HostDictionary loaded = load_dictionary_for_host(test.path);
        EXPECT_EQ(loaded.dictionary, nullptr);
        EXPECT_EQ(loaded.error, test.path + ": " + test.reason);
    }
}

// The memory beside a dictionary is used only where it is a sound memory of that very
// dictionary; whatever else lies there leaves the host with the dictionary alone, and no word.
TEST_F(DictionaryLoading, TakesTheMemoryBesideOnlyWhereItBelongsToTheDictionary) {
    const std::string path = file("ru.QLM", kWhole);
    HostDictionary loaded = load_dictionary_for_host(path);
    ASSERT_NE(loaded.dictionary, nullptr);
    WordCounts counts;
    counts.add(cp("кот"), 3);
    counts.mark_own(cp("жыраф"));
    const std::string sound = encode_word_memory(counts.sorted(), dictionary_fingerprint(*loaded.dictionary));
    const std::string stale = encode_word_memory(counts.sorted(), dictionary_fingerprint(*loaded.dictionary) + 1);
    struct Case {
        const char* what;
        std::string name;  // where it lies; empty: nothing there
        std::string bytes;
        bool used;
    };
    const Case cases[] = {
        {"sound, beside", "ru.QLW", sound, true},
        {"sound, in small letters", "ru.qlw", sound, true},
        {"of another state of the dictionary", "ru.QLW", stale, false},
        {"cut short", "ru.QLW", sound.substr(0, sound.size() - 3), false},
        {"damaged", "ru.QLW", sound.substr(0, sound.size() - 1) + "\x7F", false},
        {"no memory at all", "ru.QLW", "QLM 1.0 dictionary, not words", false},
        {"none there", "", "", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::filesystem::remove(scratch_ / "ru.QLW");
        std::filesystem::remove(scratch_ / "ru.qlw");
        if (!test.name.empty()) file(test.name, test.bytes);
        const std::unique_ptr<LoadedMemory> memory = load_memory_for_host(path, *loaded.dictionary);
        ASSERT_EQ(memory != nullptr, test.used);
        if (!memory) continue;
        EXPECT_EQ(memory->memory().find(cp("кот")), (FormCounts{3, 0, false}));
        EXPECT_TRUE(memory->memory().find(cp("жыраф"))->own);
    }
}

TEST(ProviderSettings, AStrictnessLineOrNothingAndABadFileWhole) {
    struct Case {
        const char* text;
        std::optional<double> strictness;
        bool bad;
    };
    const Case cases[] = {
        {"strictness = 5\n", 5, false},
        {"strictness=off", kStrictnessOff, false},
        {"  strictness\t=\t2.5 \r\n", 2.5, false},
        {"# the memory's strictness\n\nstrictness = 0\n", 0, false},
        {"strictness = 1\nstrictness = 7\n", 7, false},  // the last line says it
        {"colour = red\nstrictness = 4\n", 4, false},     // a name it does not know is passed over
        {"", std::nullopt, false},
        {"# nothing set\n", std::nullopt, false},
        {"strictness = 11\n", std::nullopt, true},
        {"strictness = loud\n", std::nullopt, true},
        {"strictness =\n", std::nullopt, true},
        {"strictness 3\n", std::nullopt, true},
        {"= 3\n", std::nullopt, true},
        {"strictness = 3\nnonsense\n", std::nullopt, true},  // one bad line spoils the file
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        bool bad = false;
        EXPECT_EQ(strictness_in_settings(test.text, bad), test.strictness);
        EXPECT_EQ(bad, test.bad);
    }
}

// The user's file wins; a bad one, or one that sets nothing, is as if it were not there.
TEST(ProviderSettings, TheLastFolderWhoseFileSetsTheStrictnessWins) {
    ScratchDir scratch;
    const std::string system = (scratch / "system").string();
    const std::string user = (scratch / "user").string();
    const std::vector<std::string> folders = {system, (scratch / "none").string(), user};
    struct Case {
        const char* what;
        std::optional<std::string> system_text, user_text;
        double strictness;
    };
    const Case cases[] = {
        {"no file anywhere", std::nullopt, std::nullopt, kDefaultStrictness},
        {"the system's alone", "strictness = 6\n", std::nullopt, 6},
        {"the user's over the system's", "strictness = 6\n", "strictness = off\n", kStrictnessOff},
        {"a bad user's file", "strictness = 6\n", "strictness = 99\n", 6},
        {"a user's file that sets nothing", "strictness = 6\n", "# later\n", 6},
        {"a bad file alone", std::nullopt, "strictness: 2\n", kDefaultStrictness},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::filesystem::remove_all(scratch / "system");
        std::filesystem::remove_all(scratch / "user");
        if (test.system_text) testing::write_file(scratch / "system/quillmark/settings", *test.system_text);
        if (test.user_text) testing::write_file(scratch / "user/quillmark/settings", *test.user_text);
        EXPECT_EQ(provider_strictness(folders), test.strictness);
    }
    // A folder where the file should be, and a pipe that nobody writes: passed over, never
    // waited on.
    std::filesystem::remove_all(scratch / "system");
    std::filesystem::remove_all(scratch / "user");
    std::filesystem::create_directories(scratch / "system/quillmark");
    std::filesystem::create_directories(scratch / "user/quillmark/settings");
    ASSERT_EQ(::mkfifo((scratch / "system/quillmark/settings").string().c_str(), 0600), 0);
    EXPECT_EQ(provider_strictness(folders), kDefaultStrictness);
}

// A dictionary that knows the words of a few lines, as verban would build it.
std::unique_ptr<Dictionary> dictionary_of_lines(const std::vector<std::string>& utf8_lines) {
    std::vector<std::string> lines;
    for (const std::string& line : utf8_lines) lines.push_back(cp(line));
    const std::string file = testing::dictionary_file_of(lines);
    auto dictionary = allocate_dictionary();
    PackedSource source(std::string_view(file).substr(kSignatureSize));
    EXPECT_EQ(unpack_image(source, *dictionary), UnpackResult::Complete);
    return dictionary;
}

TEST(Utf8Spelling, AWordIsJudgedAsItsCp866Form) {
    const auto dictionary = dictionary_of_lines({"молоко красно белый привет ёлка"});
    struct Case {
        const char* utf8;
        const char* cp866_form_utf8;
    };
    const Case cases[] = {
        {"молоко", "молоко"},
        {"моло́ко", "молоко"},        // the stress mark dropped
        {"мо\u00ADлоко", "молоко"},   // and the soft hyphen
        {"красно-белый", "красно-белый"},
        {"ёлка", "ёлка"},             // ё kept
        {"мaлоко", "мaлоко"},         // a Latin a stays itself
        {"превет", "превет"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.utf8);
        EXPECT_EQ(cp866_of_utf8(test.utf8), cp(test.cp866_form_utf8));
        EXPECT_EQ(utf8_word_is_correct(*dictionary, test.utf8), word_is_correct(*dictionary, cp(test.cp866_form_utf8)));
        std::vector<std::string> expected;
        for (const std::string& s : suggest_words(*dictionary, cp(test.cp866_form_utf8))) expected.push_back(cp866_to_utf8(s));
        EXPECT_EQ(utf8_suggestions(*dictionary, test.utf8), expected);
    }
    EXPECT_FALSE(utf8_word_is_correct(*dictionary, "превет"));
    EXPECT_EQ(utf8_suggestions(*dictionary, "Превет").front(), "Привет");
}

TEST(Utf8Spelling, ACutSequenceIsNoLetter) {
    const auto dictionary = dictionary_of_lines({"молоко"});
    // The first byte of л alone: the word holds a byte that is no letter in its place.
    EXPECT_EQ(cp866_of_utf8("мо\xD0"), cp("мо") + "\x01");
    EXPECT_EQ(utf8_word_is_correct(*dictionary, "мо\xD0"), word_is_correct(*dictionary, cp("мо") + "\x01"));
}

}  // namespace
}  // namespace qlm
