// Both programs in the Russian locales of Linux: their own texts shown in the locale's codeset
// (KOI8-R, CP1251, ISO-8859-5, UTF-8) and its keys read back, on a pipe and on a
// pseudo-terminal; names shown as the bytes they are. The locales are made with localedef
// into a scratch folder named by LOCPATH; where localedef or the ru_RU source is missing the
// tests are skipped. Every byte expected is the C locale's CP866 stream as iconv recodes it.
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/expected_output.h"
#include "tests/optional_packages.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::cp;

struct Codeset {
    const char* charmap;  // localedef's and iconv's name for it
    const char* locale;   // the locale's folder under LOCPATH
};

void PrintTo(const Codeset& codeset, std::ostream* out) { *out << codeset.locale; }

const Codeset kCodesets[] = {
    {"KOI8-R", "ru_RU.KOI8-R"},
    {"CP1251", "ru_RU.CP1251"},
    {"ISO-8859-5", "ru_RU.ISO-8859-5"},
    {"UTF-8", "ru_RU.UTF-8"},
};

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = std::string(path != nullptr ? path : "") + ":/usr/bin:/usr/sbin:/bin";
    for (std::size_t from = 0; from <= folders.size();) {
        std::size_t to = folders.find(':', from);
        if (to == std::string::npos) to = folders.size();
        fs::path candidate = fs::path(folders.substr(from, to - from)) / name;
        if (to > from && access(candidate.c_str(), X_OK) == 0) return candidate.string();
        from = to + 1;
    }
    return {};
}

// CP866 bytes in another codeset, as glibc converts them.
std::string recoded(const std::string& cp866, const char* charmap) {
    iconv_t handle = iconv_open(charmap, "IBM866");
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no iconv from IBM866 to " << charmap;
        return {};
    }
    std::string in = cp866;
    std::string out(in.size() * 3 + 1, '\0');
    char* in_pointer = in.data();
    char* out_pointer = out.data();
    std::size_t in_left = in.size(), out_left = out.size();
    if (iconv(handle, &in_pointer, &in_left, &out_pointer, &out_left) == static_cast<std::size_t>(-1))
        ADD_FAILURE() << "iconv to " << charmap << " failed";
    iconv_close(handle);
    out.resize(out.size() - out_left);
    return out;
}

// ---------------------------------------------------------------------------------------
// A built program on a pseudo-terminal of its own: its controlling terminal, standard input
// and output. Output processing is off, so that its bytes arrive as it wrote them. Every wait
// is bounded; a program still running when the object goes is killed.

class TerminalRun {
public:
    TerminalRun(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                const std::map<std::string, std::string>& env) {
        termios modes{};
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        tcgetattr(slave, &modes);
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(slave, TCSANOW, &modes);
        std::vector<std::string> strings{program};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<std::string> env_strings;
        for (const auto& [key, value] : env) env_strings.push_back(key + "=" + value);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDOUT_FILENO);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            std::vector<char*> argv, envp;
            for (auto& s : strings) argv.push_back(s.data());
            for (auto& s : env_strings) envp.push_back(s.data());
            argv.push_back(nullptr);
            envp.push_back(nullptr);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(slave);
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;
    ~TerminalRun() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    const std::string& output() const { return output_; }

    bool wait_for(std::string_view text, std::chrono::milliseconds timeout = 10s) {
        auto deadline = Clock::now() + timeout;
        while (output_.find(text) == std::string::npos) {
            if (Clock::now() > deadline || !pump(deadline)) return false;
        }
        return true;
    }

    void type(std::string_view keys) {
        [[maybe_unused]] ssize_t written = write(master_, keys.data(), keys.size());
    }

