// The built qlm, run in scratch folders: list and import both ways, bad listings, diff,
// stats against verban's own count, check against verban's dictionaries, the errors and
// exit codes, exact names, a closed pipe, and a threaded check against a one-thread one.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/check_reference.h"
#include "core/dictionary.h"
#include "core/dictionary_file.h"
#include "core/dictionary_loading.h"
#include "core/word_memory_file.h"
#include "tests/entries.h"
#include "qlm/entry_lines.h"
#include "tests/program_runner.h"
#include "console/texts.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;
using testing::read_file;
using testing::RunResult;

std::string sample(const std::string& name) {
    return read_file(fs::path(QLM_SOURCE_DIR) / "samples" / name);
}

std::string dictionary_file(const Dictionary& dictionary) {
    return std::string(kSignature) + pack_image(dictionary);
}

class Qlm : public ::testing::Test {
protected:
    testing::ScratchDir scratch;

    RunResult qlm(const std::vector<std::string>& args, const std::string& input = "",
                  const std::map<std::string, std::string>& env = {}, const fs::path& cwd = {}) {
        testing::RunOptions options;
        options.cwd = cwd.empty() ? scratch.path() : cwd;
        options.input = input;
        options.env = env;
        RunResult result = testing::run_program(testing::program_path("qlm"), args, options);
        EXPECT_FALSE(result.timed_out);
        return result;
    }
    void put(const std::string& name, const std::string& bytes) { testing::write_file(scratch / name, bytes); }
    std::string get(const std::string& name) { return read_file(scratch / name); }
    // Every entry of the folder, the lock files that saves leave among them.
    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch.path())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The samples in CP866, and the dictionary that verban builds from them; gives verban's
    // standard output.
    std::string build_with_verban(const std::string& dictionary) {
        put("osen.866", cp(sample("osen.txt")));
        put("skazka.866", cp(sample("skazka.txt")));
        put(dictionary, read_file(fs::path(testing::bin_dir()) / "EMPTY.QLM"));
        testing::RunOptions options;
        options.cwd = scratch.path();
        RunResult verban = testing::run_program(testing::program_path("verban"), {"*.866", dictionary, "-O"}, options);
        EXPECT_EQ(verban.exit_code, 0) << verban.out;
        return verban.out;
    }
};

// ---- list and import ----

TEST_F(Qlm, ListAndImportGoRoundByteForByte) {
    build_with_verban("SAMPLES.QLM");
    std::mt19937 random(20261223);
    std::vector<std::string> names = {"SAMPLES.QLM"};
    for (int round = 0; round < 4; ++round) {
        auto image = allocate_dictionary();
        const unsigned share = round == 0 ? 1 : round == 1 ? 3 : 200;
        for (auto& byte : image->image)
            for (int bit = 0; bit < 8; ++bit)
                if (random() % share == 0) byte = static_cast<std::uint8_t>(byte | 1 << bit);
        names.push_back("RANDOM" + std::to_string(round));
        put(names.back(), dictionary_file(*image));
    }
    names.push_back("EMPTY");
    put("EMPTY", dictionary_file(*allocate_dictionary()));

    for (const std::string& name : names) {
        const RunResult listed = qlm({"list", name});
        ASSERT_EQ(listed.exit_code, 0) << name << listed.err;
        EXPECT_EQ(listed.err, "");
        const RunResult imported = qlm({"import", "-o", name + ".back"}, listed.out);
        ASSERT_EQ(imported.exit_code, 0) << name << imported.err;
        EXPECT_EQ(get(name + ".back"), get(name)) << name;
        // From a file, with the long option.
        put(name + ".txt", listed.out);
        EXPECT_EQ(qlm({"import", name + ".txt", "--output=" + name + ".again"}).exit_code, 0);
        EXPECT_EQ(get(name + ".again"), get(name)) << name;
    }
    // The listing of the samples' dictionary names what verban recorded from them.
    const std::string listing = qlm({"list", "SAMPLES.QLM"}).out;
    for (const char* line : {"quad приш\n", "head при\n", "word и\n", "word над\n", "tail ели\n"})
        EXPECT_NE(listing.find(line), std::string::npos) << line;
}

