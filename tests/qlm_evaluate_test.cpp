// qlm evaluate: the typos pinned for fixed seeds and held to their rules; the figures on
// random texts against a plain evaluation that judges every typo on its whole line with the
// builder's position tests, at every chunk size and thread count; and the built program:
// figures counted by hand, verban's dictionary knowing every judged word, the same figures
// on any number of threads, and one error line for every kind of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/check_reference.h"
#include "core/dictionary.h"
#include "core/dictionary_file.h"
#include "core/dictionary_loading.h"
#include "core/word_counts.h"
#include "core/word_memory_file.h"
#include "qlm/entry_lines.h"
#include "qlm/evaluate_run.h"
#include "tests/plain_scanner.h"
#include "tests/program_runner.h"
#include "reading/plain_scan.h"
#include "console/terminal.h"
#include "core/text_encoding.h"
#include "console/texts.h"
#include "qlm/typos.h"
#include "reading/spelling.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;
using testing::read_file;
using testing::RunResult;

// ---- the typos ----

std::vector<std::string> typos_of(const std::string& utf8_word, WordPlace place, std::uint64_t seed, unsigned count) {
    const std::string word = cp(utf8_word);
    std::vector<std::string> made;
    for_each_typo(word.data(), word.size(), place, seed, count, [&](TypoKind kind, const char* typo, std::size_t length) {
        made.push_back(std::string(kTypoKindNames[static_cast<int>(kind)]) + " " +
                       cp866_to_utf8(std::string(typo, length)));
    });
    return made;
}

// A change here changes what every dictionary is measured against: these are the typos of
// the first releases, and stay so.
TEST(Typos, AreTheSameForAFixedSeedOnEveryMachine) {
    const struct {
        const char* word;
        WordPlace place;
        std::uint64_t seed;
        std::vector<std::string> typos;
    } cases[] = {
        {"привет", {1, 0}, 1,
         {"omitted пивет", "inserted прюивет", "swapped приевт", "replaced придет", "omitted пивет",
          "inserted рпривет", "swapped приевт", "replaced пживет"}},
        {"молоко", {2, 5}, 42, {"replaced мжлоко", "omitted молко", "inserted моложко", "swapped молоок"}},
        {"Москва", {3, 10}, 1, {"omitted Мсква", "inserted Москйва", "swapped Москав", "replaced Мофква"}},
        // A capital first letter stays first, whichever letter stands there now.
        {"Москва", {1, 7}, 3, {"inserted Москваг", "swapped Омсква", "replaced Москвц", "omitted Мосва"}},
        {"Москва", {1, 6}, 3, {"swapped Москав", "replaced Москча", "omitted Моква", "inserted Ямосква"}},
        {"Москва", {1, 8}, 3, {"inserted Москсва", "swapped Москав", "replaced Посква", "omitted Москв"}},
        {"Москва", {1, 9}, 3, {"swapped Мосвка", "replaced Москза", "omitted Осква", "inserted Моосква"}},
        // No two different neighbours: the swap becomes a replacement.
        {"аааа", {1, 0}, 1, {"omitted ааа", "inserted аюааа", "replaced аада", "replaced бааа"}},
        // е and ё are one letter: neither swapped for the other nor replaced by it.
        {"еёее", {1, 0}, 7, {"replaced еыее", "omitted еёе", "inserted еёеме", "replaced уёее"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typos_of(c.word, c.place, c.seed, static_cast<unsigned>(c.typos.size())), c.typos) << c.word;
    // Another seed or another place makes other typos.
    EXPECT_NE(typos_of("привет", {1, 0}, 2, 8), typos_of("привет", {1, 0}, 1, 8));
    EXPECT_NE(typos_of("привет", {1, 1}, 1, 8), typos_of("привет", {1, 0}, 1, 8));
    EXPECT_NE(typos_of("привет", {2, 0}, 1, 8), typos_of("привет", {1, 0}, 1, 8));
    EXPECT_TRUE(typos_of("кот", {1, 0}, 1, 8).empty());
}

LetterCode code_of(char c) { return letter_code(static_cast<unsigned char>(c)); }

bool same_letters(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return code_of(x) == code_of(y);
           });
}

// What a typo of each kind may be, told from its word by LetterCode (case aside).
bool follows_its_kind(const std::string& word, const std::string& typo, TypoKind kind) {
    const std::size_t n = word.size();
    switch (kind) {
        case TypoKind::Replaced: {
            if (typo.size() != n) return false;
            int changed = 0;
            for (std::size_t i = 0; i < n; ++i) changed += code_of(word[i]) != code_of(typo[i]);
            return changed == 1;
        }
        case TypoKind::Omitted:
            for (std::size_t p = 0; p < n; ++p)
                if (same_letters(word.substr(0, p) + word.substr(p + 1), typo)) return true;
            return false;
        case TypoKind::Inserted:
            if (typo.size() != n + 1) return false;
            for (std::size_t p = 0; p <= n; ++p)
                if (same_letters(typo.substr(0, p) + typo.substr(p + 1), word)) return true;
            return false;
        case TypoKind::Swapped:
            for (std::size_t p = 0; p + 1 < n; ++p) {
                if (code_of(word[p]) == code_of(word[p + 1])) continue;
                std::string swapped = word;
                std::swap(swapped[p], swapped[p + 1]);
                if (same_letters(swapped, typo)) return true;
            }
            return false;
    }
    return false;
}

