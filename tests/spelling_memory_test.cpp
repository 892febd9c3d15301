// The speller with a word memory: a table of typos whose answer turns on one rule each (the
// counts, the kind of edit and the keys, ё, the capital the texts give a word, the user's own
// words, likely typos beside frequent neighbours, the memory's own candidates, long words and
// Latin look-alikes), each row's memory small enough to show why; and the search of forms
// near a word, through the index and through the file, against a plain reckoning.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/texts.h"
#include "core/letters.h"
#include "core/utf8.h"
#include "core/word_counts.h"
#include "core/word_memory_file.h"
#include "reading/form_index.h"
#include "reading/memory_neighbours.h"
#include "reading/spelling.h"
#include "tests/plain_scanner.h"

namespace qlm {
namespace {

std::string cp(std::string_view utf8) { return to_cp866(utf8); }

std::string utf8(std::string_view cp866) {
    std::string out;
    append_cp866_as_utf8(out, cp866);
    return out;
}

struct Form {
    const char* form;  // UTF-8, small letters
    std::uint64_t count;
    std::uint64_t capitalised = 0;
    bool own = false;
};

// A dictionary learnt from some words, each on a line of its own, and a memory of the forms
// given (not necessarily the same words) that belongs to it.
class Speller {
public:
    Speller(const std::vector<std::string>& dictionary_words, const std::vector<Form>& forms) {
        std::string text;
        for (const std::string& word : dictionary_words) text += cp(word) + "\n";
        dictionary_ = testing::plain_dictionary_of(text);
        WordCounts counts;
        for (const Form& form : forms) {
            if (form.own) counts.mark_own(cp(form.form));
            if (form.count != 0) counts.add(cp(form.form), form.count, form.capitalised);
        }
        bytes_ = encode_word_memory(counts.sorted(), dictionary_fingerprint(*dictionary_));
        EXPECT_EQ(memory_.open({reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()}),
                  MemoryFault::None);
        index_ = FormIndex(memory_);
    }

    SpellingMemory with(double strictness) const { return {&memory_, strictness, &index_}; }
    const Dictionary& dictionary() const { return *dictionary_; }
    const WordMemory& memory() const { return memory_; }
    const FormIndex& index() const { return index_; }