TEST_F(Qlm, ImportWritesTheProgramsFormOfAnyReadableFile) {
    // Tokens that the writer never makes (lone zeros beside zeros, bytes behind the image)
    // are read; the image comes back in the form the programs write.
    auto image = allocate_dictionary();
    image->image[1] = 0x40;
    std::string packed = pack_image(*image);
    std::string odd = std::string(kSignature) + std::string("\x00\x40", 2) + packed.substr(2) + "rest";
    put("ODD", odd);
    const RunResult listed = qlm({"list", "ODD"});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    ASSERT_EQ(qlm({"import", "-o", "BACK"}, listed.out).exit_code, 0);
    EXPECT_EQ(get("BACK"), dictionary_file(*image));
    EXPECT_NE(get("BACK"), odd);
}

TEST_F(Qlm, EveryKindOfBadListingLineGetsItsErrorAndNothingIsWritten) {
    const struct {
        std::string listing;
        std::string error;  // after "qlm: LISTING:"
    } cases[] = {
        {"word я\nquad при\n", "2: quad takes 4 letters, not 3"},
        {"quad приве\n", "1: quad takes 4 letters, not more"},
        {"# c\n\nhead пр\n", "3: head takes 3 letters, not 2"},
        {"tail\n", "1: no letters after tail"},
        {"word прив\n", "1: word takes 1 to 3 letters, not 4"},
        {"pair он\n", "1: unknown entry kind \"pair\" (quad, word, head or tail)"},
        {"word он да\n", "1: unexpected \"да\" after the letters"},
        {"word oн\n", "1: \"o\" is not a Russian letter"},
        {"word я\r\r\n", "1: \"\\x0D\" is not a Russian letter"},
        {"word \xE0\xEB\n", "1: invalid UTF-8 in \"\\xE0\\xEB\""},
        {"word я\nword ты\nquad", "3: no letters after quad"},
    };
    put("OUT", "old contents");
    put("bad.txt", "");
    for (const auto& c : cases) {
        const RunResult from_input = qlm({"import", "-o", "OUT"}, c.listing);
        EXPECT_EQ(from_input.exit_code, 2) << c.listing;
        EXPECT_EQ(from_input.err, "qlm: -:" + c.error + "\n");
        EXPECT_EQ(from_input.out, "");
        put("bad.txt", c.listing);
        const RunResult from_file = qlm({"import", "bad.txt", "-o", "OUT"});
        EXPECT_EQ(from_file.exit_code, 2) << c.listing;
        EXPECT_EQ(from_file.err, "qlm: bad.txt:" + c.error + "\n");
        EXPECT_EQ(qlm({"import", "-", "-o", "NEW"}, c.listing).exit_code, 2);
    }
    EXPECT_EQ(get("OUT"), "old contents");
    EXPECT_EQ(files(), (std::vector<std::string>{"OUT", "bad.txt"})) << "no temporary file, no NEW";
}

TEST_F(Qlm, ImportRefusesWhatItCannotReadOrWrite) {
    fs::create_directory(scratch / "folder");
    put("good.txt", "word я\n");
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"import", "none.txt", "-o", "OUT"}, "qlm: none.txt: No such file or directory\n"},
        {{"import", "folder", "-o", "OUT"}, "qlm: folder: Is a directory\n"},
        {{"import", "good.txt", "-o", "folder"}, "qlm: folder: cannot write the dictionary: Is a directory\n"},
        {{"import", "good.txt", "-o", "nowhere/OUT"},
         "qlm: nowhere/OUT: cannot write the dictionary: No such file or directory\n"},
        {{"import", "good.txt", "-o", "/dev/null"}, "qlm: /dev/null: cannot write the dictionary: not a regular file\n"},
        {{"import", "good.txt"}, "qlm: import: no output dictionary given (-o DICT); see qlm import --help\n"},
        {{"import", "a", "b", "-o", "OUT"}, "qlm: import: one listing only; see qlm import --help\n"},
        {{"import", "good.txt", "-o"}, "qlm: import: option \"-o\" needs a value; see qlm import --help\n"},
        {{"import", "good.txt", "--output"}, "qlm: import: option \"--output\" needs a value; see qlm import --help\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = qlm(c.args);
        EXPECT_EQ(result.exit_code, 2) << c.error;
        EXPECT_EQ(result.err, c.error);
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"folder", "good.txt"}));
}