TEST(Typos, FollowTheirKindsInTurnAndKeepTheFirstLettersCase) {
    const char* words[] = {"привет", "Москва", "ёлка", "Ёлка", "аааа", "еёее", "ПРИвет", "длинношеее", "абаб"};
    for (const char* utf8 : words) {
        const std::string word = cp(utf8);
        const bool capitalised = is_cyrillic_capital(word.c_str()) || static_cast<unsigned char>(word[0]) == 0xF0;
        for (std::uint64_t seed = 0; seed < 40; ++seed) {
            std::vector<TypoKind> kinds;
            for_each_typo(word.data(), word.size(), {seed % 7 + 1, seed}, seed, 9,
                          [&](TypoKind kind, const char* letters, std::size_t length) {
                              const std::string typo(letters, length);
                              kinds.push_back(kind);
                              EXPECT_TRUE(follows_its_kind(word, typo, kind))
                                  << utf8 << " " << kTypoKindNames[static_cast<int>(kind)] << " " << cp866_to_utf8(typo);
                              EXPECT_TRUE(all_letters(typo.c_str(), static_cast<unsigned>(typo.size())));
                              // The first letter's case stays; no letter is made a capital
                              // anywhere else, and a new letter is never ё.
                              const bool first_capital = is_cyrillic_capital(typo.c_str()) ||
                                                         static_cast<unsigned char>(typo[0]) == 0xF0;
                              EXPECT_EQ(first_capital, capitalised) << utf8 << " " << cp866_to_utf8(typo);
                              for (std::size_t i = 1; i < typo.size(); ++i) {
                                  if (is_cyrillic_capital(typo.c_str() + i)) {
                                      EXPECT_NE(std::string(utf8).find("ПРИ"), std::string::npos) << cp866_to_utf8(typo);
                                  }
                              }
                              const auto yo = [](const std::string& s) {
                                  return std::count_if(s.begin(), s.end(), [](char c) {
                                      return static_cast<unsigned char>(c) >= 0xF0;
                                  });
                              };
                              EXPECT_LE(yo(typo), yo(word)) << cp866_to_utf8(typo);
                          });
            ASSERT_EQ(kinds.size(), 9u);
            // One kind after the other, from the one the numbers pick; a swap that finds no
            // two different neighbours is a replacement, which the kind after it tells apart
            // from a replacement of its own.
            const bool can_swap = std::string(utf8) != "аааа" && std::string(utf8) != "еёее";
            int first = static_cast<int>(kinds[0]);
            if (!can_swap && kinds[0] == TypoKind::Replaced && kinds[1] == TypoKind::Replaced)
                first = static_cast<int>(TypoKind::Swapped);
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                auto expected = static_cast<TypoKind>((first + static_cast<int>(k)) % kTypoKinds);
                if (expected == TypoKind::Swapped && !can_swap) expected = TypoKind::Replaced;
                EXPECT_EQ(kinds[k], expected) << utf8 << " " << k;
            }
        }
    }
}

// ---- the figures against the plain evaluation ----

std::string folded(const std::string& letters) {
    std::string key;
    for (char c : letters) key += static_cast<char>(code_of(c));
    return key;
}

// The plain way: the builder's line reader over the whole text for the words, then every
// piece again, each word and each typo judged by the position tests on the whole line, the
// typo put in its word's place.
// What the plain way asks of the suggestions: with suggestions, where each caught typo of a
// known word finds its word among those suggest_words gives (ё and е the same); with list,
// a line "KIND WORD TYPO" for every judged typo.
struct ReferenceFollowUp {
    bool suggestions = false;
    std::string* list = nullptr;
};

bool same_but_yo(const std::string& a, const std::string& b) {
    auto plain = [](std::string word) {
        for (char& c : word) c = c == '\xF1' ? '\xA5' : c == '\xF0' ? '\x85' : c;
        return word;
    };
    return plain(a) == plain(b);
}

