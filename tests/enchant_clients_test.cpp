// The Enchant provider through the real programs that load it: enchant-lsmod-2, enchant-2's
// ispell pipe and word list, Emacs's flyspell and pyenchant. Each runs under `unshare -m`
// with a folder holding only the provider, unpacked from the package that cpack makes, bound
// over Enchant's module folder (so no other provider answers in its place and nothing of the
// machine changes), and with a scratch ENCHANT_CONFIG_DIR holding the ordering file and a
// dictionary that verban builds from this test's own text. What the clients must say of each
// word is what `qlm suggest` says of it: one judgement, whoever asks. With a word memory
// beside the dictionary, what reading/utf8_spelling.h says of it with that memory at the
// strictness of the settings file (the very calls the provider makes), and `qlm suggest`,
// given the same dictionary with its memory, says the same.
//
// The clients are optional Debian packages (cmake/optional_packages.txt); a test without one
// skips with the line naming it, and under CI=true that fails instead.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/dictionary_file.h"
#include "core/dictionary_loading.h"
#include "core/utf8.h"
#include "core/word_memory_file.h"
#include "core/word_memory_loading.h"
#include "reading/spelling_memory.h"
#include "reading/utf8_spelling.h"
#include "reading/word_forms.h"
#include "tests/optional_packages.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;

constexpr int kClientTimeoutMs = 60'000;

// The text the dictionary is built from.
const std::string kDictionaryText =
    "Привет, мир! Кошка пьёт молоко, а собака грызёт кость.\n"
    "Красный дом и белый снег. Мы пишем письма друзьям и читаем книги.\n"
    "Зелёная трава растёт у дороги, и дети играют в саду. Красно солнышко.\n";

// The text the clients check, as lines of words: a known word, a slip with corrections, a
// word of no Russian letter, capitals inside a word, a stress mark, a hyphen.
const std::vector<std::vector<std::string>> kCheckedLines = {
    {"Привет", "мир", "Превет", "кошка", "кошко", "моло́ко", "молако"},
    {"красно-белый", "красно-билый", "ПРЕВЕТ", "hello", "жщжщжщ", "собака", "сабака", "сoбака"},  // a Latin o
};

using Lines = std::vector<std::vector<std::string>>;

// With a memory beside the dictionary: a word that only the memory holds (the user's own),
// and one that the dictionary knows but the texts never wrote, one letter from a word they
// write very often (a likely typo, its neighbour the first suggestion).
const std::string kMemoryOwnWord = "жыраф";
const std::string kLikelyTypo = "малоко";
const std::string kItsNeighbour = "молоко";
// The memory's dictionary also knows the likely typo, from a line of its own.
const std::string kMemoryDictionaryText = kDictionaryText + "Он сказал: малоко.\n";
const Lines kMemoryCheckedLines = [] {
    Lines lines = kCheckedLines;
    lines.push_back({kMemoryOwnWord, "жыра", kLikelyTypo, kItsNeighbour, "Кошка"});
    return lines;
}();

std::string checked_line(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    return line + ".";
}

std::string checked_text(const Lines& lines = kCheckedLines) {
    std::string text;
    for (const auto& words : lines) text += checked_line(words) + "\n";
    return text;
}

// The words that Enchant hands over: runs of Russian and Latin letters with what may stand
// inside; every word of the lines is one.
std::vector<std::string> words_of(const std::vector<std::string>& line) { return line; }

std::vector<std::string> checked_words(const Lines& lines = kCheckedLines) {
    std::vector<std::string> words;
    for (const auto& line : lines)
        for (const std::string& word : words_of(line)) words.push_back(word);
    return words;
}

std::size_t code_points(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
    return text;
}

bool file_is_executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

RunOptions base_options(const fs::path& cwd) {
    RunOptions options;
    options.cwd = cwd;
    options.env = {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}};
    options.timeout_ms = kClientTimeoutMs;
    return options;
}

RunResult run_bounded(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    RunResult result = testing::run_program(program, args, options);
    EXPECT_FALSE(result.timed_out) << program << " " << joined(args, " ");
    return result;
}

// What `qlm suggest` says of a word: nothing (correct), or its suggestions.
using Judgements = std::map<std::string, std::optional<std::vector<std::string>>>;