TEST_F(Qlm, NamesAreUsedExactlyAsGiven) {
    put("d.qlm", dictionary_file(*allocate_dictionary()));
    // No case folding, no extension added, a backslash an ordinary byte.
    EXPECT_EQ(qlm({"list", "D.QLM"}).err, "qlm: D.QLM: No such file or directory\n");
    EXPECT_EQ(qlm({"list", "d"}).err, "qlm: d: No such file or directory\n");
    EXPECT_EQ(qlm({"list", "d.qlm"}).exit_code, 0);
    ASSERT_EQ(qlm({"import", "-o", "sub\\x.qlm"}, "word я\n").exit_code, 0);
    ASSERT_EQ(qlm({"import", "-o", "D.QLM"}, "word я\n").exit_code, 0);
    // The lock files too bear the names exactly: none for d.qlm, which no save replaced.
    EXPECT_EQ(files(), (std::vector<std::string>{".D.QLM.lock", ".sub\\x.qlm.lock", "D.QLM", "d.qlm", "sub\\x.qlm"}));
    EXPECT_EQ(get("d.qlm"), dictionary_file(*allocate_dictionary())) << "the other case is left alone";
    EXPECT_EQ(qlm({"list", "sub\\x.qlm"}).out, "word я\n");
}

// ---- what a dictionary file must be ----

TEST_F(Qlm, FilesThatAreNoDictionaryAreRefusedByEveryCommand) {
    const std::string good = dictionary_file(*allocate_dictionary());
    put("GOOD", good);
    put("SHORT", std::string(kSignature).substr(0, 20));
    put("WRONG", "KVS 3.1 DataFile (C) 1992 PTX" + good.substr(29));
    put("EARLY", good.substr(0, good.size() - 1));
    put("BARE", std::string(kSignature));
    fs::create_directory(scratch / "FOLDER");
    ASSERT_EQ(mkfifo((scratch / "FIFO").c_str(), 0644), 0);
    const std::pair<std::string, std::string> bad[] = {
        {"NONE", "No such file or directory"}, {"SHORT", "not a dictionary file"},
        {"WRONG", "not a dictionary file"},    {"EARLY", "the dictionary image ends early"},
        {"BARE", "the dictionary image ends early"}, {"FOLDER", "Is a directory"},
        {"FIFO", "not a regular file"},        {"/dev/null", "not a regular file"},
    };
    for (const auto& [name, message] : bad) {
        const std::string line = "qlm: " + name + ": " + message + "\n";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"list", name}, {"stats", name}, {"diff", "GOOD", name}, {"diff", name, "GOOD"},
              {"check", name}}) {
            const RunResult result = qlm(args, "текст\n");
            EXPECT_EQ(result.exit_code, 2) << args[0] << " " << name;
            EXPECT_EQ(result.err, line) << args[0];
            EXPECT_EQ(result.out, "") << args[0];
        }
    }
}

// ---- diff ----

TEST_F(Qlm, DiffWalksInImageOrderAndAnswersLikeCmp) {
    ASSERT_EQ(qlm({"import", "-o", "A"}, "word я\nquad прив\nhead при\nword он\ntail вет\n").exit_code, 0);
    ASSERT_EQ(qlm({"import", "-o", "B"}, "word я\nquad абвг\nhead при\nword был\nword о\n").exit_code, 0);
    const RunResult differ = qlm({"diff", "A", "B"});
    EXPECT_EQ(differ.exit_code, 1);
    EXPECT_EQ(differ.out, "+ quad абвг\n- quad прив\n+ word был\n- tail вет\n- word он\n+ word о\n");
    EXPECT_EQ(differ.err, "");
    const RunResult same = qlm({"diff", "A", "A"});
    EXPECT_EQ(same.exit_code, 0);
    EXPECT_EQ(same.out, "");
    const RunResult usage = qlm({"diff", "A"});
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_EQ(usage.err, "qlm: diff: two dictionaries are compared; see qlm diff --help\n");
}

// ---- stats ----

