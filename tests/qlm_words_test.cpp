// qlm words as a user runs it: a memory listed and imported back is the same file byte for
// byte, merged and pruned memories equal the counts worked out here, a bad list line is one
// line naming the file and the line and leaves OUT as it was, and every write waits for the
// dictionary's lock and takes the fingerprint of the dictionary as it is then.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/safe_file_writer.h"
#include "core/dictionary.h"
#include "core/dictionary_file.h"
#include "core/utf8.h"
#include "core/word_counts.h"
#include "core/word_memory_file.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;
using testing::read_file;
using testing::RunResult;
using testing::write_file;

// Forms of every length up to the longest, ё among the letters, counts small and large,
// capitalised ones and own ones (some never seen).
WordCounts random_counts(std::uint32_t seed, std::size_t forms) {
    // The generator's sequence for a seed is fixed, so a failing seed gives the same forms and
    // counts when the test is run again.
    std::mt19937 random(seed);
    WordCounts counts;
    while (counts.size() < forms) {
        std::string form;
        // About one form in forty has the full kLongestForm letters; the others have 1 to 12.
        const std::size_t length = random() % 40 == 0 ? kLongestForm : 1 + random() % 12;
        for (std::size_t i = 0; i < length; ++i) {
            // Codes 0 to 31 go through small_letter; 32 stands for ё, which code page 866 keeps
            // apart from the other small letters, at 0xF1.
            const int code = static_cast<int>(random() % 33);
            form.push_back(code == 32 ? '\xF1' : small_letter(static_cast<LetterCode>(code)));
        }
        // A form drawn twice is skipped, so each enters the set with one count. That bounds the
        // sums in the merge test: a form in both sets reaches at most about 3 × 2^61 there, well
        // below 2^64.
        if (counts.find(form) != nullptr) continue;
        const std::uint64_t count = random() % 50 == 0 ? (std::uint64_t{1} << 61) + random() : 1 + random() % 9;
        if (random() % 13 == 0) {
            counts.mark_own(form);
            if (random() % 2 == 0) continue;  // the user's own word, never seen in a text
        }
        // The capitalised count is either the whole count or a third of it rounded down (8 gives
        // 2, 1 gives 0), so it never exceeds the count, which import would refuse.
        counts.add(form, count, random() % 3 == 0 ? count : count / 3);
    }
    return counts;
}

// The bytes of a dictionary file, signature first and then the packed image, so that the program
// reads the same dictionary whose fingerprint the tests compute in the process.
std::string dictionary_bytes(const Dictionary& dictionary) {
    return std::string(kSignature) + pack_image(dictionary);
}

// A dictionary of its own for each seed: one bit set.
std::unique_ptr<Dictionary> small_dictionary(unsigned seed) {
    auto dictionary = allocate_dictionary();
    // The seed picks which byte is set. Tests that need a memory of another dictionary rely on
    // seeds that differ modulo kDictionarySize, as equal positions would give equal fingerprints.
    dictionary->image[seed % kDictionarySize] = 1;
    return dictionary;
}

// Runs the built program in a scratch directory that already holds D.QLM, made from seed 7.
// Expected memories are encoded in the process from WordCounts and compared with the program's
// files byte for byte, so order, counts, own marks and fingerprint are all checked at once.
class QlmWords : public ::testing::Test {
protected:
    QlmWords() : dictionary(small_dictionary(7)) { put("D.QLM", dictionary_bytes(*dictionary)); }

    // The scratch directory is the working directory, so files are named without a path and the
    // error lines can be compared whole. The input is what the program reads where a list is given
    // as "-".
    RunResult qlm(const std::vector<std::string>& args, const std::string& input = "") {
        testing::RunOptions options;
        options.cwd = scratch.path();
        options.input = input;
        return testing::run_program(testing::program_path("qlm"), args, options);
    }
    void put(const std::string& name, const std::string& bytes) { write_file(scratch / name, bytes); }
    std::string bytes(const std::string& name) { return read_file(scratch / name); }
    // The owner supplies only the fingerprint: the same counts with another owner give a memory
    // that belongs to another dictionary.
    std::string memory_of(const WordCounts& counts, const Dictionary& owner) {
        return encode_word_memory(counts.sorted(), dictionary_fingerprint(owner));
    }

    // Declared before the dictionary and so ready when the constructor's body writes D.QLM into
    // it.
    testing::ScratchDir scratch;
    std::unique_ptr<Dictionary> dictionary;
};

