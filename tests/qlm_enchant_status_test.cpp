// qlm enchant --status: Enchant's folders and ordering lines as Enchant 2.3 reads them, which
// file wins, and the built qlm's report and exit status over scratch folders. What the real
// enchant-lsmod-2 says with the provider loaded is enchant_clients_test's.
//
// The report's system folders and enchant-lsmod-2 are fixed paths of the machine. Each run of
// the command therefore goes under `unshare -m`, in a mount namespace of its own, with scratch
// folders bound over /usr/share/enchant-2 and /etc/enchant and, over /usr/bin/enchant-lsmod-2,
// either /dev/null (so it is not installed: no regular file) or a small script that answers
// as the test wants. Nothing outside the namespace changes, and what Enchant or its providers
// the machine has never shows. A path the machine lacks is left unbound: absent, it is as
// empty as the scratch folder would be; only the tests that need a script in enchant-lsmod-2's
// place, or the system's folder replaced, skip without it (or fail under CI, where enchant-2 is
// installed). Where unshare -m is refused the runs skip with one line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qlm/enchant_setup.h"
#include "qlm/enchant_status.h"
#include "tests/entries.h"
#include "tests/optional_packages.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;
using testing::RunResult;
using testing::ScratchDir;

// These paths serve twice: as the targets status binds scratch folders over, and as the text the
// expected folder lists and reports must show. What the binds put there is the test's, yet the
// report still prints these names.
constexpr const char* kSystemFolder = "/usr/share/enchant-2";
constexpr const char* kEtcFolder = "/etc/enchant";
constexpr const char* kLsmod = "/usr/bin/enchant-lsmod-2";

// Built on the first call and kept, so the tests here share one copy and cut_dictionary differs
// from it by its last byte alone.
const std::string& good_dictionary() {
    static const std::string bytes = testing::dictionary_file_of({cp("Кот и пёс спят.")});
    return bytes;
}

// One byte short is enough for the loader to refuse it with "the dictionary image ends early". It
// stands for a file that is found under the right name and still does not load.
std::string cut_dictionary() { return good_dictionary().substr(0, good_dictionary().size() - 1); }

// The lambda holds the map by reference and hands out pointers into its strings, so the map must
// outlive the Environment and stay unchanged while it is used. A name that is not in the map gives
// nullptr, as getenv does for an unset variable.
Environment environment_of(const std::map<std::string, std::string>& variables) {
    return [&variables](const char* name) -> const char* {
        auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

TEST(EnchantFolders, TheSystemsFirstAndTheUsersLast) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> folders;
    };
    // The two system folders stand in front whatever the environment says. ENCHANT_CONFIG_DIR is
    // taken as it is, while XDG_CONFIG_HOME gets /enchant added, so /x gives /x/enchant. The
    // relative x is passed over for HOME, and with nothing set there is no third folder at all.
    const Case cases[] = {
        {{{"ENCHANT_CONFIG_DIR", "/e"}, {"HOME", "/h"}}, {kSystemFolder, kEtcFolder, "/e"}},
        {{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, {kSystemFolder, kEtcFolder, "/x/enchant"}},
        {{{"XDG_CONFIG_HOME", "x"}, {"HOME", "/h"}}, {kSystemFolder, kEtcFolder, "/h/.config/enchant"}},
        {{}, {kSystemFolder, kEtcFolder}},
    };
    for (const Case& test : cases) EXPECT_EQ(enchant_folders(environment_of(test.environment)), test.folders);
}

TEST(EnchantOrdering, TheLastLineOfTheTagNamesItsProviders) {
    using Providers = std::optional<std::vector<std::string>>;
    struct Case {
        const char* ordering;
        // nullopt says that no line counts for the tag, an empty list that a line counts and names
        // nobody. The last two cases need the difference: "ru_RU: " leaves quillmark from the line
        // before it in force, "ru_RU:,," replaces it with no provider.
        Providers providers;
    };
    // Only the exact tag counts: ru and ru_RU_x are other tags, and a line behind # is none.
    // Blanks, tabs and the carriage return around the tag and the names are dropped. Of two lines
    // for ru_RU the later one holds, and the star's line between them has no say.
    const Case cases[] = {
        {"", std::nullopt},
        {"ru:hunspell\nru_RU_x:aspell\n# ru_RU:aspell\n", std::nullopt},
        {"ru_RU:hunspell,aspell", Providers({"hunspell", "aspell"})},
        {" ru_RU\t: quillmark , hunspell \r\n", Providers({"quillmark", "hunspell"})},
        {"ru_RU:hunspell\n*:aspell\nru_RU:quillmark\n", Providers({"quillmark"})},
        {"ru_RU:quillmark\nru_RU: \n", Providers({"quillmark"})},  // Enchant passes an empty line over
        {"ru_RU:quillmark\nru_RU:,,\n", Providers(std::vector<std::string>{})},  // but not one of commas
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.ordering);
        EXPECT_EQ(ordering_providers(test.ordering, "ru_RU"), test.providers);
    }
}