EvaluationCounts reference_evaluate(const std::string& text, const Dictionary& dictionary, std::uint64_t seed,
                                    unsigned per_word, const ReferenceFollowUp& follow_up = {}) {
    struct Piece {
        std::string line;
        bool continued;
        std::uint64_t number;
        std::size_t offset;  // of the piece in its line
    };
    std::vector<Piece> pieces;
    testing::for_each_read_piece(text, [&](const testing::ReadPiece& piece) {
        pieces.push_back({piece.line, piece.continued, piece.number, piece.offset});
    });

    auto for_each_run = [](const std::string& line, auto&& visit) {
        for (std::size_t i = 0; i < line.size();) {
            if (!is_cyrillic_letter(line.c_str() + i)) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < line.size() && is_cyrillic_letter(line.c_str() + i)) ++i;
            visit(start, i);
        }
    };
    // judged, and known, of the run [start, end) of the line.
    auto judge = [&](const std::string& line, bool continued, std::size_t start, std::size_t end, bool& known) {
        bool judged = false;
        known = true;
        for (const auto& [position, bit] : testing::plain_combinations(line.c_str(), continued)) {
            if (position < start || position >= end) continue;
            judged = true;
            if (!has_entry(dictionary, bit)) known = false;
        }
        return judged;
    };

    std::set<std::string> words;
    for (const Piece& piece : pieces)
        for_each_run(piece.line, [&](std::size_t start, std::size_t end) {
            words.insert(folded(piece.line.substr(start, end - start)));
        });

    EvaluationCounts counts;
    for (const Piece& piece : pieces) {
        for_each_run(piece.line, [&](std::size_t start, std::size_t end) {
            bool known = false;
            if (!judge(piece.line, piece.continued, start, end, known)) return;
            ++counts.words;
            counts.known += known;
            const WordPlace place{piece.number, piece.offset + start};
            for_each_typo(piece.line.data() + start, end - start, place, seed, per_word,
                          [&](TypoKind kind, const char* letters, std::size_t length) {
                              const std::string typo(letters, length);
                              if (words.count(folded(typo))) {
                                  ++counts.real_words;
                                  return;
                              }
                              const std::string changed = piece.line.substr(0, start) + typo + piece.line.substr(end);
                              bool typo_known = false;
                              if (!judge(changed, piece.continued, start, start + length, typo_known)) {
                                  ++counts.unjudged_typos;
                                  return;
                              }
                              const int k = static_cast<int>(kind);
                              ++counts.typos[k];
                              counts.caught[k] += !typo_known;
                              const std::string word = piece.line.substr(start, end - start);
                              if (follow_up.list != nullptr)
                                  *follow_up.list += std::string(kTypoKindNames[k]) + " " + cp866_to_utf8(word) + " " +
                                                     cp866_to_utf8(typo) + "\n";
                              if (!follow_up.suggestions || typo_known || !known) return;
                              ++counts.suggestions.tried[k];
                              const std::vector<std::string> suggestions = suggest_words(dictionary, typo);
                              for (std::size_t rank = 0; rank < suggestions.size() && rank < 5; ++rank)
                                  if (same_but_yo(suggestions[rank], word)) {
                                      counts.suggestions.first[k] += rank == 0;
                                      ++counts.suggestions.in_five[k];
                                      break;
                                  }
                          });
        });
    }
    return counts;
}


// Random lines rich in what the word tests look at, some over a piece long, with real
// words among them whose typos are often other words of the text.
std::string random_text(std::uint32_t seed, std::size_t lines) {
    testing::RandomText random(seed);
    static const std::size_t kSizes[] = {0, 8, 40, 120, 300, 600};
    static const char* kWords[] = {" кора ", " корка ", " кара ", " Кора, ", " ёлка ", " белка ", " елка-",
                                   " достопримечательность ", " достопримечательности "};
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        std::string line = random.line(kSizes[random.pick(6)]);
        if (random.pick(3) == 0) line.insert(random.pick(line.size() + 1), cp(kWords[random.pick(std::size(kWords))]));
        if (random.pick(40) == 0 && !line.empty()) line[random.pick(line.size())] = '\0';
        text += line;
        if (i + 1 < lines || random.pick(2) == 0) text += random.pick(3) == 0 ? "\r\n" : "\n";
    }
    return text;
}

class EvaluateInProcess : public ::testing::Test {
protected:
    testing::ScratchDir scratch;

    std::string file(const std::string& name, const std::string& bytes) {
        testing::write_file(scratch / name, bytes);
        return (scratch / name).string();
    }
};

