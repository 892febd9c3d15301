// The word memory's counts, its file both ways with the faults its reader refuses, where it
// lies beside a dictionary, and which words of a text it counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "core/dictionary.h"
#include "core/utf8.h"
#include "core/word_counts.h"
#include "core/word_memory_file.h"
#include "core/word_memory_loading.h"
#include "reading/word_forms.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

using testing::cp;

std::vector<FormEntry> random_entries(std::mt19937& random, std::size_t count) {
    std::map<std::string, FormCounts> forms;
    std::uniform_int_distribution<int> length(1, 20);
    std::uniform_int_distribution<int> letter(0, 32);
    while (forms.size() < count) {
        std::string form;
        const int n = random() % 50 == 0 ? static_cast<int>(kLongestForm) : length(random);
        for (int i = 0; i < n; ++i) {
            const int code = letter(random);
            form.push_back(code == 32 ? '\xF1' : small_letter(static_cast<LetterCode>(code)));
        }
        FormCounts counts;
        counts.count = random() % 10 == 0 ? (std::uint64_t{1} << 40) + random() : 1 + random() % 300;
        counts.capitalised = random() % 3 == 0 ? counts.count / 2 : 0;
        counts.own = random() % 17 == 0;
        forms[form] = counts;
    }
    std::vector<FormEntry> entries;
    for (auto& [form, counts] : forms) entries.push_back({form, counts});
    return entries;
}

std::span<const std::uint8_t> bytes_of(const std::string& file) {
    return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

TEST(WordCounts, CountsMergesRemovesAndKeepsOwnWords) {
    WordCounts counts;
    for (int i = 0; i < 5000; ++i) counts.add("f" + std::to_string(i % 2000), 1, i % 3 == 0);
    counts.mark_own("f7");
    counts.mark_own(cp("жыраф"));
    EXPECT_EQ(counts.size(), 2001u);
    EXPECT_EQ(counts.find("f1")->count, 3u);
    EXPECT_EQ(*counts.find(cp("жыраф")), (FormCounts{0, 0, true}));

    // Removal shifts the slots behind back: every other form is still found.
    for (int i = 0; i < 2000; i += 2) EXPECT_TRUE(counts.remove("f" + std::to_string(i))) << i;
    EXPECT_TRUE(counts.find("f6") == nullptr);
    for (int i = 1; i < 2000; i += 2) ASSERT_NE(counts.find("f" + std::to_string(i)), nullptr) << i;
    EXPECT_FALSE(counts.remove(cp("жыраф")));

    WordCounts other;
    other.add("f1", 10, 4);
    other.add("new", 2, 0);
    counts.merge(other);
    EXPECT_EQ(*counts.find("f1"), (FormCounts{13, 5, false}));
    // Counts stop at what the file stores, so that a memory reads back as it was counted.
    counts.add("big", kMostCount - 1);
    counts.add("big", 5, 3);
    EXPECT_EQ(counts.find("big")->count, kMostCount);
    const std::vector<FormEntry> big{{"big", *counts.find("big")}};
    WordMemory stored;
    const std::string file = encode_word_memory(big, 0);
    ASSERT_EQ(stored.open(bytes_of(file)), MemoryFault::None);
    EXPECT_EQ(stored.entries(), big);
    counts.leave_out_rarer_than(3);
    EXPECT_EQ(counts.find("new"), nullptr);
    EXPECT_NE(counts.find(cp("жыраф")), nullptr);
    const std::vector<FormEntry> sorted = counts.sorted();
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                               [](const FormEntry& a, const FormEntry& b) { return a.form < b.form; }));
    EXPECT_EQ(sorted.size(), counts.size());
}

TEST(WordMemoryFile, RoundTripAndSearchInPlace) {
    std::mt19937 random(7);
    for (std::size_t count : {0u, 1u, 31u, 32u, 33u, 5000u}) {
        const std::vector<FormEntry> entries = random_entries(random, count);
        const std::string file = encode_word_memory(entries, 0x1234);
        WordMemory memory;
        ASSERT_EQ(memory.open(bytes_of(file)), MemoryFault::None) << count;
        EXPECT_EQ(memory.fingerprint(), 0x1234u);
        EXPECT_EQ(memory.entries(), entries);
        for (const FormEntry& entry : entries) {
            ASSERT_EQ(memory.find(entry.form), entry.counts) << count;
            // A form one letter longer or shorter is another form.
            EXPECT_EQ(memory.find(entry.form + "\xA0").has_value(),
                      std::binary_search(entries.begin(), entries.end(), FormEntry{entry.form + "\xA0", {}},
                                         [](const FormEntry& a, const FormEntry& b) { return a.form < b.form; }));
        }
        EXPECT_FALSE(memory.find("").has_value());
        EXPECT_FALSE(memory.find(std::string(kLongestForm + 1, '\xA0')).has_value());
        if (!entries.empty()) {
            WordMemory::Cursor cursor = memory.lower_bound(entries[entries.size() / 2].form);
            ASSERT_TRUE(cursor.valid());
            EXPECT_EQ(cursor.form(), entries[entries.size() / 2].form);
        }
    }
}