// Three folders in Enchant's order, as read_enchant_setup is given them.
class EnchantSetupFolders : public ::testing::Test {
protected:
    // The order is the rule under test, since a later folder wins over an earlier one. None of the
    // three is created here: a test makes those it writes into, and the others must read as
    // folders with nothing in them.
    std::vector<std::string> folders() const {
        return {(work_ / "system").string(), (work_ / "etc").string(), (work_ / "user").string()};
    }
    void write(const std::string& name, const std::string& bytes) { testing::write_file(work_ / name, bytes); }
    std::string path(const std::string& name) const { return (work_ / name).string(); }

    ScratchDir work_;
};

TEST_F(EnchantSetupFolders, TheLastFolderWithADictionaryWins) {
    write("system/quillmark/ru_RU.qlm", good_dictionary());
    // The extension is found in either case, .qlm in the system's folder and .QLM in the user's,
    // and the path is reported with the spelling the file has.
    write("user/quillmark/ru_RU.QLM", cut_dictionary());
    // A dictionary for the language alone, which would load. It must not be taken for ru_RU,
    // neither beside the cut file nor, further down, once that file is gone.
    write("user/quillmark/ru.QLM", good_dictionary());
    EnchantSetup setup = read_enchant_setup(folders(), "ru_RU");
    ASSERT_EQ(setup.folders.size(), 3u);
    EXPECT_EQ(setup.folders[0].dictionary, path("system/quillmark/ru_RU.qlm"));
    EXPECT_EQ(setup.folders[1].dictionary, std::nullopt);
    EXPECT_EQ(setup.folders[2].dictionary, path("user/quillmark/ru_RU.QLM"));
    EXPECT_EQ(setup.dictionary, path("user/quillmark/ru_RU.QLM"));
    // The user's file is refused, and the system's that would load is not taken in its place.
    EXPECT_FALSE(setup.loads);
    EXPECT_EQ(setup.refusal, path("user/quillmark/ru_RU.QLM") + ": the dictionary image ends early");

    // With the cut file gone the user's folder still holds ru.QLM, yet the choice goes back to the
    // system's ru_RU.qlm: the winner is the last folder that has a file for the tag itself.
    fs::remove(work_ / "user/quillmark/ru_RU.QLM");
    setup = read_enchant_setup(folders(), "ru_RU");
    EXPECT_EQ(setup.dictionary, path("system/quillmark/ru_RU.qlm"));
    EXPECT_TRUE(setup.loads);
}