TEST_F(EvaluateInProcess, RandomTextsAgreeWithThePlainEvaluationAtEveryChunkSizeAndThreadCount) {
    std::mt19937 bits(7);
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        const std::string text = random_text(seed, 300);
        // The text's own dictionary with a share taken out, and with many entries put in,
        // so that typos are both caught and missed.
        auto dictionary = testing::plain_dictionary_of(text);
        for (auto& byte : dictionary->image) {
            for (int bit = 0; bit < 8; ++bit)
                if (bits() % 4 == 0) byte = static_cast<std::uint8_t>(byte & ~(1u << bit));
            if (seed % 2 == 0) byte = static_cast<std::uint8_t>(byte | (bits() & bits()));
        }
        const std::string cp866_path = file("text.866", text);
        const std::string utf8_text = cp866_to_utf8(text);
        const std::string utf8_path = file("text.utf8", utf8_text);
        // What the builder reads of the UTF-8 text: the same but for what the conversion
        // table changes (a no-break space becomes a space), one byte per character still.
        const std::string read_from_utf8 = testing::read_through_converter(utf8_text, TextEncoding::Utf8);
        ASSERT_EQ(read_from_utf8.size(), text.size());
        const unsigned per_word = seed == 1 ? 1 : 6;
        const EvaluationCounts expected = reference_evaluate(text, *dictionary, seed * 1000, per_word);
        const EvaluationCounts expected_from_utf8 =
            reference_evaluate(read_from_utf8, *dictionary, seed * 1000, per_word);
        ASSERT_GT(expected.words, 500u);
        ASSERT_GT(expected.known, 0u);
        ASSERT_LT(expected.known, expected.words);
        ASSERT_GT(expected.all_caught(), 0u);
        ASSERT_LT(expected.all_caught(), expected.all_typos());
        ASSERT_GT(expected.unjudged_typos, 0u);
        if (per_word > 1) {
            ASSERT_GT(expected.real_words, 0u);
        }
        for (int kind = 0; kind < kTypoKinds; ++kind) ASSERT_GT(expected.typos[kind], 0u) << kind;

        for (std::size_t chunk_size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
            for (std::size_t threads : {0, 3}) {
                for (TextEncoding encoding : {TextEncoding::Cp866, TextEncoding::Utf8}) {
                    EvaluateOptions options;
                    options.encoding = encoding;
                    options.seed = seed * 1000;
                    options.typos = per_word;
                    options.files = {encoding == TextEncoding::Utf8 ? utf8_path : cp866_path};
                    options.threads = threads;
                    options.chunk_size = chunk_size;
                    const EvaluateResult result = evaluate_texts(*dictionary, options);
                    ASSERT_TRUE(result.ok);
                    EXPECT_EQ(result.counts, encoding == TextEncoding::Utf8 ? expected_from_utf8 : expected)
                        << "seed " << seed << ", chunks of " << chunk_size << ", "
                                                       << threads << " threads, utf-8 "
                                                       << (encoding == TextEncoding::Utf8);
                }
            }
        }
    }
}

// The suggestions' figures and the typo list against the plain way: every caught typo of a
// known word, whichever chunk and thread it falls to, and the list in the order of the text.
TEST_F(EvaluateInProcess, SuggestionsAndTheTypoListAgreeWithThePlainEvaluation) {
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        // Real words and random lines, with the dictionary of the real words alone: so that
        // most typos of them are caught and have their word among the suggestions.
        const std::string words = cp("кора корка кара Кора, ёлка белка елка- молоко дорога привет корова\n");
        std::string text = random_text(seed, 20);
        for (int i = 0; i < 8; ++i) text += words;
        auto dictionary = testing::plain_dictionary_of(words + cp("стол- \n  ом и при-\nшёл домой.\n"));
        const std::string path = file("text.866", text);
        const unsigned per_word = seed == 1 ? 1 : 4;
        std::string expected_list;
        const EvaluationCounts expected =
            reference_evaluate(text, *dictionary, seed, per_word, {true, &expected_list});
        std::uint64_t tried = 0, first = 0, in_five = 0;
        for (int kind = 0; kind < kTypoKinds; ++kind) {
            tried += expected.suggestions.tried[kind];
            first += expected.suggestions.first[kind];
            in_five += expected.suggestions.in_five[kind];
        }
        ASSERT_GT(tried, 20u);
        ASSERT_GT(first, 0u);
        ASSERT_LT(in_five, tried + 1);
        for (std::size_t chunk_size : {std::size_t{1}, std::size_t{1} << 20}) {
            for (std::size_t threads : {0, 3}) {
                EvaluateOptions options;
                options.encoding = TextEncoding::Cp866;
                options.seed = seed;
                options.typos = per_word;
                options.files = {path};
                options.threads = threads;
                options.chunk_size = chunk_size;
                options.follow_up.suggestions = true;
                options.follow_up.list = true;
                Output list(Output::kInMemory);
                options.typo_list = &list;
                const EvaluateResult result = evaluate_texts(*dictionary, options);
                ASSERT_TRUE(result.ok);
                EXPECT_EQ(result.counts, expected) << "seed " << seed << ", chunks of " << chunk_size;
                EXPECT_EQ(list.buffer(), expected_list) << "seed " << seed << ", chunks of " << chunk_size;
                // Without the follow-up, the figures are those of a plain evaluate.
                options.follow_up = {};
                options.typo_list = nullptr;
                EXPECT_EQ(evaluate_texts(*dictionary, options).counts, reference_evaluate(text, *dictionary, seed, per_word));
            }
        }
    }
}