TEST_F(QlmWords, ListAndImportGiveTheSameFileBackInAnyOrder) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        const WordCounts counts = random_counts(seed, seed == 4 ? 20000 : 300);
        const std::string memory = memory_of(counts, *dictionary);
        put("D.QLW", memory);
        const RunResult listed = qlm({"words", "list", "D.QLW"});
        ASSERT_EQ(listed.exit_code, 0) << listed.err;
        // One line for each form, own words with a count of 0 included.
        ASSERT_EQ(static_cast<std::size_t>(std::count(listed.out.begin(), listed.out.end(), '\n')), counts.size());

        // The dictionary has to be named again because the listed lines carry no fingerprint;
        // naming the one that owns the memory is what lets the bytes come out equal.
        const RunResult imported = qlm({"words", "import", "-", "OUT.QLW", "--dictionary=D.QLM"}, listed.out);
        ASSERT_EQ(imported.exit_code, 0) << imported.err;
        EXPECT_EQ(bytes("OUT.QLW"), memory) << "seed " << seed;

        // The lines in another order, with a comment and a blank line, CR LF line ends.
        std::vector<std::string> lines;
        // Each piece is cut without its line end, so that CR LF can be put on below.
        for (std::size_t at = 0, end; (end = listed.out.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(listed.out.substr(at, end - at));
        std::shuffle(lines.begin(), lines.end(), std::mt19937(seed));
        std::string shuffled = "# shuffled\n\n";
        for (const std::string& line : lines) shuffled += line + "\r\n";
        put("L.TXT", shuffled);
        ASSERT_EQ(qlm({"words", "import", "L.TXT", "AGAIN.QLW", "-d", "D.QLM"}).exit_code, 0);
        EXPECT_EQ(bytes("AGAIN.QLW"), memory) << "seed " << seed;
    }
    // Lines as a user reads them: UTF-8, the own word marked, in the memory's order (code
    // page 866's, where ё comes after я).
    WordCounts few;
    // Added in the opposite order to the one expected: ж is 0xA6 and ё is 0xF1 in code page 866,
    // so жыраф is listed first.
    few.add(cp("ёлка"), 5, 2);
    few.mark_own(cp("жыраф"));
    put("F.QLW", memory_of(few, *dictionary));
    EXPECT_EQ(qlm({"words", "list", "F.QLW"}).out, "жыраф\t0\t0\town\nёлка\t5\t2\n");
}

TEST_F(QlmWords, MergeSumsTheCountsKeepsOwnWordsAndTakesTheNamedDictionary) {
    const WordCounts a = random_counts(11, 500), b = random_counts(12, 700);
    // The parts' own dictionaries; the memory merged belongs to the joined one.
    put("A.QLW", memory_of(a, *small_dictionary(1)));
    put("B.QLW", memory_of(b, *small_dictionary(2)));
    WordCounts both = a;
    // Merged twice because B.QLW is named twice on the command lines below: a file counts as often
    // as it is given. A form seen 3 times in A and 4 times in B ends with 11.
    both.merge(b);
    both.merge(b);

    ASSERT_EQ(qlm({"words", "merge", "A.QLW", "B.QLW", "B.QLW", "M.QLW", "--dictionary=D.QLM"}).exit_code, 0);
    EXPECT_EQ(bytes("M.QLW"), memory_of(both, *dictionary));
    // With --beside no output is named: the memory goes next to the dictionary, under its name,
    // here D.QLW.
    ASSERT_EQ(qlm({"words", "merge", "A.QLW", "B.QLW", "B.QLW", "--beside", "--dictionary=D.QLM"}).exit_code, 0);
    EXPECT_EQ(bytes("D.QLW"), memory_of(both, *dictionary));
}