TEST_F(EnchantSetupFolders, TheOrderingLineIsTheTagsElseTheStarsTheLaterFileWinning) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> orderings;  // by folder
        std::optional<OrderingLine> line;
    };
    // A line for the tag beats the star's wherever the two stand, and only between lines of the
    // same tag does the later folder win. So the system's ru_RU:hunspell holds against the user's
    // *:quillmark. The file in the result is the one the line came from, not the last one read.
    const std::vector<Case> cases = {
        {"none", {{"user", "en:aspell\n"}}, std::nullopt},
        {"the user's replaces the system's",
         {{"system", "ru_RU:quillmark\n"}, {"user", "ru_RU:hunspell\n"}},
         OrderingLine{"ru_RU", {"hunspell"}, path("user/enchant.ordering")}},
        {"the tag's over a later star",
         {{"system", "ru_RU:hunspell\n"}, {"user", "*:quillmark\n"}},
         OrderingLine{"ru_RU", {"hunspell"}, path("system/enchant.ordering")}},
        {"the star's, the language's own line not counting",
         {{"system", "*:hunspell,aspell\n"}, {"user", "ru:quillmark\n"}},
         OrderingLine{"*", {"hunspell", "aspell"}, path("system/enchant.ordering")}},
        {"an empty line passed over",
         {{"etc", "ru_RU:quillmark\n"}, {"user", "ru_RU:\n"}},
         OrderingLine{"ru_RU", {"quillmark"}, path("etc/enchant.ordering")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The cases share one scratch folder, so the files of the case before must go first, or
        // its lines would count in this one. Removing a file that is not there is no error for
        // fs::remove.
        for (const std::string folder : {"system", "etc", "user"}) fs::remove(work_ / folder / "enchant.ordering");
        for (const auto& [folder, ordering] : test.orderings) write(folder + "/enchant.ordering", ordering);
        const std::optional<OrderingLine> line = read_enchant_setup(folders(), "ru_RU").ordering;
        // This has to be an ASSERT: the lines below dereference both optionals, which is only
        // allowed when the two agree on having a value and line has one.
        ASSERT_EQ(line.has_value(), test.line.has_value());
        if (!line) continue;
        EXPECT_EQ(line->tag, test.line->tag);
        EXPECT_EQ(line->providers, test.line->providers);
        EXPECT_EQ(line->file, test.line->file);
    }
}

// Why the namespace runs cannot go on here; empty when they can.
const std::string& unshare_refused() {
    // The probe runs once per process and its answer is kept for every later SetUp. It runs
    // /bin/true in a new mount namespace, so a non-zero exit speaks of unshare and not of qlm, and
    // the program's own error goes into the skip line.
    static const std::string why = [] {
        ScratchDir probe;
        testing::RunOptions options;
        options.cwd = probe.path();
        RunResult run = testing::run_program("/usr/bin/unshare", {"-m", "/bin/true"}, options);
        return run.exit_code == 0 ? std::string() : "unshare -m is refused here: " + run.err;
    }();
    return why;
}

// The built qlm in a mount namespace whose Enchant folders and enchant-lsmod-2 are the test's.
class QlmEnchantStatus : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, and gtest then leaves out the test's body, so no run is
        // tried where it could not work.
        if (!unshare_refused().empty()) GTEST_SKIP() << unshare_refused();
        // Both folders must be there even when a test puts nothing in them, as they are the
        // sources of the binds and mount fails on a missing source. The user's folder needs no
        // such care: it is only named in the environment.
        fs::create_directories(work_ / "system");
        fs::create_directories(work_ / "etc");
    }

    // Why a path to bind over is not there, as the skip line of the package that brings it.
    static std::string lacks(const char* path) {
        // Empty means present, the same convention as unshare_refused. Tests hand the answer to
        // QLM_SKIP_OR_FAIL before they rely on a bind over that path.
        if (fs::exists(path)) return {};
        return "needs the Debian package enchant-2 (for the status tests that bind over " + std::string(path) +
               "): " + path + " is missing";
    }

    // enchant-lsmod-2 becomes a script with this body.
    void answer_with(const std::string& body) {
        // From here on status binds this file in place of /dev/null. The body can use $2 for the
        // tag, because qlm runs the program as enchant-lsmod-2 -lang TAG. A second call overwrites
        // the script, which lets one test go through several answers.
        lsmod_ = work_ / "enchant-lsmod-2";
        testing::write_file(lsmod_, "#!/bin/sh\n" + body + "\n");
        // The script is executed directly, so it needs the execute bit, and a bind mount shows the
        // mode of its source.
        fs::permissions(lsmod_, fs::perms::owner_all);
    }

    // Runs qlm enchant --status inside the namespace with the given variables and further
    // arguments. It first collects source and target pairs, then lets a small shell loop mount
    // them and turn into qlm, so that the result is qlm's own.
    RunResult status(const std::map<std::string, std::string>& env, const std::vector<std::string>& args = {}) {
        std::vector<std::string> binds;
        auto bind = [&](const fs::path& source, const char* target) {
            // A bind needs an existing target to mount on. Leaving the pair out keeps the run
            // possible on a machine without Enchant, but then the scratch source is not seen
            // either; hence the lacks checks in tests that depend on it.
            if (!fs::exists(target)) return;
            binds.push_back(source.string());
            binds.push_back(target);
        };
        bind(work_ / "system", kSystemFolder);
        bind(work_ / "etc", kEtcFolder);
        bind(lsmod_, kLsmod);
        // The word sh becomes $0, so the pairs start at $1. Each turn binds $1 over $2 and shifts
        // both away, until $1 is the -- that ends the pairs; with no pairs that is so at once. The
        // last shift drops the --, and exec replaces the shell with qlm, whose exit status and
        // output then reach the test unchanged.
        std::vector<std::string> wrapped = {
            "-m", "/bin/sh", "-c",
            "while [ \"$1\" != -- ]; do mount --bind \"$1\" \"$2\" || exit 125; shift 2; done; shift; exec \"$@\"",
            "sh"};
        wrapped.insert(wrapped.end(), binds.begin(), binds.end());
        wrapped.insert(wrapped.end(), {"--", testing::program_path("qlm"), "enchant", "--status"});
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        testing::RunOptions options;
        options.cwd = work_.path();
        options.env = env;
        // The shell needs a PATH to find mount. It is set after the caller's variables are copied,
        // so it holds even if a test passes one of its own.
        options.env["PATH"] = "/usr/bin:/bin";
        options.input = "ru_RU\n";  // for enchant-lsmod-2 never to see
        RunResult run = testing::run_program("/usr/bin/unshare", wrapped, options);
        // 125 is the shell loop's own code for a failed mount, apart from the 0, 1 and 2 the tests
        // expect of qlm. These checks are EXPECT because gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_NE(run.exit_code, 125) << "mount --bind failed: " << run.err;
        EXPECT_FALSE(run.timed_out);
        // Holds for every run made through here: what is found goes to standard output, even when
        // it is bad news. It also keeps the message a script writes to its standard error from
        // leaking through qlm.
        EXPECT_EQ(run.err, "");
        return run;
    }
    std::map<std::string, std::string> user_folder() const { return {{"ENCHANT_CONFIG_DIR", path("user")}}; }
    void write(const std::string& name, const std::string& bytes) { testing::write_file(work_ / name, bytes); }
    std::string path(const std::string& name) const { return (work_ / name).string(); }

    // Matches whole lines only, so an expected line that is just the beginning of a longer one
    // does not pass. The first line of the output has no newline before it and is covered by
    // starts_with.
    static bool has_line(const RunResult& run, const std::string& line) {
        return run.out.starts_with(line + "\n") || run.out.find("\n" + line + "\n") != std::string::npos;
    }

    ScratchDir work_;
    fs::path lsmod_ = "/dev/null";
};