TEST(WordMemoryFile, RefusesWhatBreaksItsLayout) {
    std::mt19937 random(11);
    const std::string good = encode_word_memory(random_entries(random, 100), 1);
    auto fault_of = [](const std::string& file) {
        WordMemory memory;
        return memory.open(bytes_of(file));
    };
    std::string other_version = good;
    other_version[8] = 2;
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x10;
    const struct {
        const char* what;
        std::string file;
        MemoryFault fault;
    } cases[] = {
        {"empty", "", MemoryFault::NotAMemory},
        {"a dictionary", "KVS 3.1 DataFile (C) 1992 PTK", MemoryFault::NotAMemory},
        {"header cut", good.substr(0, 20), MemoryFault::Truncated},
        {"body cut", good.substr(0, good.size() - 1), MemoryFault::Truncated},
        {"a byte more", good + "x", MemoryFault::Damaged},
        {"another version", other_version, MemoryFault::Version},
        {"a bit flipped", flipped, MemoryFault::Damaged},
    };
    for (const auto& c : cases) EXPECT_EQ(fault_of(c.file), c.fault) << c.what;

    // Forms out of order, or counts the layout forbids, are refused even with a checksum
    // that matches them.
    const std::vector<std::vector<FormEntry>> unsound = {
        {{"b", {1, 0, false}}, {"a", {1, 0, false}}},
        {{"a", {1, 0, false}}, {"a", {1, 0, false}}},
        {{"a", {0, 0, false}}},
    };
    for (const auto& entries : unsound) EXPECT_EQ(fault_of(encode_word_memory(entries, 1)), MemoryFault::Damaged);
}

TEST(WordMemoryLoading, LiesBesideItsDictionaryInEitherCase) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qlm_memory_beside";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string upper = (folder / "RU.QLM").string();
    const std::string lower = (folder / "ru.qlm").string();
    EXPECT_EQ(memory_path_beside(upper), (folder / "RU.QLW").string());
    EXPECT_EQ(memory_path_beside(lower), (folder / "ru.qlw").string());
    EXPECT_EQ(memory_path_beside((folder / "plain").string()), (folder / "plain.QLW").string());
    EXPECT_EQ(memory_path_beside("a.b/plain"), "a.b/plain.QLW");
    std::ofstream(folder / "ru.QLW") << "x";
    EXPECT_EQ(memory_path_beside(lower), (folder / "ru.QLW").string());

    auto dictionary = allocate_dictionary();
    const auto write = [&](const std::string& bytes) { std::ofstream(folder / "ru.QLW", std::ios::binary) << bytes; };
    for (MemoryAccess access : {MemoryAccess::Read, MemoryAccess::Map}) {
        write(encode_word_memory(std::vector<FormEntry>{{"a", {2, 0, false}}}, dictionary_fingerprint(*dictionary)));
        MemoryLoad load = load_memory_beside(lower, *dictionary, access);
        ASSERT_EQ(load.status, MemoryStatus::Loaded);
        EXPECT_EQ(load.loaded->memory().find("a")->count, 2u);
        dictionary->image[5] = 1;
        EXPECT_EQ(load_memory_beside(lower, *dictionary, access).status, MemoryStatus::Stale);
        dictionary->image[5] = 0;
        write("QLMWORDS garbage");
        load = load_memory_beside(lower, *dictionary, access);
        EXPECT_EQ(load.status, MemoryStatus::Refused);
        EXPECT_NE(load.message().find("ru.QLW"), std::string::npos);
    }
    std::filesystem::remove(folder / "ru.QLW");
    EXPECT_EQ(load_memory_beside(lower, *dictionary, MemoryAccess::Read).status, MemoryStatus::Missing);
    std::filesystem::create_directory(folder / "ru.qlw");
    EXPECT_EQ(load_memory_beside(lower, *dictionary, MemoryAccess::Read).status, MemoryStatus::Refused);
    std::filesystem::remove_all(folder);
}

// The words a text gives, as "form count capitalised" in byte order.
std::string counted(const std::string& utf8_text) {
    WordCounts counts;
    const std::string text = cp(utf8_text);
    count_forms(text.data(), text.size(), false, counts);
    std::string out;
    for (const FormEntry& entry : counts.sorted())
        out += cp866_to_utf8(entry.form) + " " + std::to_string(entry.counts.count) + " " +
               std::to_string(entry.counts.capitalised) + "\n";
    return out;
}

TEST(WordForms, WhichWordsCountAndWhenACapitalSaysSomething) {
    const struct {
        const char* what;
        std::string text;
        const char* forms;
    } cases[] = {
        {"small letters, ё kept", "Ёж и ёжик, ЁЖ\n", "и 1 0\nёж 2 0\nёжик 1 0\n"},
        {"capitals mid-sentence only", "Вчера в Москве. Москва, как Москва!\n", "в 1 0\nвчера 1 0\nкак 1 0\nмосква 2 1\nмоскве 1 1\n"},
        {"a sentence after quotes and dashes", "Он сказал. \"- Мир\n- Дом? (Сад\n", "дом 1 0\nмир 1 0\nон 1 0\nсад 1 0\nсказал 1 0\n"},
        {"a word broken at the line's end", "пере-\nход дом-\n  ик\n", ""},
        {"Latin look-alikes", "сoбака кот\n", "кот 1 0\n"},
        {"a long line is one line", std::string(300, 'x').append(" бегемот\n"), "бегемот 1 0\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(counted(c.text), c.forms) << c.what;
}

}  // namespace
}  // namespace qlm