// Everything the client tests share: made once, as the package and the dictionaries take a
// while; what is missing for them, to skip (or fail under CI) each test with.
struct ClientWorld {
    std::string missing;
    ScratchDir scratch;
    fs::path modules;        // holds the provider alone
    std::string module_dir;  // Enchant's, under /usr
    fs::path good_config;
    std::map<std::string, fs::path> bad_configs;  // by what is wrong with the dictionary
    Judgements expected;
    std::map<std::string, std::string> sanitizer_env;
    // With a memory beside the dictionary, at the default strictness and with the settings
    // file saying off; and a memory of another state of the dictionary.
    fs::path memory_config, memory_off_config, stale_memory_config;
    Judgements memory_expected, memory_off_expected, stale_memory_expected;
    Judgements memory_by_qlm_suggest;  // what qlm suggest says with the memory beside
    bool spelling_hears_memory = false;  // reading/ already makes the memory's words correct
};

ClientWorld* world = nullptr;

std::string machine_lacks() {
    for (const char* package : {"enchant-2", "emacs-nox", "python3-enchant"})
        if (std::string missing = testing::package_missing(package); !missing.empty()) return missing;
    if (!file_is_executable("/usr/bin/dpkg-deb")) return "/usr/bin/dpkg-deb is missing (Debian: dpkg)";
    ScratchDir probe;
    RunResult pyenchant = run_bounded("/usr/bin/python3", {"-c", "from enchant import Broker"}, base_options(probe.path()));
    if (pyenchant.exit_code != 0) return "pyenchant does not load (Debian: python3-enchant): " + pyenchant.err;
    RunResult unshare = run_bounded("/usr/bin/unshare", {"-m", "/bin/true"}, base_options(probe.path()));
    if (unshare.exit_code != 0) return "unshare -m is refused here: " + unshare.err;
    if (!fs::is_directory("/usr/" + std::string(QLM_ENCHANT_MODULE_DIR)))
        return "Enchant's module folder /usr/" + std::string(QLM_ENCHANT_MODULE_DIR) + " is missing";
    return {};
}