// The one test that compares the whole report, which fixes the order of its lines and their
// wording; the others look for single lines. The en:aspell line must leave no trace in a report on
// ru_RU, the tag taken when none is given.
TEST_F(QlmEnchantStatus, SaysWhatItFoundInAFewLines) {
    write("user/quillmark/ru_RU.QLM", good_dictionary());
    write("user/enchant.ordering", "en:aspell\nru_RU:quillmark,hunspell\n");
    RunResult run = status(user_folder());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out,
              "Folders for ru_RU, in the order Enchant reads them (the last dictionary wins):\n"
              "  /usr/share/enchant-2: no dictionary\n"
              "  /etc/enchant: no dictionary\n"
              "  " + path("user") + ": ru_RU.QLM\n"
              "Dictionary: " + path("user/quillmark/ru_RU.QLM") + " loads\n"
              "Ordering: ru_RU:quillmark,hunspell (" + path("user/enchant.ordering") + ")\n"
              "Answering ru_RU: quillmark, by the ordering alone: /usr/bin/enchant-lsmod-2 is not installed"
              " (Debian: enchant-2)\n");
}

TEST_F(QlmEnchantStatus, AnswersOnlyWithADictionaryThatLoadsAndTheOrderingFirst) {
    struct Case {
        const char* what;
        std::optional<std::string> dictionary;  // the user's ru_RU.QLM
        // Written even when empty, so the case without a line has an ordering file with nothing in
        // it.
        std::string ordering;    // the user's
        int exit_code;
        std::vector<std::string> lines;
    };
    const std::string file = path("user/quillmark/ru_RU.QLM");
    // With /dev/null in its place enchant-lsmod-2 counts as not installed, and the ordering and
    // the dictionary decide alone.
    const std::string not_answering =
        "Answering ru_RU: not quillmark, by the ordering alone: /usr/bin/enchant-lsmod-2 is not installed"
        " (Debian: enchant-2)";
    // Exit 0 takes both a dictionary that loads and quillmark as the first provider. With
    // ru_RU:hunspell,quillmark the dictionary loads, yet the status is 1, since hunspell comes
    // first. In the star's case ru:hunspell does not count for ru_RU, so *:quillmark gives 0.
    const std::vector<Case> cases = {
        {"no dictionary", std::nullopt, "ru_RU:quillmark\n", 1, {"Dictionary: none in these folders", not_answering}},
        {"one that ends early", cut_dictionary(), "ru_RU:quillmark\n", 1,
         {"Dictionary: " + file + ": the dictionary image ends early", not_answering}},
        {"hunspell first", good_dictionary(), "ru_RU:hunspell,quillmark\n", 1,
         {"Dictionary: " + file + " loads", not_answering}},
        {"no line at all", good_dictionary(), "", 1,
         {"Ordering: no line for ru_RU or *; Enchant asks its providers in the order it loads them", not_answering}},
        {"the star's line", good_dictionary(), "*:quillmark\nru:hunspell\n", 0,
         {"Ordering: *:quillmark (" + path("user/enchant.ordering") + "; no line for ru_RU)"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Clears the dictionary and the ordering of the case before, so that each case sees only
        // its own.
        fs::remove_all(work_ / "user");
        if (test.dictionary) write("user/quillmark/ru_RU.QLM", *test.dictionary);
        write("user/enchant.ordering", test.ordering);
        RunResult run = status(user_folder());
        EXPECT_EQ(run.exit_code, test.exit_code) << run.out;
        for (const std::string& line : test.lines) EXPECT_TRUE(has_line(run, line)) << line << "\nin:\n" << run.out;
    }
}

TEST_F(QlmEnchantStatus, AnOrderingThatIsAFifoIsNeverWaitedOn) {
    write("user/quillmark/ru_RU.QLM", good_dictionary());
    // Opening a FIFO for reading blocks until somebody opens it for writing, and here nobody does.
    // The report must treat it as an ordering without lines. The dictionary is written first
    // because that creates the user folder, which mkfifo would not.
    ASSERT_EQ(::mkfifo((work_ / "user/enchant.ordering").c_str(), 0600), 0);
    RunResult run = status(user_folder());
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_TRUE(has_line(run, "Ordering: no line for ru_RU or *; Enchant asks its providers in the order it loads them"))
        << run.out;
}

TEST_F(QlmEnchantStatus, TheUsersFolderIsFoundAsEnchantFindsIt) {
    write("xdg/enchant/quillmark/ru.QLM", good_dictionary());
    write("xdg/enchant/enchant.ordering", "ru:quillmark\n");
    // The two dictionaries differ so that the status tells which folder was used: the one under
    // XDG_CONFIG_HOME loads, the one under HOME is cut.
    write("home/.config/enchant/quillmark/ru.QLM", cut_dictionary());
    RunResult run = status({{"XDG_CONFIG_HOME", path("xdg")}, {"HOME", path("home")}}, {"ru"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(has_line(run, "  " + path("xdg/enchant") + ": ru.QLM")) << run.out;

    // A relative XDG_CONFIG_HOME is none to glib, and so to Enchant.
    run = status({{"XDG_CONFIG_HOME", "xdg"}, {"HOME", path("home")}}, {"ru"});
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_TRUE(has_line(run, "Dictionary: " + path("home/.config/enchant/quillmark/ru.QLM") +
                                  ": the dictionary image ends early"))
        << run.out;

    // Without any of the variables there is no user's folder, and the report says so on a line of
    // its own in place of the path.
    run = status({}, {"ru"});
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_TRUE(has_line(run, "  (no user's folder: neither ENCHANT_CONFIG_DIR nor HOME is set)")) << run.out;
}

TEST_F(QlmEnchantStatus, TheUsersDictionaryAndLineWinOverTheSystems) {
    // The system's files below are only seen if the bind happens, and that needs the real folder
    // as its target. /etc/enchant gets no files in this test, so it is not asked for.
    QLM_SKIP_OR_FAIL(lacks(kSystemFolder));
    // The system's dictionary is cut and its line names hunspell, while the user's are both good:
    // exit 0 is only possible if the user's win on both counts.
    write("system/quillmark/ru_RU.QLM", cut_dictionary());
    write("system/enchant.ordering", "ru_RU:hunspell\n*:hunspell\n");
    write("user/quillmark/ru_RU.qlm", good_dictionary());
    write("user/enchant.ordering", "ru_RU:quillmark\n");
    RunResult run = status(user_folder());
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(has_line(run, "  /usr/share/enchant-2: ru_RU.QLM")) << run.out;
    EXPECT_TRUE(has_line(run, "  " + path("user") + ": ru_RU.qlm")) << run.out;
    EXPECT_TRUE(has_line(run, "Dictionary: " + path("user/quillmark/ru_RU.qlm") + " loads")) << run.out;

    // Without the user's, the system's file and line are the ones taken.
    fs::remove_all(work_ / "user");
    run = status(user_folder());
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_TRUE(has_line(run, "Dictionary: /usr/share/enchant-2/quillmark/ru_RU.QLM: the dictionary image ends early"))
        << run.out;
    // The system's file has a star line after the tag's, and the tag's is still the one reported.
    EXPECT_TRUE(has_line(run, "Ordering: ru_RU:hunspell (/usr/share/enchant-2/enchant.ordering)")) << run.out;
}

// enchant-lsmod-2's answer, where it is installed, decides over the ordering.
TEST_F(QlmEnchantStatus, EnchantLsmodsAnswerDecides) {
    // The script can only be bound over a file that exists, so the real program has to be
    // installed although it never runs here.
    QLM_SKIP_OR_FAIL(lacks(kLsmod));
    write("user/quillmark/ru_RU.QLM", good_dictionary());
    write("user/enchant.ordering", "ru_RU:quillmark\n");
    struct Case {
        const char* script;
        int exit_code;
        std::vector<std::string> lines;
    };
    // The dictionary loads and the ordering names quillmark, so by the ordering alone every case
    // would end with 0; each 1 comes from the script's answer. $2 is the tag, so the first script
    // prints "ru_RU (quillmark)". The second names the right provider with the dictionary of ru,
    // which is not enough for ru_RU. The last two keep an unreadable answer apart from a program
    // ended by a signal.
    const Case cases[] = {
        {"echo \"$2 (quillmark)\"", 0, {"Answering ru_RU: quillmark, as enchant-lsmod-2 -lang ru_RU says"}},
        {"echo 'ru (quillmark)'", 1,
         {"Answering ru_RU: quillmark, with its dictionary for ru, as enchant-lsmod-2 -lang ru_RU says"}},
        {"echo \"$2 (hunspell)\"", 1,
         {"Answering ru_RU: hunspell, as enchant-lsmod-2 -lang ru_RU says",
          "Enchant has no quillmark provider: is the package quillmark-enchant installed?"}},
        {"echo \"No dictionary available for '$2'\" >&2; exit 1", 1,
         {"Answering ru_RU: no provider, as enchant-lsmod-2 -lang ru_RU says"}},
        {"echo hello", 1, {"Answering ru_RU: unknown: enchant-lsmod-2 -lang ru_RU gave no answer qlm can read"}},
        {"kill -9 $$", 1, {"Answering ru_RU: unknown: enchant-lsmod-2 -lang ru_RU was ended by signal 9"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.script);
        answer_with(test.script);
        RunResult run = status(user_folder());
        EXPECT_EQ(run.exit_code, test.exit_code) << run.out;
        for (const std::string& line : test.lines) EXPECT_TRUE(has_line(run, line)) << line << "\nin:\n" << run.out;
    }
}

// It is asked with nothing on its standard input, though qlm's own holds a line.
TEST_F(QlmEnchantStatus, EnchantLsmodReadsNothing) {
    // An absolute path in the scratch folder, which the test can read afterwards: the namespace
    // keeps mounts to itself, not files.
    const std::string input = path("input");
    QLM_SKIP_OR_FAIL(lacks(kLsmod));
    answer_with("cat > '" + input + "'; echo \"$2 (quillmark)\"");
    write("user/quillmark/ru_RU.QLM", good_dictionary());
    write("user/enchant.ordering", "ru_RU:quillmark\n");
    RunResult run = status(user_folder());
    EXPECT_EQ(run.exit_code, 0) << run.out;
    // The file's existence proves that the script ran. Its being empty proves that the script did
    // not get the line ru_RU, which status gives to qlm's standard input.
    EXPECT_TRUE(fs::exists(input));
    EXPECT_EQ(testing::read_file(input), "");
}

// A wait that never ends is cut short (this test takes the command's ten seconds).
TEST_F(QlmEnchantStatus, AnEnchantLsmodThatHangsIsKilled) {
    QLM_SKIP_OR_FAIL(lacks(kLsmod));
    // The sleep is a process of its own that inherits the script's output, so ending the shell
    // alone would leave that output open. The command has to come back in spite of it.
    answer_with("sleep 300 & wait");
    write("user/quillmark/ru_RU.QLM", good_dictionary());
    RunResult run = status(user_folder());
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_TRUE(has_line(run, "Answering ru_RU: unknown: enchant-lsmod-2 -lang ru_RU did not end within 10 s"))
        << run.out;
}

// These runs need neither the fixture nor a namespace, as the expected output names no folder of
// the machine. Exit 2 keeps a wrong command line apart from 1, the answer that quillmark would not
// be asked.
TEST(QlmEnchantStatusUsage, ErrorsAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // With --status the one argument is a tag, so a dictionary's file name is refused as no tag.
    const Case cases[] = {
        {{"--status", "ru", "de"}, "qlm: enchant: too many arguments; see qlm enchant --help\n"},
        {{"--status", "BOOKS.QLM"},
         "qlm: enchant: \"BOOKS.QLM\" is no language tag (such as ru or ru_RU); see qlm enchant --help\n"},
        {{"--status=ru"}, "qlm: enchant: option \"--status\" takes no value; see qlm enchant --help\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.error);
        // The lambda is called on the spot to put enchant before the arguments of the case.
        RunResult run = testing::run_program(testing::program_path("qlm"), [&] {
            std::vector<std::string> all = {"enchant"};
            all.insert(all.end(), test.args.begin(), test.args.end());
            return all;
        }(), {});
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, test.error);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace qlm