TEST_F(QlmWords, RareFormsLeftOutAndOwnWordsKept) {
    const WordCounts counts = random_counts(21, 2000);
    put("D.QLW", memory_of(counts, *dictionary));
    const std::string listed = qlm({"words", "list", "D.QLW"}).out;
    // Import, merge and prune must all agree with leave_out_rarer_than. Seen forms mostly have
    // counts from 1 to 9, so each of these limits falls within that range.
    for (std::uint64_t least : {2, 5, 9}) {
        SCOPED_TRACE(least);
        WordCounts kept = counts;
        kept.leave_out_rarer_than(least);
        // If nothing were left out, the comparisons below would hold even for a program that
        // ignored --at-least.
        ASSERT_LT(kept.size(), counts.size());
        const std::string expected = memory_of(kept, *dictionary);
        const std::string at_least = "--at-least=" + std::to_string(least);
        ASSERT_EQ(qlm({"words", "import", "-", "I.QLW", "-d", "D.QLM", at_least}, listed).exit_code, 0);
        EXPECT_EQ(bytes("I.QLW"), expected);
        ASSERT_EQ(qlm({"words", "merge", "D.QLW", "M.QLW", "-d", "D.QLM", at_least}).exit_code, 0);
        EXPECT_EQ(bytes("M.QLW"), expected);
        // Prune rewrites the memory in place, so it works on copies and D.QLW stays whole for the
        // next limit. P.QLM has the same bytes as D.QLM, so the copied memory still belongs to it.
        put("P.QLM", bytes("D.QLM"));
        put("P.QLW", bytes("D.QLW"));
        ASSERT_EQ(qlm({"words", "prune", "P.QLM", at_least}).exit_code, 0);
        EXPECT_EQ(bytes("P.QLW"), expected);
    }
    // A memory of another dictionary is not pruned: it would not be used anyway.
    put("S.QLM", dictionary_bytes(*small_dictionary(3)));
    // This memory carries the fingerprint of the dictionary from seed 7 and S.QLM comes from seed
    // 3, so prune must refuse it and leave the file alone.
    put("S.QLW", bytes("D.QLW"));
    const RunResult stale = qlm({"words", "prune", "S.QLM", "--at-least=2"});
    EXPECT_EQ(stale.exit_code, 2);
    EXPECT_EQ(stale.err, "qlm: S.QLW: the word memory belongs to another state of the dictionary and is not used\n");
    EXPECT_EQ(bytes("S.QLW"), bytes("D.QLW"));
}

TEST_F(QlmWords, ABadLineIsOneLineNamingItAndOutIsLeftAsItWas) {
    // One letter more than a form may have; 0xA0 is а in code page 866.
    const std::string long_form(kLongestForm + 1, '\xA0');
    struct Case {
        std::string line;
        std::string error;
    };
    // Each line breaks one rule. 18446744073709551616 is 2^64, one more than 64 bits hold.
    // "кот\t1\t" does have three fields, the last one empty, so the complaint is about the number
    // and not the fields. The ёж line is good by itself and fails only because the list below
    // already begins with ёж.
    const std::vector<Case> cases = {
        {"кот\t1", "expected FORM, COUNT and CAPITALISED (and 'own') separated by tabs"},
        {"кот\t1\t0\town\tmore", "expected FORM, COUNT and CAPITALISED (and 'own') separated by tabs"},
        {"Кот\t1\t0", "\"Кот\" is not a form: small Russian letters alone"},
        {"кoт\t1\t0", "\"кoт\" is not a form: small Russian letters alone"},  // a Latin o
        {"\t1\t0", "\"\" is not a form: small Russian letters alone"},
        {"кот 1 0", "expected FORM, COUNT and CAPITALISED (and 'own') separated by tabs"},
        {cp866_to_utf8(long_form) + "\t1\t0", "the form is longer than 64 letters"},
        {"кот\t-1\t0", "the count is not a whole number"},
        {"кот\t18446744073709551616\t0", "the count is not a whole number"},
        {"кот\t1x\t0", "the count is not a whole number"},
        {"кот\t1\t", "the capitalised count is not a whole number"},
        {"кот\t1\t2", "the capitalised count is above the count"},
        {"кот\t1\t0\tmine", "the fourth field is not 'own'"},
        {"кот\t0\t0", "a count of 0 belongs to the user's own words alone"},
        {"ёж\t1\t0", "the form is listed twice"},
    };
    put("OUT.QLW", "what was there\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The bad line is the third: the note before it is skipped but still counted, as the
        // number in the error shows. The good line after it must not lead to a write either.
        put("L.TXT", "ёж\t3\t0\n# a note\n" + c.line + "\nкит\t1\t0\n");
        const RunResult result = qlm({"words", "import", "L.TXT", "OUT.QLW", "--dictionary=D.QLM"});
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.err, "qlm: L.TXT:3: " + c.error + "\n");
        EXPECT_EQ(bytes("OUT.QLW"), "what was there\n");
    }
}