TEST_F(Qlm, StatsTotalAndFillAreVerbansOwn) {
    const std::string report = build_with_verban("SAMPLES.QLM");
    std::smatch found;
    const std::string new_line = cp("Новый словарь:    вхождений ");
    const std::size_t at = report.rfind(new_line);
    ASSERT_NE(at, std::string::npos) << report;
    const std::string rest = report.substr(at + new_line.size());
    const std::string count = rest.substr(0, rest.find(','));
    const std::string fill_head = cp(", заполнен на ");
    const std::string fill = rest.substr(rest.find(fill_head) + fill_head.size(), rest.find('%') - rest.find(fill_head) - fill_head.size());

    const RunResult stats = qlm({"stats", "SAMPLES.QLM"});
    ASSERT_EQ(stats.exit_code, 0) << stats.err;
    ASSERT_TRUE(std::regex_match(stats.out, found, std::regex("quad (\\d+)\nword3 (\\d+)\nhead (\\d+)\ntail (\\d+)\n"
                                                              "word2 (\\d+)\nword1 (\\d+)\ntotal (\\d+)\nfill ([0-9.]+)%\n")))
        << stats.out;
    long sum = 0;
    for (int i = 1; i <= 6; ++i) sum += std::stol(found[i]);
    EXPECT_EQ(found[7], count);
    EXPECT_EQ(std::to_string(sum), count);
    EXPECT_EQ(found[8], fill);

    // The same figures by hand on a small dictionary, and as JSON.
    ASSERT_EQ(qlm({"import", "-o", "S"}, "quad прив\nquad приш\nword был\nhead при\nhead ска\ntail вет\nword он\nword я\nword и\n").exit_code, 0);
    EXPECT_EQ(qlm({"stats", "S"}).out, "quad 2\nword3 1\nhead 2\ntail 1\nword2 1\nword1 2\ntotal 9\nfill 0.00%\n");
    EXPECT_EQ(qlm({"stats", "--json", "S"}).out,
              "{\"quad\": 2, \"word3\": 1, \"head\": 2, \"tail\": 1, \"word2\": 1, \"word1\": 2, \"total\": 9, \"fill\": 0.00}\n");
    auto full = allocate_dictionary();
    std::memset(full->image, 0xFF, kDictionarySize);
    put("FULL", dictionary_file(*full));
    EXPECT_EQ(qlm({"stats", "FULL", "--json"}).out,
              "{\"quad\": 1048576, \"word3\": 32768, \"head\": 32768, \"tail\": 32768, \"word2\": 1024, \"word1\": 32, "
              "\"total\": 1147936, \"fill\": 100.00}\n");
}

// A memory beside the dictionary is reported after the dictionary's own figures; one that
// is not used says why; without one the output is as it always was (above).
TEST_F(Qlm, StatsReportTheMemoryBesideTheDictionary) {
    ASSERT_EQ(qlm({"import", "-o", "S.QLM"}, "word я\n").exit_code, 0);
    const auto loaded = load_dictionary_at((scratch / "S.QLM").string());
    ASSERT_NE(loaded.dictionary, nullptr);
    WordCounts counts;
    counts.add(cp("кот"), 3, 1);
    counts.add(cp("пёс"), std::uint64_t{1} << 61, 0);
    counts.mark_own(cp("жыраф"));
    const std::string memory = encode_word_memory(counts.sorted(), dictionary_fingerprint(*loaded.dictionary));
    put("S.QLW", memory);
    const std::string figures = "quad 0\nword3 0\nhead 0\ntail 0\nword2 0\nword1 1\ntotal 1\nfill 0.00%\n";
    EXPECT_EQ(qlm({"stats", "S.QLM"}).out, figures + "memory S.QLW\nforms 3\noccurrences 2305843009213693955\nown 1\n"
                                                      "memory_bytes " + std::to_string(memory.size()) + "\n");
    EXPECT_EQ(qlm({"stats", "--json", "S.QLM"}).out,
              "{\"quad\": 0, \"word3\": 0, \"head\": 0, \"tail\": 0, \"word2\": 0, \"word1\": 1, \"total\": 1, "
              "\"fill\": 0.00, \"memory\": {\"path\": \"S.QLW\", \"status\": \"loaded\", \"forms\": 3, "
              "\"occurrences\": 2305843009213693955, \"own\": 1, \"bytes\": " + std::to_string(memory.size()) + "}}\n");
    // qlm import changes the dictionary and leaves the memory alone: stale now.
    ASSERT_EQ(qlm({"import", "-o", "S.QLM"}, "word и\n").exit_code, 0);
    EXPECT_EQ(get("S.QLW"), memory);
    EXPECT_EQ(qlm({"stats", "S.QLM"}).out,
              figures + "memory S.QLW: the word memory belongs to another state of the dictionary and is not used\n");
    put("S.QLW", memory.substr(0, memory.size() - 1));
    const RunResult cut = qlm({"stats", "--json", "S.QLM"});
    EXPECT_EQ(cut.exit_code, 0);
    EXPECT_NE(cut.out.find(", \"memory\": {\"path\": \"S.QLW\", \"status\": \"refused\", \"reason\": \"not used: "),
              std::string::npos)
        << cut.out;
}