// A typo is judged in its word's place: a word broken at the line's end, or continuing one,
// keeps that standing in its typo, and so does a word before a full stop or after a digit.
TEST_F(EvaluateInProcess, TyposKeepTheirWordsPlaceInTheLine) {
    const std::string text = cp("  стол- \n  ом и при-\nшёл домой. 5дома\tкоролева-королева\n");
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        auto empty = allocate_dictionary();
        auto own = testing::plain_dictionary_of(text);
        for (const Dictionary* dictionary : {empty.get(), own.get()}) {
            EvaluateOptions options;
            options.encoding = TextEncoding::Cp866;
            options.seed = seed;
            options.typos = 8;
            options.files = {file("t.866", text)};
            const EvaluateResult result = evaluate_texts(*dictionary, options);
            ASSERT_TRUE(result.ok);
            EXPECT_EQ(result.counts, reference_evaluate(text, *dictionary, seed, 8)) << seed;
        }
    }
}

// ---- the built program ----

class QlmEvaluate : public ::testing::Test {
protected:
    testing::ScratchDir scratch;

    RunResult qlm(const std::vector<std::string>& args, const std::string& input = "",
                  const std::map<std::string, std::string>& env = {}) {
        testing::RunOptions options;
        options.cwd = scratch.path();
        options.input = input;
        options.env = env;
        options.timeout_ms = 60'000;
        RunResult result = testing::run_program(testing::program_path("qlm"), args, options);
        EXPECT_FALSE(result.timed_out);
        return result;
    }
    void put(const std::string& name, const std::string& bytes) { testing::write_file(scratch / name, bytes); }
    void put_dictionary(const std::string& name, const Dictionary& dictionary) {
        put(name, std::string(kSignature) + pack_image(dictionary));
    }
    std::string sample(const std::string& name) {
        return read_file(fs::path(QLM_SOURCE_DIR) / "samples" / name);
    }
    // The dictionary verban builds from the CP866 file.
    void build_with_verban(const std::string& text_file, const std::string& dictionary) {
        put(dictionary, read_file(fs::path(testing::bin_dir()) / "EMPTY.QLM"));
        testing::RunOptions options;
        options.cwd = scratch.path();
        const RunResult verban =
            testing::run_program(testing::program_path("verban"), {text_file, dictionary, "-O", "-S"}, options);
        ASSERT_EQ(verban.exit_code, 0) << verban.out;
    }
};

std::string figures(std::uint64_t words, std::uint64_t known, const char* known_share, std::uint64_t typos,
                    std::uint64_t caught, const char* caught_share, const char* replaced, const char* omitted,
                    const char* inserted, const char* swapped) {
    return "words " + std::to_string(words) + "\nknown " + std::to_string(known) + "\nknown% " + known_share +
           "\ntypos " + std::to_string(typos) + "\ncaught " + std::to_string(caught) + "\ncaught% " + caught_share +
           "\ncaught% replaced " + replaced + "\ncaught% omitted " + omitted + "\ncaught% inserted " + inserted +
           "\ncaught% swapped " + swapped + "\n";
}