// The provider's package made by cpack and unpacked; the folder that holds the provider.
std::string unpack_provider(ClientWorld& w) {
    const fs::path packages = w.scratch / "packages";
    RunResult pack = run_bounded(QLM_CPACK_COMMAND,
                                 {"-G", "DEB", "--config", std::string(QLM_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                                  packages.string()},
                                 base_options(QLM_BUILD_DIR));
    if (pack.exit_code != 0) return "cpack failed: " + pack.out + pack.err;
    std::optional<fs::path> package;
    for (const auto& entry : fs::directory_iterator(packages))
        if (entry.path().filename().string().starts_with("quillmark-enchant_")) package = entry.path();
    if (!package) return "cpack made no quillmark-enchant package";
    const fs::path root = w.scratch / "root";
    RunResult unpack = run_bounded("/usr/bin/dpkg-deb", {"-x", package->string(), root.string()},
                                   base_options(w.scratch.path()));
    if (unpack.exit_code != 0) return "dpkg-deb -x failed: " + unpack.err;
    w.module_dir = "/usr/" + std::string(QLM_ENCHANT_MODULE_DIR);
    w.modules = root / ("usr/" + std::string(QLM_ENCHANT_MODULE_DIR));
    if (!fs::is_regular_file(w.modules / "enchant_quillmark.so")) return "the package holds no enchant_quillmark.so";
    return {};
}

// A dictionary built by verban from text.
std::string build_dictionary(ClientWorld& w, const std::string& text = kDictionaryText,
                             const std::string& folder = "build") {
    const fs::path work = w.scratch / folder;
    testing::write_file(work / "TEXT.TXT", text);
    fs::copy_file(testing::program_path("EMPTY.QLM"), work / "ru_RU.QLM");
    RunOptions options = base_options(work);
    RunResult built = run_bounded(testing::program_path("verban"), {"TEXT.TXT", "ru_RU", "-U", "-O", "-S"}, options);
    if (built.exit_code != 0) return "verban failed: " + built.out + built.err;
    return testing::read_file(work / "ru_RU.QLM");
}

fs::path make_config(ClientWorld& w, const std::string& name, const std::string& dictionary) {
    const fs::path config = w.scratch / ("config-" + name);
    testing::write_file(config / "enchant.ordering", "ru_RU:quillmark\n");
    testing::write_file(config / "quillmark/ru_RU.QLM", dictionary);
    return config;
}

// qlm suggest over every checked word, one a line on standard input.
// The dictionary of config (with the memory beside it, where there is one), into judgements.
std::string ask_qlm_suggest(ClientWorld& w, const fs::path& config, const Lines& lines, Judgements& judgements) {
    RunOptions options = base_options(w.scratch.path());
    for (const std::string& word : checked_words(lines)) options.input += word + "\n";
    RunResult run = run_bounded(testing::program_path("qlm"), {"suggest", (config / "quillmark/ru_RU.QLM").string()}, options);
    if (run.exit_code != 0 && run.exit_code != 1) return "qlm suggest failed: " + run.err;
    for (const std::string& word : checked_words(lines)) judgements[word] = std::nullopt;
    for (const std::string& line : lines_of(run.out)) {
        std::size_t colon = line.rfind(':');
        if (colon == std::string::npos) return "qlm suggest wrote " + line;
        std::vector<std::string> suggestions;
        std::istringstream list(line.substr(colon + 1));
        for (std::string item; std::getline(list, item, ',');) {
            item.erase(0, item.find_first_not_of(' '));
            if (!item.empty()) suggestions.push_back(item);
        }
        judgements[line.substr(0, colon)] = suggestions;
    }
    return {};
}

std::string ask_qlm_suggest(ClientWorld& w) { return ask_qlm_suggest(w, w.good_config, kCheckedLines, w.expected); }

// What the speller says of each word with the memory (none: without one) at strictness.
Judgements judged_in_process(const Dictionary& dictionary, const WordMemory* memory, double strictness,
                             const Lines& lines) {
    const SpellingMemory spelling{memory, strictness};
    Judgements judgements;
    for (const std::string& word : checked_words(lines)) {
        if (utf8_word_is_correct(dictionary, word, spelling))
            judgements[word] = std::nullopt;
        else
            judgements[word] = utf8_suggestions(dictionary, word, SIZE_MAX, spelling);
    }
    return judgements;
}

// The memory's counts: every form of the dictionary's text, but the likely typo; its
// neighbour very often; the user's own word, which the dictionary lacks.
WordCounts memory_counts() {
    const std::string text = testing::cp(kMemoryDictionaryText);
    WordCounts counts;
    count_forms(text.data(), text.size(), false, counts);
    counts.remove(testing::cp(kLikelyTypo));
    counts.add(testing::cp(kItsNeighbour), 1000);
    counts.mark_own(testing::cp(kMemoryOwnWord));
    return counts;
}

std::string make_memory_worlds(ClientWorld& w) {
    const std::string dictionary = build_dictionary(w, kMemoryDictionaryText, "build-memory");
    if (!dictionary.starts_with(kSignature)) return "verban made no dictionary: " + dictionary;
    w.memory_config = make_config(w, "memory", dictionary);
    w.memory_off_config = make_config(w, "memory-off", dictionary);
    w.stale_memory_config = make_config(w, "stale-memory", dictionary);
    const std::string path = (w.memory_config / "quillmark/ru_RU.QLM").string();
    LoadedDictionary loaded = load_dictionary_at(path);
    if (!loaded.dictionary) return path + ": " + loaded.error;
    const std::uint64_t fingerprint = dictionary_fingerprint(*loaded.dictionary);
    const std::vector<FormEntry> entries = memory_counts().sorted();
    for (const fs::path& config : {w.memory_config, w.memory_off_config})
        testing::write_file(config / "quillmark/ru_RU.QLW", encode_word_memory(entries, fingerprint));
    testing::write_file(w.memory_off_config / "quillmark/settings", "# as without a memory's reports\nstrictness = off\n");
    testing::write_file(w.stale_memory_config / "quillmark/ru_RU.QLW", encode_word_memory(entries, fingerprint ^ 1));

    const MemoryLoad memory = load_word_memory((w.memory_config / "quillmark/ru_RU.QLW").string(), MemoryAccess::Read);
    if (memory.status != MemoryStatus::Loaded) return memory.message();
    const WordMemory& words = memory.loaded->memory();
    w.memory_expected = judged_in_process(*loaded.dictionary, &words, kDefaultStrictness, kMemoryCheckedLines);
    w.memory_off_expected = judged_in_process(*loaded.dictionary, &words, kStrictnessOff, kMemoryCheckedLines);
    w.stale_memory_expected = judged_in_process(*loaded.dictionary, nullptr, kDefaultStrictness, kMemoryCheckedLines);
    w.spelling_hears_memory = utf8_word_is_correct(*loaded.dictionary, kMemoryOwnWord, {&words, kDefaultStrictness});
    return ask_qlm_suggest(w, w.memory_config, kMemoryCheckedLines, w.memory_by_qlm_suggest);
}

std::string make_world(ClientWorld& w) {
    if (std::string lacks = machine_lacks(); !lacks.empty()) return lacks;
    if (std::string failed = unpack_provider(w); !failed.empty()) return failed;
    const std::string dictionary = build_dictionary(w);
    if (!dictionary.starts_with(kSignature)) return "verban made no dictionary: " + dictionary;
    fs::create_directories(w.scratch / "home/.config");
    w.good_config = make_config(w, "good", dictionary);
    w.bad_configs["no signature"] = make_config(w, "no-signature", "KVS 2.0" + dictionary.substr(kSignature.size()));
    w.bad_configs["ends early"] = make_config(w, "ends-early", dictionary.substr(0, kSignature.size() + 40));
#ifdef QLM_SANITIZER_RUNTIMES
    // An instrumented provider in an uninstrumented client needs its runtimes loaded first.
    w.sanitizer_env = {{"LD_PRELOAD", QLM_SANITIZER_RUNTIMES}, {"ASAN_OPTIONS", "detect_leaks=0"}};
#endif
    if (std::string failed = ask_qlm_suggest(w); !failed.empty()) return failed;
    return make_memory_worlds(w);
}

class EnchantClients : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world = new ClientWorld;
        world->missing = make_world(*world);
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    void SetUp() override { QLM_SKIP_OR_FAIL(world->missing); }

    // A client run in a mount namespace of its own with the provider's folder bound over
    // Enchant's module folder.
public:
    static RunResult client(const fs::path& config, const std::string& program, const std::vector<std::string>& args,
                                const std::string& input = {}, const std::map<std::string, std::string>& env = {}) {
        RunOptions options = base_options(world->scratch.path());
        options.input = input;
        options.env.insert(env.begin(), env.end());
        options.env["ENCHANT_CONFIG_DIR"] = config.string();
        options.env["HOME"] = (world->scratch / "home").string();
        options.env["XDG_CONFIG_HOME"] = (world->scratch / "home/.config").string();
        for (const auto& [key, value] : world->sanitizer_env) options.env[key] = value;
        std::vector<std::string> wrapped = {"-m", "/bin/sh", "-c",
                                            "mount --bind \"$1\" \"$2\" || exit 125; shift 2; exec \"$@\"", "sh",
                                            world->modules.string(), world->module_dir, program};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        RunResult result = run_bounded("/usr/bin/unshare", wrapped, options);
        EXPECT_NE(result.exit_code, 125) << "mount --bind failed: " << result.err;
        EXPECT_EQ(result.signal, 0) << program << " crashed: " << result.err;
        return result;
    }

    static bool correct(const std::string& word) { return !world->expected.at(word).has_value(); }
    static const std::vector<std::string>& suggestions(const std::string& word) { return *world->expected.at(word); }
};