    // Reads the output to its end and reaps the program: its exit code, or -1.
    int finish(std::chrono::milliseconds timeout = 10s) {
        auto deadline = Clock::now() + timeout;
        while (pump(deadline)) {
        }
        // Its terminal closes a moment before it can be reaped.
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline) usleep(1000);
        if (done != pid_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            ADD_FAILURE() << "the program did not end in time";
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Takes what the program wrote; false once its terminal is closed or the time is up.
    bool pump(Clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || master_ < 0) return false;
        pollfd in{master_, POLLIN, 0};
        if (poll(&in, 1, static_cast<int>(left)) <= 0) return true;
        char buffer[4096];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        return n < 0 && errno == EAGAIN;  // EIO: every holder of the terminal has closed it
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string output_;
};

// ---------------------------------------------------------------------------------------

class InLocale : public ::testing::TestWithParam<Codeset> {
protected:
    void SetUp() override {
        const Codeset& codeset = GetParam();
        std::string localedef = find_on_path("localedef");
        if (localedef.empty()) GTEST_SKIP() << "no localedef here";
        QLM_SKIP_WITHOUT_PACKAGE("locales");
        testing::RunOptions options;
        options.env["PATH"] = "/usr/bin:/bin";  // it reads the compressed charmaps through gzip
        // A path with a slash: a bare name would go into the system's locale archive.
        const std::string folder = (locales / codeset.locale).string();
        auto made = testing::run_program(localedef, {"-i", "ru_RU", "-f", codeset.charmap, folder}, options);
        if (!fs::exists(locales / codeset.locale / "LC_CTYPE"))
            GTEST_SKIP() << "localedef made no " << codeset.locale << " (is the ru_RU source there?): " << made.err;
        testing::write_file(work / "EMPTY.QLM", read_file(fs::path(testing::bin_dir()) / "EMPTY.QLM"));
        testing::write_file(work / "FOX.TXT", "The quick brown fox jumps over the lazy dog, and so on.\r\n"
                                              "And then some more of it, still not Russian.\r\n");
    }

    static std::string read_file(const fs::path& path) { return testing::read_file(path); }

    std::map<std::string, std::string> environment(const std::string& locale) const {
        return {{"LC_ALL", locale}, {"LOCPATH", locales.path().string()}, {"PATH", "/nonexistent"}, {"TERM", "xterm"}};
    }

    // On pipes: what it writes to standard output, in the locale and in C.
    struct Outputs {
        std::string in_locale;
        std::string in_c;
    };
    Outputs on_pipes(const char* program, const std::vector<std::string>& args, const std::string& input,
                     const std::string& input_in_c) {
        Outputs outputs;
        testing::RunOptions options;
        options.cwd = work.path();
        options.env = environment(GetParam().locale);
        options.input = input;
        auto result = testing::run_program(testing::program_path(program), args, options);
        EXPECT_FALSE(result.timed_out);
        outputs.in_locale = result.out;
        options.env = environment("C");
        options.input = input_in_c;
        outputs.in_c = testing::run_program(testing::program_path(program), args, options).out;
        return outputs;
    }

    // On a terminal: what it shows, in the locale and in C, once keys typed when the text
    // awaited has appeared.
    Outputs on_terminals(const char* program, const std::vector<std::string>& args, std::string_view awaited,
                         const std::string& keys, const std::string& keys_in_c) {
        Outputs outputs;
        for (bool in_c : {false, true}) {
            TerminalRun run(testing::program_path(program), args, work.path(),
                            environment(in_c ? "C" : GetParam().locale));
            if (!awaited.empty()) {
                EXPECT_TRUE(run.wait_for(awaited)) << run.output();
                run.type(in_c ? keys_in_c : keys);
            }
            run.finish();
            (in_c ? outputs.in_c : outputs.in_locale) = run.output();
        }
        return outputs;
    }

    std::string in_codeset(const std::string& cp866) const { return recoded(cp866, GetParam().charmap); }