// Judged: еёее (a quad, its head and its tail), и, кот; not ЁЕЕ, ОН, ПРИВЕТ (capitals
// inside), т and е (a full stop behind each). With four typos a word, еёее gets each kind
// once, whatever the seed: the swap finds no two different letters and becomes a second
// replacement, and the omission is always еее, which ЁЕЕ is (case and ё aside), so it is
// dropped. What is left is two replacements and one insertion, all judged.
TEST_F(QlmEvaluate, FiguresCountedByHand) {
    put("t.txt", "еёее ЁЕЕ\nОН и ПРИВЕТ\nт.е. кот\n");
    put_dictionary("EMPTY", *allocate_dictionary());
    auto full = allocate_dictionary();
    std::memset(full->image, 0xFF, kDictionarySize);
    put_dictionary("FULL", *full);
    for (const char* seed : {"1", "2", "3", "18446744073709551615"}) {
        const RunResult empty = qlm({"evaluate", "--typos=4", "--seed", seed, "EMPTY", "t.txt"});
        EXPECT_EQ(empty.exit_code, 0) << empty.err;
        EXPECT_EQ(empty.err, "");
        EXPECT_EQ(empty.out, figures(3, 0, "0.00", 3, 3, "100.00", "100.00", "-", "100.00", "-")) << seed;
        const RunResult all = qlm({"evaluate", "FULL", "--seed=" + std::string(seed), "--typos", "4", "t.txt"});
        EXPECT_EQ(all.out, figures(3, 3, "100.00", 3, 0, "0.00", "0.00", "-", "0.00", "-")) << seed;
    }
    const RunResult json = qlm({"evaluate", "--json", "--typos=4", "EMPTY", "t.txt"});
    EXPECT_EQ(json.exit_code, 0);
    EXPECT_EQ(json.out,
              "{\"words\": 3, \"known\": 0, \"known%\": 0.00, \"typos\": 3, \"caught\": 3, \"caught%\": 100.00, "
              "\"caught% replaced\": 100.00, \"caught% omitted\": null, \"caught% inserted\": 100.00, "
              "\"caught% swapped\": null}\n");
    // No typos asked for, and an empty text.
    EXPECT_EQ(qlm({"evaluate", "--typos=0", "FULL", "t.txt"}).out,
              figures(3, 3, "100.00", 0, 0, "-", "-", "-", "-", "-"));
    EXPECT_EQ(qlm({"evaluate", "FULL"}, "").out, figures(0, 0, "-", 0, 0, "-", "-", "-", "-", "-"));
    // Two thirds, rounded: one of the three words known.
    put("k.txt", "кот и пёс\n");
    ASSERT_EQ(qlm({"import", "-o", "CAT"}, "word кот\n").exit_code, 0);
    EXPECT_EQ(qlm({"evaluate", "CAT", "k.txt"}).out, figures(3, 1, "33.33", 0, 0, "-", "-", "-", "-", "-"));
    put("k2.txt", "кот и\n");
    EXPECT_EQ(qlm({"evaluate", "CAT", "k2.txt"}).out, figures(2, 1, "50.00", 0, 0, "-", "-", "-", "-", "-"));
}

// With --suggestions, the shares of the caught typos of known words whose word comes first
// and among the first five; the list of typos is the same for every dictionary.
TEST_F(QlmEvaluate, SuggestionsFiguresAndTheTypoList) {
    put("t.txt", "молоко корова\n");
    put("w.866", cp("молоко корова\n"));
    build_with_verban("w.866", "WORDS.QLM");
    const RunResult plain = qlm({"evaluate", "--typos=4", "WORDS.QLM", "t.txt"});
    const RunResult with = qlm({"evaluate", "--typos=4", "--suggestions", "WORDS.QLM", "t.txt"});
    ASSERT_EQ(with.exit_code, 0) << with.err;
    ASSERT_EQ(with.out.substr(0, plain.out.size()), plain.out);
    std::vector<std::string> names;
    std::istringstream lines(with.out.substr(plain.out.size()));
    for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.rfind(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"suggested@1%", "suggested@5%", "suggested@1% replaced",
                                               "suggested@5% replaced", "suggested@1% omitted", "suggested@5% omitted",
                                               "suggested@1% inserted", "suggested@5% inserted",
                                               "suggested@1% swapped", "suggested@5% swapped"}));
    const RunResult json = qlm({"evaluate", "--typos=4", "--suggestions", "--json", "WORDS.QLM", "t.txt"});
    EXPECT_NE(json.out.find(", \"suggested@1%\": "), std::string::npos);
    EXPECT_NE(json.out.find(", \"suggested@5% swapped\": "), std::string::npos);
    EXPECT_EQ(qlm({"evaluate", "--typos=4", "--json", "WORDS.QLM", "t.txt"}).out.find("suggested"), std::string::npos);

    // Each judged typo, its kind and word first; the same for another dictionary.
    const RunResult list = qlm({"evaluate", "--typos=4", "--list-typos", "WORDS.QLM", "t.txt"});
    EXPECT_EQ(list.exit_code, 0);
    put_dictionary("EMPTY", *allocate_dictionary());
    EXPECT_EQ(qlm({"evaluate", "--typos=4", "--list-typos", "EMPTY", "t.txt"}).out, list.out);
    std::istringstream typos(list.out);
    int count = 0;
    for (std::string kind, word, typo; typos >> kind >> word >> typo; ++count) {
        EXPECT_TRUE(kind == "replaced" || kind == "omitted" || kind == "inserted" || kind == "swapped") << kind;
        EXPECT_TRUE(word == "молоко" || word == "корова") << word;
        EXPECT_NE(typo, word);
    }
    EXPECT_EQ(count, 8);
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 8);
}