// ---- check ----

TEST_F(Qlm, ADictionaryThatVerbanBuiltKnowsEveryJudgedWordOfItsTexts) {
    build_with_verban("SAMPLES.QLM");
    put("osen.txt", sample("osen.txt"));
    put("skazka.txt", sample("skazka.txt"));
    testing::ReferenceCounts counts;
    auto empty = allocate_dictionary();
    testing::reference_check(cp(sample("osen.txt")), *empty, "", false, &counts);
    testing::reference_check(cp(sample("skazka.txt")), *empty, "", false, &counts);
    ASSERT_GT(counts.judged, 100u);
    const std::string summary = "words " + std::to_string(counts.words) + "\njudged " + std::to_string(counts.judged) +
                                "\nknown " + std::to_string(counts.judged) + "\nunknown 0\n";

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "--summary", "SAMPLES.QLM", "osen.txt", "skazka.txt"},
          {"check", "SAMPLES.QLM", "--summary", "--encoding=cp866", "osen.866", "skazka.866"},
          {"check", "--encoding", "CP866", "--summary", "SAMPLES.QLM", "osen.866", "-", "skazka.866"}}) {
        const RunResult result = qlm(args);
        EXPECT_EQ(result.exit_code, 0) << args[1];
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, summary);
    }
    const RunResult from_input = qlm({"check", "SAMPLES.QLM"}, sample("osen.txt") + sample("skazka.txt"));
    EXPECT_EQ(from_input.exit_code, 0);
    EXPECT_EQ(from_input.out, "");
}

TEST_F(Qlm, AnEntryTakenOutByAnEditedListingMakesExactlyItsWordsUnknown) {
    build_with_verban("SAMPLES.QLM");
    put("osen.txt", sample("osen.txt"));
    put("skazka.txt", sample("skazka.txt"));
    const std::string listing = qlm({"list", "SAMPLES.QLM"}).out;

    for (const std::string taken : {"quad приш", "head при", "word и", "tail ели"}) {
        std::string edited = listing;
        const std::size_t at = edited.find(taken + "\n");
        ASSERT_NE(at, std::string::npos) << taken;
        edited.erase(at, taken.size() + 1);
        ASSERT_EQ(qlm({"import", "-o", "EDITED"}, edited).exit_code, 0);
        EXPECT_EQ(qlm({"diff", "SAMPLES.QLM", "EDITED"}).out, "- " + taken + "\n");

        // The words that give the entry, found by the plain check with that entry alone
        // missing from a full dictionary.
        auto full = allocate_dictionary();
        std::memset(full->image, 0xFF, kDictionarySize);
        const ListingLine entry = parse_listing_line(taken);
        full->image[entry.bit / 8] = static_cast<std::uint8_t>(full->image[entry.bit / 8] & ~(1u << (entry.bit % 8)));
        const std::string expected = testing::reference_check(cp(sample("osen.txt")), *full, "osen.txt", true) +
                                     testing::reference_check(cp(sample("skazka.txt")), *full, "skazka.txt", true);
        ASSERT_NE(expected, "") << taken;

        const RunResult result = qlm({"check", "--explain", "EDITED", "osen.txt", "skazka.txt"});
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, expected) << taken;
        EXPECT_EQ(result.err, "");
        const RunResult plain = qlm({"check", "EDITED", "osen.txt", "skazka.txt"});
        std::string unexplained;
        for (std::size_t start = 0; start < expected.size();) {
            const std::size_t end = expected.find('\n', start) + 1;
            if (expected[start] != ' ') unexplained += expected.substr(start, end - start);
            start = end;
        }
        EXPECT_EQ(plain.out, unexplained);
    }
}