TEST_F(QlmWords, UsageAndFileErrors) {
    put("D.QLW", memory_of(random_counts(31, 10), *dictionary));
    // The right beginning is not enough: the file is expected to be refused as Truncated.
    put("BAD.QLW", "QLMWORDS and then nothing that holds\n");
    put("L.TXT", "кот\t1\t0\n");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // An empty error means the wording is not compared; the exit code, the single line and the
    // absence of O.QLW are still checked.
    const std::vector<Case> cases = {
        {{"words"}, "qlm: words: no words command given (list, import, merge or prune); see qlm words --help\n"},
        {{"words", "count"}, "qlm: words: unknown words command \"count\" (list, import, merge or prune); see qlm words --help\n"},
        {{"words", "list"}, "qlm: words list: one word memory is listed; see qlm words list --help\n"},
        {{"words", "list", "NONE.QLW"}, "qlm: NONE.QLW: No such file or directory\n"},
        {{"words", "list", "BAD.QLW"}, "qlm: BAD.QLW: not used: " + std::string(memory_fault_text(MemoryFault::Truncated)) + "\n"},
        {{"words", "import", "L.TXT", "O.QLW"}, "qlm: words import: no dictionary given (--dictionary=DICT); see qlm words import --help\n"},
        {{"words", "import", "L.TXT", "O.QLW", "-d", "NONE.QLM"}, ""},
        {{"words", "import", "L.TXT", "-d", "D.QLM"}, "qlm: words import: a list and the memory to write are needed; see qlm words import --help\n"},
        {{"words", "import", "L.TXT", "O.QLW", "-d", "D.QLM", "--at-least=0"},
         "qlm: words import: --at-least: \"0\" is not a whole number from 1; see qlm words import --help\n"},
        {{"words", "merge", "O.QLW", "-d", "D.QLM"}, "qlm: words merge: the memories to merge and the one to write are needed; see qlm words merge --help\n"},
        {{"words", "merge", "D.QLW", "BAD.QLW", "O.QLW", "-d", "D.QLM"}, "qlm: BAD.QLW: not used: " + std::string(memory_fault_text(MemoryFault::Truncated)) + "\n"},
        {{"words", "prune", "D.QLM"}, "qlm: words prune: no least count given (--at-least=N); see qlm words prune --help\n"},
        {{"words", "prune", "D.QLM", "--beside"}, "qlm: words prune: unknown option \"--beside\"; see qlm words prune --help\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        const RunResult result = qlm(c.args);
        EXPECT_EQ(result.exit_code, 2);
        if (!c.error.empty()) {
            EXPECT_EQ(result.err, c.error);
        }
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // The scratch directory is shared by all the cases, so an O.QLW written by one would show
        // here at once.
        EXPECT_FALSE(fs::exists(scratch / "O.QLW"));
    }
    for (const char* command : {"list", "import", "merge", "prune"}) {
        const RunResult help = qlm({"words", command, "--help"});
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_TRUE(help.out.starts_with(std::string("Usage: qlm words ") + command)) << help.out;
    }
}

// The memory is written under the dictionary's lock, for the dictionary as it is once the
// lock is had: a save of the dictionary meanwhile is waited for, and its fingerprint taken.
TEST_F(QlmWords, WritesWaitForTheDictionarysLockAndTakeItsStateThen) {
    put("L.TXT", "кот\t1\t0\n");
    SafeFileWriter other_save;
    // The lock must be held before the program starts, or the import could finish before there is
    // anything to wait for.
    ASSERT_TRUE(other_save.create_exact((scratch / "D.QLM").string()));
    testing::RunOptions options;
    options.cwd = scratch.path();
    // Started without waiting for its end, so that the test can go on holding the lock while the
    // import runs.
    testing::RunningProgram import(testing::program_path("qlm"),
                                   {"words", "import", "L.TXT", "OUT.QLW", "--dictionary=D.QLM"}, options);
    // Time for the import to reach the lock. A slow start cannot fail the check that follows,
    // since OUT.QLW is absent then too.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(scratch / "OUT.QLW")) << "written while another save held the lock";
    const auto replaced = small_dictionary(99);
    const std::string replacement = dictionary_bytes(*replaced);
    ASSERT_TRUE(other_save.write(replacement.data(), replacement.size()));
    // The commit has to come before finish(): the import waits for this save to end, and finish()
    // waits for the import.
    ASSERT_TRUE(other_save.commit());
    const RunResult result = import.finish();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    WordCounts expected;
    expected.add(cp("кот"), 1, 0);
    // A fingerprint taken before the wait would be that of the seed 7 dictionary and the bytes
    // would differ; only one read after the commit matches the replacement.
    EXPECT_EQ(bytes("OUT.QLW"), memory_of(expected, *replaced));
}

}  // namespace
}  // namespace qlm