// verban's dictionary of a text knows every word that check judges there, in the texts'
// own encodings and from standard input.
TEST_F(QlmEvaluate, VerbansDictionaryOfTheTextsKnowsEveryJudgedWord) {
    const std::string text = sample("osen.txt") + sample("skazka.txt");
    put("all.txt", text);
    put("all.866", cp(text));
    build_with_verban("all.866", "ALL.QLM");
    const RunResult check = qlm({"check", "--summary", "ALL.QLM", "all.txt"});
    ASSERT_EQ(check.exit_code, 0);
    const std::size_t at = check.err.find("judged ");
    const std::string judged = check.err.substr(at + 7, check.err.find('\n', at) - at - 7);
    ASSERT_GT(std::stoul(judged), 200u);

    const RunResult utf8 = qlm({"evaluate", "ALL.QLM", "all.txt"});
    EXPECT_EQ(utf8.exit_code, 0) << utf8.err;
    EXPECT_EQ(utf8.out.substr(0, utf8.out.find("typos")),
              "words " + judged + "\nknown " + judged + "\nknown% 100.00\n");
    EXPECT_EQ(qlm({"evaluate", "--encoding=cp866", "ALL.QLM", "all.866"}).out, utf8.out);
    EXPECT_EQ(qlm({"evaluate", "ALL.QLM"}, text).out, utf8.out);
    EXPECT_EQ(qlm({"evaluate", "ALL.QLM", "-"}, text).out, utf8.out);
}

// The figures of the samples against a dictionary that holds every other entry or so, so
// that which typos are made shows in them: pinned, as the typos are.
TEST_F(QlmEvaluate, FiguresOfTheSamplesArePinnedForSeedOne) {
    put("all.txt", sample("osen.txt") + sample("skazka.txt"));
    auto half = allocate_dictionary();
    for (std::size_t i = 0; i < kDictionarySize; ++i) half->image[i] = (i / 4) % 3 ? 0x5A : 0xE7;
    put_dictionary("HALF", *half);
    const RunResult result = qlm({"evaluate", "--typos=4", "HALF", "all.txt"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, figures(239, 58, "24.27", 644, 563, "87.42", "91.36", "75.95", "96.30", "85.80"));
    const RunResult other_seed = qlm({"evaluate", "--typos=4", "--seed=2", "HALF", "all.txt"});
    EXPECT_EQ(other_seed.out.substr(0, other_seed.out.find("typos")), "words 239\nknown 58\nknown% 24.27\n");
    EXPECT_NE(other_seed.out, result.out);
}

// Many chunks, judged on one thread and on many: the same figures, run after run.
TEST_F(QlmEvaluate, TheSameFiguresOnEveryRunAndAnyNumberOfThreads) {
    std::string text;
    const std::string tale = sample("skazka.txt") + sample("osen.txt");
    for (int copy = 0; copy < 1500; ++copy) {
        text += tale;
        text += "вставка" + std::to_string(copy % 97) + " при-\nшлось\tнеизвестное слово номер " + std::to_string(copy) + "\n";
    }
    ASSERT_GT(text.size(), 3u << 20);
    put("big.txt", text);
    put("big.866", cp(sample("osen.txt")));
    build_with_verban("big.866", "OSEN.QLM");
    const RunResult one = qlm({"evaluate", "--typos=3", "OSEN.QLM", "big.txt"}, "", {{"QLM_THREADS", "1"}});
    ASSERT_EQ(one.exit_code, 0) << one.err;
    EXPECT_NE(one.out.find("known% "), std::string::npos);
    for (const char* threads : {"2", "8", "8"}) {
        const RunResult many = qlm({"evaluate", "--typos=3", "OSEN.QLM", "big.txt"}, "", {{"QLM_THREADS", threads}});
        EXPECT_EQ(many.out, one.out) << threads;
        EXPECT_EQ(many.exit_code, 0);
    }
}

// With the memory beside the dictionary, its judgement joins the dictionary's: a word it
// holds is known, a typo of a frequent word that the bit set lets pass is caught.
TEST_F(QlmEvaluate, TheMemoryBesideTheDictionaryJoinsItsJudgement) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "Он может, и мы тоже можем.\n";  // long enough to be read as a text
    put("t.866", cp(text));
    build_with_verban("t.866", "T.QLM");
    LoadedDictionary loaded = load_dictionary_at((scratch / "T.QLM").string());
    ASSERT_TRUE(loaded.dictionary) << loaded.error;
    put("e.txt", "може пёс может\n");
    const RunResult without = qlm({"evaluate", "--typos=0", "T.QLM", "e.txt"});
    EXPECT_EQ(without.out, figures(3, 2, "66.67", 0, 0, "-", "-", "-", "-", "-"));  // може passes, пёс does not
    WordCounts counts;
    counts.add(cp("может"), 400);
    counts.add(cp("пёс"), 3);
    put("T.QLW", encode_word_memory(counts.sorted(), dictionary_fingerprint(*loaded.dictionary)));
    EXPECT_EQ(qlm({"evaluate", "--typos=0", "T.QLM", "e.txt"}).out,
              figures(3, 2, "66.67", 0, 0, "-", "-", "-", "-", "-"));  // пёс known, може a likely typo
    EXPECT_EQ(qlm({"evaluate", "--typos=0", "--strictness=off", "T.QLM", "e.txt"}).out,
              figures(3, 3, "100.00", 0, 0, "-", "-", "-", "-", "-"));
    EXPECT_EQ(qlm({"evaluate", "--typos=0", "--no-words", "T.QLM", "e.txt"}).out, without.out);
    // The typos of может: caught as before or more, and put right by the memory's suggestions.
    put("m.txt", "может\n");
    const RunResult typos_without = qlm({"evaluate", "--json", "--typos=20", "--no-words", "T.QLM", "m.txt"});
    const RunResult typos_with = qlm({"evaluate", "--json", "--typos=20", "--suggestions", "T.QLM", "m.txt"});
    auto caught = [](const std::string& json) { return std::stoi(json.substr(json.find("\"caught\": ") + 10)); };
    EXPECT_GE(caught(typos_with.out), caught(typos_without.out)) << typos_with.out;
    EXPECT_NE(typos_with.out.find("\"suggested@1%\": 100.00"), std::string::npos) << typos_with.out;
    EXPECT_EQ(qlm({"evaluate", "--strictness=x", "T.QLM", "e.txt"}).exit_code, 2);
}