    bool correct(const std::string& word, double strictness = kDefaultStrictness) const {
        return word_is_correct(*dictionary_, cp(word), with(strictness));
    }
    std::vector<std::string> suggested(const std::string& word, double strictness = kDefaultStrictness) const {
        std::vector<std::string> out;
        for (const std::string& s : suggest_words(*dictionary_, cp(word), with(strictness))) out.push_back(utf8(s));
        return out;
    }

private:
    std::unique_ptr<Dictionary> dictionary_;
    std::string bytes_;
    WordMemory memory_;
    FormIndex index_;
};

const std::vector<std::string> kText = {"город", "горох", "может", "тоже", "можем", "собака", "только", "молоко",
                                        "москва", "ёжик", "жираф", "слон", "сон"};

// ---- suggestions: the likeliest first ----

TEST(MemorySuggestions, GoByHowOftenTheWordOccursTimesHowLikelyTheSlipIs) {
    const struct {
        const char* why;
        std::vector<Form> forms;
        const char* typed;
        const char* first;
    } cases[] = {
        // Two replacements of the last letter, alike as slips: the more frequent word wins,
        // whichever comes first in the alphabet.
        {"counts", {{"город", 2}, {"горох", 40}}, "горон", "горох"},
        {"counts", {{"город", 40}, {"горох", 2}}, "горон", "город"},
        {"a capital first letter is kept", {{"город", 2}, {"горох", 40}}, "Горон", "Горох"},
        // Equal counts: ш and щ are keys side by side, ш and ж are not (ж sorts first).
        {"keyboard neighbours", {{"щар", 5}, {"жар", 5}}, "шар", "щар"},
        // Two letters swapped is a likelier slip than one replaced (аон sorts first).
        {"kind of edit", {{"тнор", 5}, {"аонр", 5}}, "тонр", "тнор"},
        // One edit beats two even against a word much more frequent.
        {"one edit before two", {{"слон", 3}, {"сон", 600}}, "слоон", "слон"},
        // The texts write it with ё: so is it suggested.
        {"ё as the texts write it", {{"ёжик", 5}}, "ежек", "ёжик"},
        // A word the dictionary never saw, only the memory: still a candidate.
        {"the memory's own candidates", {{"квакша", 20}}, "кваша", "квакша"},
        // Words of capitals alone are left alone; a switched layout is put into Russian.
        {"Latin look-alikes", {{"собака", 30}}, "сoбака", "собака"},
    };
    for (const auto& c : cases) {
        const Speller speller(kText, c.forms);
        const std::vector<std::string> suggestions = speller.suggested(c.typed);
        ASSERT_FALSE(suggestions.empty()) << c.why << ": " << c.typed;
        EXPECT_EQ(suggestions[0], c.first) << c.why << ": " << c.typed;
    }
}

TEST(MemorySuggestions, KeepTheLimitsOfEveryList) {
    std::vector<Form> forms;
    // Many forms one edit from the typo, and the typo itself with ё.
    for (const char* form : {"бар", "вар", "гар", "дар", "жар", "зар", "кар", "лар", "мар", "нар", "пар", "рар",
                             "сар", "тар", "фар", "хар", "цар", "чар", "щар", "ёар"})
        forms.push_back({form, 3});
    const Speller speller(kText, forms);
    const std::vector<std::string> suggestions = speller.suggested("Шаар");
    EXPECT_LE(suggestions.size(), 15u);
    EXPECT_EQ(std::set<std::string>(suggestions.begin(), suggestions.end()).size(), suggestions.size());
    for (const std::string& s : suggestions) {
        EXPECT_NE(s, "Шаар");
        const auto first = static_cast<unsigned char>(cp(s)[0]);
        EXPECT_TRUE(is_cyrillic_capital(first) || first == 0xF0) << s << " lost its capital";
    }
}

// ---- the judgement ----

TEST(MemoryJudgement, ReportsLikelyTyposAndWantedCapitalsAndKeepsTheUsersOwnWords) {
    const std::vector<Form> forms = {{"может", 400}, {"только", 300}, {"москва", 20, 18}, {"ёжик", 5},
                                     {"жираф", 500}, {"жыраф", 0, 0, true}, {"горох", 1}, {"город", 900}};
    const Speller speller(kText, forms);
    ASSERT_TRUE(word_is_correct(speller.dictionary(), cp("може"))) << "the bit set alone lets може pass";
    const struct {
        const char* why;
        const char* word;
        double strictness;
        bool correct;
        const char* first;  // the first suggestion, when not correct
    } cases[] = {
        {"unseen beside a frequent neighbour", "може", kDefaultStrictness, false, "может"},
        {"off: the dictionary's judgement", "може", kStrictnessOff, true, ""},
        {"held rarely beside a far more frequent one", "горох", 10, false, "город"},
        {"held, and a low strictness", "горох", 1, true, ""},
        {"the texts write it with a capital", "москва", kDefaultStrictness, false, "Москва"},
        {"with its capital", "Москва", kDefaultStrictness, true, ""},
        {"е for ё is never a typo", "ежик", 10, true, ""},
        {"the user's own word, at every strictness", "жыраф", 10, true, ""},
        {"a frequent word", "только", 10, true, ""},
        {"a switched layout is never correct", "сoбака", kDefaultStrictness, false, "собака"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(speller.correct(c.word, c.strictness), c.correct) << c.why << ": " << c.word;
        if (c.correct) continue;
        const std::vector<std::string> suggestions = speller.suggested(c.word, c.strictness);
        ASSERT_FALSE(suggestions.empty()) << c.why << ": " << c.word;
        EXPECT_EQ(suggestions[0], c.first) << c.why << ": " << c.word;
    }
}

TEST(MemoryJudgement, JudgesALongWordWholeAndPutsItsUnknownRunRight) {
    const Speller speller(kText, {{"собака", 30}, {"молоко", 30}});
    std::string word;
    for (int i = 0; i < 60; ++i) word += "молоко-";  // far past the builder's line of 254
    EXPECT_TRUE(speller.correct(word + "собака"));
    EXPECT_FALSE(speller.correct(word + "сабака"));
    const std::vector<std::string> suggestions = speller.suggested(word + "сабака");
    ASSERT_FALSE(suggestions.empty());
    EXPECT_EQ(suggestions[0], word + "собака");
}

TEST(MemoryJudgement, WithoutAMemoryEveryAnswerIsTheDictionarys) {
    const Speller speller(kText, {{"може", 100}});
    for (const char* word : {"може", "сабака", "москва", "Горох", "сoбака"}) {
        EXPECT_EQ(word_is_correct(speller.dictionary(), cp(word), {}), word_is_correct(speller.dictionary(), cp(word)));
        EXPECT_EQ(suggest_words(speller.dictionary(), cp(word), {}), suggest_words(speller.dictionary(), cp(word)));
    }
}

// ---- the search near a word ----

// The restricted edit distance, worked out plainly, ё as е.
unsigned plain_distance(std::string a, std::string b) {
    for (std::string* s : {&a, &b})
        for (char& c : *s) c = fold_yo(c);
    std::vector<std::vector<unsigned>> d(a.size() + 1, std::vector<unsigned>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<unsigned>(i);
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<unsigned>(j);
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

TEST(FormsNearAWord, AreThoseAPlainReckoningFindsThroughTheIndexAndTheFileAlike) {
    std::vector<Form> forms;
    const std::vector<std::string> words = {"кот", "кошка", "котёнок", "кто", "ток", "сток", "скот", "кит", "кота",
                                            "коты", "котов", "окот", "к", "ко", "котлета", "ёж", "еж", "ежи", "ёжик"};
    for (const std::string& word : words) forms.push_back({word.c_str(), 2});
    const Speller speller(kText, forms);
    for (const char* typed : {"кот", "ктоо", "ежк", "о", "котлеты", "ёжк"}) {
        for (unsigned most = 0; most <= 2; ++most) {
            std::map<std::string, unsigned> expected, through_index, through_file;
            for (const std::string& word : words)
                if (const unsigned d = plain_distance(cp(word), cp(typed)); d <= most) expected[cp(word)] = d;
            for_each_form_near(MemoryForms{speller.memory(), &speller.index()}, cp(typed), most,
                               [&](std::string_view form, const FormCounts&, unsigned edits) {
                                   through_index[std::string(form)] = edits;
                               });
            for_each_form_near(MemoryForms{speller.memory()}, cp(typed), most,
                               [&](std::string_view form, const FormCounts&, unsigned edits) {
                                   through_file[std::string(form)] = edits;
                               });
            EXPECT_EQ(through_index, expected) << typed << " within " << most;
            EXPECT_EQ(through_file, expected) << typed << " within " << most;
        }
    }
}

}  // namespace
}  // namespace qlm