TEST_F(EnchantClients, TheCheckedWordsHoldEveryKindOfAnswer) {
    // Else the tests below would prove less than they claim.
    std::size_t right = 0, corrected = 0, uncorrected = 0;
    for (const std::string& word : checked_words()) {
        if (correct(word)) ++right;
        else if (suggestions(word).empty()) ++uncorrected;
        else ++corrected;
    }
    EXPECT_GT(right, 0u);
    EXPECT_GT(corrected, 0u);
    EXPECT_GT(uncorrected, 0u);
    EXPECT_TRUE(correct("красно-белый"));
    EXPECT_TRUE(correct("моло́ко"));
}

TEST_F(EnchantClients, LsmodListsTheTagWithTheProvider) {
    RunResult run = client(world->good_config, "/usr/bin/enchant-lsmod-2", {"-list-dicts"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "ru_RU (quillmark)\n");
}

TEST_F(EnchantClients, LsmodGivesTheWordCharactersWithTheHyphenLast) {
    RunResult run = client(world->good_config, "/usr/bin/enchant-lsmod-2", {"-word-chars", "ru_RU"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "\u00AD-\n");
}

// The ispell pipe's answers to the lines: a line per word in order, then an empty line after
// each line of text; the offsets count characters from the start of the line.
std::string pipe_answers(const Lines& checked, const Judgements& judgements) {
    std::vector<std::string> expected;
    for (const auto& words : checked) {
        const std::string line = checked_line(words);
        std::size_t from = 0;
        for (const std::string& word : words_of(words)) {
            from = line.find(word, from);
            const std::string offset = std::to_string(code_points(std::string_view(line).substr(0, from)));
            from += word.size();
            const auto& suggested = judgements.at(word);
            if (!suggested)
                expected.push_back("*");
            else if (suggested->empty())
                expected.push_back("# " + word + " " + offset);
            else
                expected.push_back("& " + word + " " + std::to_string(suggested->size()) + " " + offset + ": " +
                                   joined(*suggested, ", "));
        }
        expected.push_back("");
    }
    expected.push_back("");  // enchant-2's own, at the end of its input
    return joined(expected, "\n");
}

// What enchant-2 -a wrote, its banner line checked and taken off.
std::string pipe_output(const RunResult& run) {
    std::vector<std::string> lines = lines_of(run.out);
    if (lines.empty()) return "(nothing)";
    EXPECT_TRUE(lines.front().starts_with("@(#) ")) << lines.front();
    lines.erase(lines.begin());
    return joined(lines, "\n");
}

TEST_F(EnchantClients, PipeModeAnswersEachWordAsQlmSuggestDoes) {
    RunResult run = client(world->good_config, "/usr/bin/enchant-2", {"-d", "ru_RU", "-a"}, checked_text());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The word typed with a Latin o is handed over whole and put into Russian letters first.
    ASSERT_FALSE(correct("с\x6F" "бака"));
    EXPECT_EQ(suggestions("с\x6F" "бака").front(), "собака");
    EXPECT_EQ(pipe_output(run), pipe_answers(kCheckedLines, world->expected));
}

std::vector<std::string> incorrect_words(const Lines& lines, const Judgements& judgements) {
    std::vector<std::string> words = checked_words(lines);
    words.erase(std::remove_if(words.begin(), words.end(),
                               [&](const std::string& w) { return !judgements.at(w).has_value(); }),
                words.end());
    return words;
}

std::vector<std::string> incorrect_words() { return incorrect_words(kCheckedLines, world->expected); }

TEST_F(EnchantClients, ListModeGivesExactlyTheIncorrectWordsInOrder) {
    RunResult run = client(world->good_config, "/usr/bin/enchant-2", {"-d", "ru_RU", "-l"}, checked_text());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(lines_of(run.out), incorrect_words());
}

// The one step of the set-up, done by qlm enchant over an ordering that named another
// provider for the tag: Enchant then answers with the dictionary.
TEST_F(EnchantClients, QlmEnchantSetsUpWhatEnchantReads) {
    const fs::path config = world->scratch / "config-by-qlm-enchant";
    testing::write_file(config / "enchant.ordering", "ru_RU:hunspell\n");
    RunOptions options = base_options(world->scratch.path());
    options.env["ENCHANT_CONFIG_DIR"] = config.string();
    RunResult setup = run_bounded(testing::program_path("qlm"),
                                  {"enchant", (world->good_config / "quillmark/ru_RU.QLM").string()}, options);
    ASSERT_EQ(setup.exit_code, 0) << setup.err;

    RunResult lsmod = client(config, "/usr/bin/enchant-lsmod-2", {"-list-dicts"});
    EXPECT_EQ(lsmod.out, "ru_RU (quillmark)\n");
    RunResult listed = client(config, "/usr/bin/enchant-2", {"-d", "ru_RU", "-l"}, checked_text());
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(lines_of(listed.out), incorrect_words());
}

// Emacs in batch: flyspell over the text; the script writes the text under each flyspell
// overlay, one a line, or "error: " and the message, to QLM_OUT.
const char kFlyspellScript[] = R"((setq ispell-program-name "enchant-2")
(setq ispell-dictionary "ru_RU")
(require 'flyspell)
(let ((coding-system-for-read 'utf-8) (result ""))
  (with-temp-buffer
    (insert-file-contents (getenv "QLM_TEXT"))
    (condition-case err
        (progn
          (flyspell-buffer)
          (dolist (o (sort (overlays-in (point-min) (point-max))
                           (lambda (a b) (< (overlay-start a) (overlay-start b)))))
            (when (flyspell-overlay-p o)
              (setq result (concat result (buffer-substring-no-properties (overlay-start o) (overlay-end o)) "\n")))))
      (error (setq result (concat "error: " (error-message-string err) "\n")))))
  (let ((coding-system-for-write 'utf-8))
    (write-region result nil (getenv "QLM_OUT"))))
)";

// flyspell's verdict: the text under each overlay, or "error: " and what Emacs reported.
std::vector<std::string> run_flyspell(const fs::path& config, const std::string& checked = checked_text()) {
    const fs::path script = world->scratch / "flyspell.el";
    const fs::path text = world->scratch / "checked.txt";
    const fs::path out = config / "flyspell.out";
    testing::write_file(script, kFlyspellScript);
    testing::write_file(text, checked);
    RunResult run = EnchantClients::client(config, "/usr/bin/emacs", {"--batch", "-Q", "-l", script.string()}, {},
                                           {{"QLM_TEXT", text.string()}, {"QLM_OUT", out.string()}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::exists(out)) << run.err;
    return lines_of(testing::read_file(out));
}

TEST_F(EnchantClients, FlyspellMarksExactlyTheIncorrectWords) {
    EXPECT_EQ(run_flyspell(world->good_config), incorrect_words());
}

// pyenchant: the provider's name, then a line per word: the word, 1 when correct or 0, and
// the suggestions, tab-separated; or the name of the exception and its message. Where
// QLM_CUT names a file, it is cut short in place once the dictionary is loaded.
const char kPyenchantScript[] = R"(import os
import sys
import enchant
out = sys.stdout.buffer
try:
    d = enchant.Dict("ru_RU")
except enchant.errors.DictNotFoundError as e:
    out.write(("DictNotFoundError: %s\n" % e).encode())
    sys.exit(0)
if os.environ.get("QLM_CUT"):
    os.truncate(os.environ["QLM_CUT"], 12)
out.write((d.provider.name + "\n").encode())
for word in sys.stdin.buffer.read().decode().split():
    right = d.check(word)
    out.write("\t".join([word, "1" if right else "0"] + ([] if right else d.suggest(word))).encode() + b"\n")
)";

std::vector<std::string> run_pyenchant(const fs::path& config, const std::vector<std::string>& words = checked_words(),
                                       const std::map<std::string, std::string>& env = {}) {
    RunResult run = EnchantClients::client(config, "/usr/bin/python3", {"-c", kPyenchantScript}, joined(words, "\n") + "\n", env);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return lines_of(run.out);
}

std::vector<std::string> pyenchant_answers(const std::vector<std::string>& words, const Judgements& judgements) {
    std::vector<std::string> expected = {"quillmark"};
    for (const std::string& word : words) {
        const auto& suggested = judgements.at(word);
        std::vector<std::string> fields = {word, suggested ? "0" : "1"};
        if (suggested) fields.insert(fields.end(), suggested->begin(), suggested->end());
        expected.push_back(joined(fields, "\t"));
    }
    return expected;
}

TEST_F(EnchantClients, PyenchantNamesTheProviderAndJudgesAsQlmSuggest) {
    EXPECT_EQ(run_pyenchant(world->good_config), pyenchant_answers(checked_words(), world->expected));
}

// With a memory beside the dictionary, each client answers as the speller does with that
// memory: at the default strictness, at the settings file's "off", and where the memory is
// of another state of the dictionary, as without it, the client told nothing.
TEST_F(EnchantClients, WithAMemoryEveryClientAnswersAsTheSpellingWithThatMemory) {
    const std::string text = checked_text(kMemoryCheckedLines);
    const std::vector<std::string> words = checked_words(kMemoryCheckedLines);
    const std::pair<fs::path, const Judgements*> settings[] = {{world->memory_config, &world->memory_expected},
                                                               {world->memory_off_config, &world->memory_off_expected},
                                                               {world->stale_memory_config, &world->stale_memory_expected}};
    for (const auto& [config, expected] : settings) {
        SCOPED_TRACE(config.filename().string());
        RunResult pipe = client(config, "/usr/bin/enchant-2", {"-d", "ru_RU", "-a"}, text);
        EXPECT_EQ(pipe.exit_code, 0) << pipe.err;
        EXPECT_EQ(pipe.err, "");
        EXPECT_EQ(pipe_output(pipe), pipe_answers(kMemoryCheckedLines, *expected));
        RunResult listed = client(config, "/usr/bin/enchant-2", {"-d", "ru_RU", "-l"}, text);
        EXPECT_EQ(listed.exit_code, 0) << listed.err;
        EXPECT_EQ(lines_of(listed.out), incorrect_words(kMemoryCheckedLines, *expected));
        EXPECT_EQ(run_flyspell(config, text), incorrect_words(kMemoryCheckedLines, *expected));
        EXPECT_EQ(run_pyenchant(config, words), pyenchant_answers(words, *expected));
    }
}

// One judgement, whoever asks: qlm suggest, with the memory beside the dictionary, says what
// the clients above say.
TEST_F(EnchantClients, WithAMemoryQlmSuggestSaysWhatTheClientsSay) {
    EXPECT_EQ(world->memory_by_qlm_suggest, world->memory_expected);
}

// The provider holds the memory in its own memory: a file cut short in place under a running
// client (a program rewriting it without a rename) changes none of its answers and does not
// kill it, as a mapping would (SIGBUS on the pages past the new end).
TEST_F(EnchantClients, AMemoryCutInPlaceUnderAClientChangesNothing) {
    const fs::path config = world->scratch / "config-cut-memory";
    fs::create_directories(config / "quillmark");
    fs::copy(world->memory_config / "enchant.ordering", config / "enchant.ordering");
    fs::copy(world->memory_config / "quillmark/ru_RU.QLM", config / "quillmark/ru_RU.QLM");
    // Forms enough for the file to span many pages, so that the search reaches past the cut.
    WordCounts counts = memory_counts();
    const std::string letters = testing::cp("абвгдежзиклмнопрстуфхцчшщэюя");
    for (std::size_t i = 0; i < 20000; ++i) {
        std::string form;
        for (std::size_t n = i + 1; n != 0; n /= letters.size()) form += letters[n % letters.size()];
        counts.add(form + letters[i % 7], 1);
    }
    const LoadedDictionary dictionary = load_dictionary_at((config / "quillmark/ru_RU.QLM").string());
    ASSERT_TRUE(dictionary.dictionary);
    const fs::path memory = config / "quillmark/ru_RU.QLW";
    testing::write_file(memory, encode_word_memory(counts.sorted(), dictionary_fingerprint(*dictionary.dictionary)));
    ASSERT_GT(fs::file_size(memory), 16u * 4096);
    const MemoryLoad whole = load_word_memory(memory.string(), MemoryAccess::Read);
    ASSERT_EQ(whole.status, MemoryStatus::Loaded);
    const Judgements expected =
        judged_in_process(*dictionary.dictionary, &whole.loaded->memory(), kDefaultStrictness, kMemoryCheckedLines);

    const std::vector<std::string> words = checked_words(kMemoryCheckedLines);
    EXPECT_EQ(run_pyenchant(config, words, {{"QLM_CUT", memory.string()}}), pyenchant_answers(words, expected));
    EXPECT_EQ(fs::file_size(memory), 12u) << "the client cut it";
}

// What the memory changes, which the clients above are shown to hand on: the user's own word
// correct, and not the words its letters would teach the dictionary; the likely typo
// flagged with its frequent neighbour first, at the default strictness but not at off.
TEST_F(EnchantClients, WithAMemoryItsOwnWordIsCorrectAndALikelyTypoFlagged) {
    if (!world->spelling_hears_memory) GTEST_SKIP() << "reading/'s spelling does not judge with a memory yet";
    const Judgements& strict = world->memory_expected;
    EXPECT_FALSE(strict.at(kMemoryOwnWord).has_value());
    EXPECT_TRUE(strict.at("жыра").has_value());
    ASSERT_TRUE(strict.at(kLikelyTypo).has_value());
    ASSERT_FALSE(strict.at(kLikelyTypo)->empty());
    EXPECT_EQ(strict.at(kLikelyTypo)->front(), kItsNeighbour);
    EXPECT_FALSE(strict.at(kItsNeighbour).has_value());
    EXPECT_FALSE(world->memory_off_expected.at(kLikelyTypo).has_value()) << "off is the dictionary's judgement";
    EXPECT_FALSE(world->memory_off_expected.at(kMemoryOwnWord).has_value());
    EXPECT_FALSE(world->stale_memory_expected.at(kLikelyTypo).has_value());
    EXPECT_TRUE(world->stale_memory_expected.at(kMemoryOwnWord).has_value());
}

// A dictionary that is refused: every client says so in its own way and goes on; none crashes.
TEST_F(EnchantClients, ARefusedDictionaryIsReportedByEveryClient) {
    const std::map<std::string, std::string> reasons = {{"no signature", "not a dictionary file"},
                                                        {"ends early", "the dictionary image ends early"}};
    for (const auto& [fault, config] : world->bad_configs) {
        SCOPED_TRACE(fault);
        const std::string file = (config / "quillmark/ru_RU.QLM").string();

        RunResult lsmod = client(config, "/usr/bin/enchant-lsmod-2", {"-list-dicts"});
        EXPECT_EQ(lsmod.exit_code, 0) << lsmod.err;
        EXPECT_EQ(lsmod.out, "");

        RunResult pipe = client(config, "/usr/bin/enchant-2", {"-d", "ru_RU", "-a"}, checked_text());
        EXPECT_NE(pipe.exit_code, 0);
        EXPECT_NE(pipe.err.find("ru_RU"), std::string::npos) << pipe.err;

        EXPECT_EQ(run_pyenchant(config), std::vector<std::string>{"DictNotFoundError: " + file + ": " + reasons.at(fault)});

        // Emacs finds no such dictionary, or (as the timing falls) starts enchant-2 and
        // reports what it said; either way an error, and no word marked.
        std::vector<std::string> flyspell = run_flyspell(config);
        ASSERT_FALSE(flyspell.empty());
        EXPECT_TRUE(flyspell.front().starts_with("error: ")) << joined(flyspell, "\n");
    }
}

// qlm enchant --status asks the real enchant-lsmod-2, which here loads the provider alone: it
// reports the provider answering with the good dictionary, and with a refused one names the
// file in the very words the provider gives Enchant (as pyenchant hands them on).
TEST_F(EnchantClients, QlmEnchantStatusReportsWhatEnchantAnswers) {
    const std::string qlm = testing::program_path("qlm");
    RunResult good = client(world->good_config, qlm, {"enchant", "--status"});
    EXPECT_EQ(good.exit_code, 0) << good.out << good.err;
    EXPECT_NE(good.out.find("\nAnswering ru_RU: quillmark, as enchant-lsmod-2 -lang ru_RU says\n"), std::string::npos)
        << good.out;

    for (const auto& [fault, config] : world->bad_configs) {
        SCOPED_TRACE(fault);
        RunResult bad = client(config, qlm, {"enchant", "--status"});
        EXPECT_EQ(bad.exit_code, 1) << bad.out << bad.err;
        EXPECT_NE(bad.out.find("\nAnswering ru_RU: no provider, as enchant-lsmod-2 -lang ru_RU says\n"),
                  std::string::npos)
            << bad.out;
        const std::vector<std::string> refused = run_pyenchant(config);
        ASSERT_EQ(refused.size(), 1u);
        ASSERT_TRUE(refused[0].starts_with("DictNotFoundError: ")) << refused[0];
        const std::string reason = refused[0].substr(std::string_view("DictNotFoundError: ").size());
        EXPECT_NE(reason.find((config / "quillmark/ru_RU.QLM").string()), std::string::npos) << reason;
        EXPECT_NE(bad.out.find("\nDictionary: " + reason + "\n"), std::string::npos) << bad.out;
    }
}

}  // namespace
}  // namespace qlm