    testing::ScratchDir locales;
    testing::ScratchDir work;
};

TEST_P(InLocale, BannersAndUsageTextsShowInTheCodesetOnAPipe) {
    for (const char* program : {"verban", "meldor"}) {
        SCOPED_TRACE(program);
        Outputs outputs = on_pipes(program, {}, "", "");
        const std::string& banner = std::string(program) == "verban" ? testing::kBuilderBanner : testing::kMixerBanner;
        ASSERT_EQ(outputs.in_c.rfind(banner, 0), 0u) << "the C locale's stream is CP866";
        EXPECT_EQ(outputs.in_locale, in_codeset(outputs.in_c));
    }
}

TEST_P(InLocale, BannersAndUsageTextsShowInTheCodesetOnATerminal) {
    for (const char* program : {"verban", "meldor"}) {
        SCOPED_TRACE(program);
        Outputs outputs = on_terminals(program, {}, "", "", "");
        // The cursor hidden while it works and shown at the end, around the texts.
        ASSERT_NE(outputs.in_c.find("\x1b[?25l"), std::string::npos);
        ASSERT_NE(outputs.in_c.find("  QLM "), std::string::npos);
        EXPECT_EQ(outputs.in_locale, in_codeset(outputs.in_c));
    }
}

// A name is the file system's bytes, shown as they are; only the message around it is text.
TEST_P(InLocale, AMessageIsRecodedAndTheNameInItIsNot) {
    const std::string name = "\xd0\xba\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0\xe4";  // "книга" in UTF-8, then a KOI8-R д
    Outputs outputs = on_pipes("verban", {"*.TXT", name}, "", "");
    const std::string shown_name = name + ".QLM";
    EXPECT_EQ(outputs.in_c, testing::kBuilderBanner + testing::fatal("Не найден файл словаря", shown_name));
    EXPECT_EQ(outputs.in_locale, in_codeset(testing::kBuilderBanner + cp(" ! Не найден файл словаря: \"")) +
                                     shown_name + "\"\n");
}

struct Answer {
    const char* keys;  // typed, as UTF-8; recoded into the codeset (and CP866 for C)
    bool yes;
};
const Answer kAnswers[] = {{"Д", true}, {"д", true}, {"Н\x1bn", false}, {"ЖНy", true}};

std::string typed_in(const std::string& utf8, const char* charmap) {
    iconv_t handle = iconv_open(charmap, "UTF-8");
    std::string in = utf8;
    std::string out(in.size() * 2 + 1, '\0');
    char* in_pointer = in.data();
    char* out_pointer = out.data();
    std::size_t in_left = in.size(), out_left = out.size();
    iconv(handle, &in_pointer, &in_left, &out_pointer, &out_left);
    iconv_close(handle);
    out.resize(out.size() - out_left);
    return out;
}

TEST_P(InLocale, ATypedDAnswersAQuestionYesOnAPipe) {
    for (const Answer& answer : kAnswers) {
        SCOPED_TRACE(answer.keys);
        Outputs outputs = on_pipes("verban", {"FOX.TXT", "-S"}, typed_in(answer.keys, GetParam().charmap),
                                   typed_in(answer.keys, "IBM866"));
        // The C locale's run shows what the answer was: the file read, or passed over.
        EXPECT_EQ(outputs.in_c.find(cp("Всего строк:\t2\n")) != std::string::npos, answer.yes) << outputs.in_c;
        EXPECT_EQ(outputs.in_locale, in_codeset(outputs.in_c));
    }
}

// The bytes of Д and д in CP866 are other characters in these codesets (or no character at all
// in UTF-8): no answer there.
TEST_P(InLocale, TheCp866BytesOfDAreNoAnswerInTheCodeset) {
    Outputs outputs = on_pipes("verban", {"FOX.TXT", "-S"}, "\x84\xa4n", "n");
    EXPECT_EQ(outputs.in_locale, in_codeset(outputs.in_c));
    EXPECT_EQ(outputs.in_locale.find(in_codeset(cp("Всего строк"))), std::string::npos);
}

TEST_P(InLocale, ATypedDAnswersAQuestionYesOnATerminal) {
    for (const Answer& answer : kAnswers) {
        SCOPED_TRACE(answer.keys);
        Outputs outputs = on_terminals("verban", {"FOX.TXT", "-S"}, "(Y/N) ?", typed_in(answer.keys, GetParam().charmap),
                                       typed_in(answer.keys, "IBM866"));
        const std::string total = cp("\rВсего строк:\t2\n");
        EXPECT_EQ(outputs.in_c.find(total) != std::string::npos, answer.yes) << outputs.in_c;
        EXPECT_EQ(outputs.in_locale.find(in_codeset(total)) != std::string::npos, answer.yes) << outputs.in_locale;
        EXPECT_NE(outputs.in_locale.find(in_codeset(cp("! Возможно, нерусский текст - продолжить (Y/N) ?"))),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Russian, InLocale, ::testing::ValuesIn(kCodesets),
                         [](const ::testing::TestParamInfo<Codeset>& info) {
                             std::string name = info.param.charmap;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace qlm