TEST_F(Qlm, AnUnreadableTextGetsItsErrorAndTheRestAreChecked) {
    put("a.txt", "кот\n");
    put("b.txt", "пёс\n");
    fs::create_directory(scratch / "folder");
    ASSERT_EQ(qlm({"import", "-o", "D"}, "").exit_code, 0);
    const RunResult result = qlm({"check", "D", "a.txt", "none.txt", "folder", "b.txt"});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "a.txt:1:1: кот\nb.txt:1:1: пёс\n");
    EXPECT_EQ(result.err, "qlm: none.txt: No such file or directory\nqlm: folder: Is a directory\n");
    const RunResult from_input = qlm({"check", "D", "-"}, "В кот\n");
    EXPECT_EQ(from_input.out, "-:1:3: кот\n");
    EXPECT_EQ(from_input.exit_code, 1);
}

// The text in another encoding, by glibc's iconv.
std::string encoded(const std::string& utf8, const char* encoding) {
    iconv_t conversion = iconv_open(encoding, "UTF-8");
    EXPECT_NE(conversion, reinterpret_cast<iconv_t>(-1)) << encoding;
    std::string in = utf8, out(4 * utf8.size() + 16, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t from_left = in.size(), to_left = out.size();
    EXPECT_NE(iconv(conversion, &from, &from_left, &to, &to_left), static_cast<std::size_t>(-1)) << encoding;
    iconv_close(conversion);
    out.resize(out.size() - to_left);
    return out;
}

TEST_F(Qlm, ATextThatEveryEncodingHoldsGetsTheSameAnswerInEach) {
    build_with_verban("SAMPLES.QLM");
    const std::string listing = qlm({"list", "SAMPLES.QLM"}).out;
    // Every fifth entry gone, so that many words are unknown.
    std::string thinned;
    for (std::size_t start = 0, n = 0; start < listing.size(); ++n) {
        const std::size_t end = listing.find('\n', start) + 1;
        if (n % 5 != 0) thinned += listing.substr(start, end - start);
        start = end;
    }
    ASSERT_EQ(qlm({"import", "-o", "THIN"}, thinned).exit_code, 0);

    std::string text = sample("skazka.txt") + "\tЁлка, ёжик\tи «Ёж» — при-\nшёл; по-\nшла домой.\r\n" +
                       std::string(250, '.') + " словарь " + sample("osen.txt");
    const std::pair<const char*, const char*> encodings[] = {
        {"utf-8", "UTF-8"}, {"cp866", "CP866"}, {"cp1251", "CP1251"}, {"koi8-r", "KOI8-R"}};
    std::string first_answer;
    for (const auto& [option, iconv_name] : encodings) {
        fs::create_directory(scratch / option);
        // «» and — are not in every code page: the same text with " and - for them.
        std::string plain = std::regex_replace(std::regex_replace(text, std::regex("«|»"), "\""), std::regex("—"), "-");
        put(std::string(option) + "/text", encoded(plain, iconv_name));
        const RunResult result = qlm({"check", "--explain", "--summary", std::string("--encoding=") + option, "../THIN", "text"}, "",
                                     {}, scratch / option);
        EXPECT_EQ(result.exit_code, 1) << option;
        const std::string answer = result.out + result.err;
        if (first_answer.empty()) first_answer = answer;
        EXPECT_EQ(answer, first_answer) << option;
    }
    EXPECT_GT(std::count(first_answer.begin(), first_answer.end(), '\n'), 50);
}

// Unknown words spread through a text of several chunks: the threads' output is the one
// thread's, byte for byte.
TEST_F(Qlm, AThreadedCheckPrintsWhatOneThreadPrints) {
    std::string text;
    const std::string tale = sample("skazka.txt") + sample("osen.txt");
    for (int copy = 0; copy < 2500; ++copy) {
        text += tale;
        text += "вставка" + std::to_string(copy % 97) + " при-\nшлось\tнеизвестное слово номер " + std::to_string(copy) + "\n";
    }
    ASSERT_GT(text.size(), 3 * (1u << 20));
    put("big.txt", text);
    build_with_verban("SAMPLES.QLM");
    const RunResult one = qlm({"check", "--summary", "SAMPLES.QLM", "big.txt"}, "", {{"QLM_THREADS", "1"}});
    const RunResult many = qlm({"check", "--summary", "SAMPLES.QLM", "big.txt"}, "", {{"QLM_THREADS", "8"}});
    EXPECT_EQ(one.exit_code, 1);
    EXPECT_GT(std::count(one.out.begin(), one.out.end(), '\n'), 10'000);
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(many.exit_code, one.exit_code);
}

// A line of tens of megabytes is read in the builder's pieces like any other; the chunk that
// holds it grows to take it whole.
TEST_F(Qlm, ALineOfManyMegabytesIsCheckedWhole) {
    const std::size_t filler = 254 * 80'000 - 1;  // so that the word opens a piece
    put("long.txt", std::string(filler, 'x') + " кот\nпёс\n");
    ASSERT_EQ(qlm({"import", "-o", "D"}, "").exit_code, 0);
    const RunResult result = qlm({"check", "D", "long.txt"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "long.txt:1:" + std::to_string(filler + 2) + ": кот\nlong.txt:2:1: пёс\n");
}

// ---- the command line ----

TEST_F(Qlm, HelpVersionAndUsageErrors) {
    const RunResult help = qlm({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("Usage: qlm COMMAND [OPTIONS] ARGS\n", 0), 0u);
    for (const char* command : {"list", "import", "diff", "stats", "check"}) {
        const RunResult own = qlm({command, "--help"});
        EXPECT_EQ(own.exit_code, 0) << command;
        EXPECT_EQ(own.out.rfind(std::string("Usage: qlm ") + command, 0), 0u) << command;
        EXPECT_EQ(qlm({command, "-h"}).out, own.out);
    }
    EXPECT_EQ(qlm({"--version"}).out, "qlm (Quillmark dictionary tools) 1.0\n");

    const std::pair<std::vector<std::string>, std::string> usage[] = {
        {{}, "qlm: no command given; see qlm --help\n"},
        {{"lsit"}, "qlm: unknown command \"lsit\"; see qlm --help\n"},
        {{"--frobnicate"}, "qlm: unknown option \"--frobnicate\"; see qlm --help\n"},
        {{"list"}, "qlm: list: no dictionary given; see qlm list --help\n"},
        {{"list", "A", "B"}, "qlm: list: one dictionary only; see qlm list --help\n"},
        {{"list", "-x", "A"}, "qlm: list: unknown option \"-x\"; see qlm list --help\n"},
        {{"stats", "--jsn", "A"}, "qlm: stats: unknown option \"--jsn\"; see qlm stats --help\n"},
        {{"check"}, "qlm: check: no dictionary given; see qlm check --help\n"},
        {{"check", "--encoding=latin1", "D"},
         "qlm: check: unknown encoding \"latin1\" (utf-8, cp866, cp1251 or koi8-r); see qlm check --help\n"},
        {{"check", "D", "--encoding"}, "qlm: check: option \"--encoding\" needs a value; see qlm check --help\n"},
        {{"check", "--explain=yes", "D"}, "qlm: check: option \"--explain\" takes no value; see qlm check --help\n"},
        {{"check", "--expl", "--bogus=1", "D"}, "qlm: check: unknown option \"--bogus\"; see qlm check --help\n"},
    };
    for (const auto& [args, error] : usage) {
        const RunResult result = qlm(args);
        EXPECT_EQ(result.exit_code, 2) << error;
        EXPECT_EQ(result.err, error);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(Qlm, AClosedOutputPipeEndsItQuietly) {
    auto full = allocate_dictionary();
    std::memset(full->image, 0xFF, kDictionarySize);
    put("FULL", dictionary_file(*full));
    testing::RunOptions options;
    options.cwd = scratch.path();
    options.env = {{"PATH", "/usr/bin:/bin"}};
    // The runner ignores SIGPIPE, and the shell and qlm inherit that: qlm must still end.
    const RunResult result = testing::run_program(
        "/bin/bash", {"-c", testing::program_path("qlm") + " list FULL | head -n 2; echo \"${PIPESTATUS[0]}\" >&2"},
        options);
    EXPECT_EQ(result.out, "quad аааа\nquad аааб\n");
    EXPECT_EQ(result.err, "141\n") << "no message, ended by SIGPIPE";

    // A full disk is another matter: that is told.
    const RunResult full_disk = testing::run_program(
        "/bin/bash", {"-c", testing::program_path("qlm") + " list FULL > /dev/full"}, options);
    EXPECT_EQ(full_disk.exit_code, 2);
    EXPECT_EQ(full_disk.err, "qlm: standard output: No space left on device\n");
}

}  // namespace
}  // namespace qlm