TEST_F(QlmEvaluate, EveryKindOfBadInputGetsOneErrorLineAndExitTwo) {
    put("t.txt", "кот и пёс\n");
    put_dictionary("D", *allocate_dictionary());
    put("SHORT", std::string(kSignature) + "\xFF\xFE");
    fs::create_directory(scratch / "folder");
    const std::string see = "; see qlm evaluate --help\n";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, "qlm: evaluate: no dictionary given" + see},
        {{"--seed=x", "D", "t.txt"}, "qlm: evaluate: invalid seed \"x\" (a whole number from 0 to 18446744073709551615)" + see},
        {{"--seed=-1", "D", "t.txt"}, "qlm: evaluate: invalid seed \"-1\" (a whole number from 0 to 18446744073709551615)" + see},
        {{"--seed", "18446744073709551616", "D"}, "qlm: evaluate: invalid seed \"18446744073709551616\" (a whole number from 0 to 18446744073709551615)" + see},
        {{"--seed=", "D"}, "qlm: evaluate: invalid seed \"\" (a whole number from 0 to 18446744073709551615)" + see},
        {{"--typos=1001", "D"}, "qlm: evaluate: invalid number of typos \"1001\" (0 to 1000)" + see},
        {{"--typos", "2x", "D"}, "qlm: evaluate: invalid number of typos \"2x\" (0 to 1000)" + see},
        {{"--encoding=latin1", "D"}, "qlm: evaluate: unknown encoding \"latin1\" (utf-8, cp866, cp1251 or koi8-r)" + see},
        {{"--bogus", "D"}, "qlm: evaluate: unknown option \"--bogus\"" + see},
        {{"-x", "D"}, "qlm: evaluate: unknown option \"-x\"" + see},
        {{"--json=yes", "D"}, "qlm: evaluate: option \"--json\" takes no value" + see},
        {{"D", "--seed"}, "qlm: evaluate: option \"--seed\" needs a value" + see},
        {{"NONE", "t.txt"}, "qlm: NONE: No such file or directory\n"},
        {{"t.txt", "t.txt"}, "qlm: t.txt: not a dictionary file\n"},
        {{"SHORT", "t.txt"}, "qlm: SHORT: the dictionary image ends early\n"},
        {{"folder", "t.txt"}, "qlm: folder: Is a directory\n"},
        {{"D", "t.txt", "none.txt"}, "qlm: none.txt: No such file or directory\n"},
        {{"D", "folder", "t.txt"}, "qlm: folder: Is a directory\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"evaluate"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult result = qlm(args, "кот\n");
        EXPECT_EQ(result.exit_code, 2) << c.error;
        EXPECT_EQ(result.out, "") << c.error;
        EXPECT_EQ(result.err, c.error);
    }
    // Every unreadable text is named before anything is judged.
    const RunResult two = qlm({"evaluate", "D", "none.txt", "t.txt", "folder"});
    EXPECT_EQ(two.err, "qlm: none.txt: No such file or directory\nqlm: folder: Is a directory\n");
    EXPECT_EQ(two.out, "");
}

TEST_F(QlmEvaluate, HelpAndTheCommandList) {
    const RunResult help = qlm({"evaluate", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("Usage: qlm evaluate [OPTIONS] DICT [FILE...]\n", 0), 0u);
    for (const char* option : {"--encoding=NAME", "--seed=N", "--typos=N", "--json", "--suggestions", "--list-typos"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(qlm({"evaluate", "-h"}).out, help.out);
    EXPECT_NE(qlm({"--help"}).out.find("\n  evaluate DICT [FILE...] "), std::string::npos);
}

}  // namespace
}  // namespace qlm
