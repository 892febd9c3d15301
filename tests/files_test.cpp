// Tests of the file services: wildcards, case-insensitive names, the directory search, the
// dictionary lookup along PATH, file sizes and the writer that replaces a file only when the
// new one is complete (also under a file-size limit in a child process).
#include "console/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::cp;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// A scratch folder that is also the current directory, with PATH and umask given back.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        fs::current_path(scratch_.path());
        if (const char* path = std::getenv("PATH")) old_path_ = path;
        old_umask_ = umask(022);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        if (old_path_)
            setenv("PATH", old_path_->c_str(), 1);
        else
            unsetenv("PATH");
        umask(old_umask_);
    }

    std::string at(const std::string& name) const { return (scratch_.path() / name).string(); }
    void file(const std::string& name, const std::string& bytes = "x") { write_file(scratch_ / name, bytes); }
    void folder(const std::string& name) { fs::create_directories(scratch_ / name); }

    // Every name in folder that begins with a dot, in byte order: the lock files that saves
    // leave, and any temporary file left behind.
    std::vector<std::string> hidden_entries(const std::string& name = ".") const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(scratch_ / name)) {
            std::string entry_name = entry.path().filename().string();
            if (entry_name[0] == '.') found.push_back(entry_name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    using Names = std::vector<std::string>;

    ScratchDir scratch_;

private:
    fs::path old_cwd_;
    std::optional<std::string> old_path_;
    mode_t old_umask_ = 022;
};

std::vector<std::string> search_all(std::string_view pattern) {
    std::vector<std::string> names;
    DirectorySearch search;
    for (bool found = search.find_first(pattern); found; found = search.find_next())
        names.push_back(search.found_name());
    if (!names.empty()) {
        EXPECT_EQ(search.found_name(), names.back()) << "the last name stays";
    }
    return names;
}

// ---- wildcards ----

TEST(WildcardMatch, DosRulesOnLongNames) {
    struct Case {
        const char* pattern;
        std::string name;
        bool matches;
    };
    const Case cases[] = {
        {"*.*", "BOOK.TXT", true},
        {"*.*", "BOOK", true},
        {"*.*", "A.B.C", true},
        {"*", "BOOK", true},
        {"*", "BOOK.", true},
        {"*", "BOOK.TXT", false},
        {"*", "A.B", false},
        {"*.TXT", "BOOK.TXT", true},
        {"*.TXT", "A.B.TXT", true},
        {"*.TXT", "BOOK.TXT.BAK", false},
        {"*.TXT", "BOOK.TX", false},
        {"*.TXT", "BOOK.TXTX", false},
        {"*.TXT", "TXT", false},
        {"BOOK?.TXT", "BOOK1.TXT", true},
        {"BOOK?.TXT", "BOOK.TXT", true},     // '?' is nothing where the name's base ends
        {"BOOK?.TXT", "BOOK12.TXT", false},
        {"BOOK?.TXT", "BOOK1.TX", false},
        {"?", "A", true},
        {"?", "AB", false},
        {"?", "A.TXT", false},
        {"??", "A", true},
        {"?OOK", "OOK", false},              // nothing only at the end, never inside
        {"?OOK", "BOOK", true},
        {"B.T?T", "B.TT", false},
        {"B.T?", "B.T", true},
        {"A.B.*", "A.B.C", true},
        {"A.B.*", "A.X.C", false},
        {"*BAK", "TEXTBAK", true},
        {"B*K*.*", "BOOKMARK.TXT", true},
        {"*.txt", "BOOK.TXT", true},
        {"BoOk.TxT", "bOoK.tXt", true},
        {"BOOK.TXT", "BOOK.TXT1", false},
        {"", "BOOK", false},
        {"*.*", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;

    // Only a..z fold: Russian letters keep their case, other bytes are themselves.
    EXPECT_TRUE(wildcard_match(cp("а*.txt"), cp("абв.TXT")));
    EXPECT_FALSE(wildcard_match(cp("а*.txt"), cp("Абв.TXT")));
    EXPECT_TRUE(wildcard_match("?.TXT", "\xFF.txt"));
}

TEST(NameParts, SplitAtTheLastSeparatorOfEitherKind) {
    struct Case {
        const char* name;
        const char* directory;
        const char* last;
    };
    const Case cases[] = {
        {"BOOK.TXT", "", "BOOK.TXT"},
        {"TEXTS\\*.TXT", "TEXTS\\", "*.TXT"},
        {"a/b\\c", "a/b\\", "c"},
        {"a\\b/c", "a\\b/", "c"},
        {"/x", "/", "x"},
        {"DIR/", "DIR/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(directory_part(c.name), c.directory) << c.name;
        EXPECT_EQ(last_component(c.name), c.last) << c.name;
    }
}

// ---- names ----

TEST_F(FilesTest, ResolvesNamesIgnoringTheCaseOfLatinLetters) {
    file("Texts/Book.txt");
    file("Data/a.qlm");
    file("Data/A.QLM");
    // Made lowest first, so that neither creation order nor a hashed order gives it first.
    file("Mixed/DUP.x");
    file("Mixed/Dup.X");
    file("Mixed/dUP.X");
    file(cp("Рус/Файл.txt"));
    std::string backslashed = scratch_.path().string();
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');

    struct Case {
        std::string name, expected;
    };
    const Case cases[] = {
        {"Texts/Book.txt", "Texts/Book.txt"},
        {"TEXTS/BOOK.TXT", "Texts/Book.txt"},
        {"texts\\book.txt", "Texts/Book.txt"},
        {"Texts\\Book.txt", "Texts/Book.txt"},
        {"DATA/a.qlm", "Data/a.qlm"},              // the exact entry wins over A.QLM
        {"data/A.QLM", "Data/A.QLM"},
        {"Data/A.qlm", "Data/A.QLM"},              // neither exact: the lower in byte order
        {"MIXED/dup.x", "Mixed/DUP.x"},
        {"TEXTS/NEW.TXT", "Texts/NEW.TXT"},        // kept as given, so it can be created
        {"NOPE/BOOK.TXT", "NOPE/BOOK.TXT"},
        {"./TEXTS/../DATA/A.QLM", "./Texts/../Data/A.QLM"},
        {"TEXTS//BOOK.TXT", "Texts/Book.txt"},
        {"TEXTS/", "Texts/"},
        {cp("РУС/ФАЙЛ.TXT"), cp("РУС/ФАЙЛ.TXT")},   // Russian letters do not fold
        {cp("Рус/Файл.TXT"), cp("Рус/Файл.txt")},
        {at("TEXTS/BOOK.TXT"), at("Texts/Book.txt")},
        {backslashed + "\\TEXTS\\BOOK.TXT", at("Texts/Book.txt")},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_name(c.name), c.expected) << c.name;
}

TEST_F(FilesTest, OpensOnlyRegularFilesForReading) {
    file("Texts/Book.txt", "contents");
    folder("Folder");
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);

    std::FILE* opened = open_for_reading("TEXTS\\BOOK.TXT");
    ASSERT_NE(opened, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, opened), 8u);
    EXPECT_EQ(std::string(buffer), "contents");
    std::fclose(opened);

    // A FIFO with no writer would block an ordinary open forever.
    for (const char* name : {"FOLDER", "PIPE", "MISSING", ""})
        EXPECT_EQ(open_for_reading(name), nullptr) << name;
}

TEST_F(FilesTest, ExactOpenTakesTheNameAsItIsAndSaysWhyItRefuses) {
    file("Book.txt", "exact");
    file("a\\b.txt", "backslash");
    folder("Folder");
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);

    OpenResult result = OpenResult::CannotOpen;
    for (const auto& [name, contents] : {std::pair{"Book.txt", "exact"}, std::pair{"a\\b.txt", "backslash"}}) {
        std::FILE* opened = open_exact_file(name, &result);
        ASSERT_NE(opened, nullptr) << name;
        EXPECT_EQ(result, OpenResult::Opened);
        EXPECT_EQ(read_file(scratch_ / name), contents);
        std::fclose(opened);
    }
    const std::pair<const char*, OpenResult> refused[] = {
        {"BOOK.TXT", OpenResult::CannotOpen},  // no case folding
        {"a/b.txt", OpenResult::CannotOpen},   // a backslash is no separator
        {"Folder", OpenResult::Folder},
        {"pipe", OpenResult::NotRegularFile},
        {"/dev/null", OpenResult::NotRegularFile},
        {"", OpenResult::CannotOpen},
    };
    for (const auto& [name, expected] : refused) {
        EXPECT_EQ(open_exact_file(name, &result), nullptr) << name;
        EXPECT_EQ(result, expected) << name;
    }
}

// ---- the directory search ----

TEST_F(FilesTest, SearchFindsRegularVisibleFilesUpperCasedInByteOrder) {
    file("b.txt");
    file("A.TXT");
    file("c.Txt");
    file(".hidden.txt");
    file("notes");
    file("z.bak");
    file("\xE0.txt");
    folder("dir.txt");
    ASSERT_EQ(mkfifo(at("pipe.txt").c_str(), 0644), 0);
    fs::create_symlink("b.txt", scratch_ / "link.txt");
    fs::create_symlink("nowhere", scratch_ / "dead.txt");
    fs::create_symlink("dir.txt", scratch_ / "dirlink.txt");

    using Names = std::vector<std::string>;
    struct Case {
        const char* pattern;
        Names expected;
    };
    const Case cases[] = {
        {"*.TXT", {"A.TXT", "B.TXT", "C.TXT", "LINK.TXT", "\xE0.TXT"}},
        {"*.txt", {"A.TXT", "B.TXT", "C.TXT", "LINK.TXT", "\xE0.TXT"}},
        {"*.*", {"A.TXT", "B.TXT", "C.TXT", "LINK.TXT", "NOTES", "Z.BAK", "\xE0.TXT"}},
        {"*", {"NOTES"}},
        {"?.TXT", {"A.TXT", "B.TXT", "C.TXT", "\xE0.TXT"}},
        {"LINK.TXT", {"LINK.TXT"}},
        {"DIR.TXT", {}},
        {"NONE*.X", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(search_all(c.pattern), c.expected) << c.pattern;
}

TEST_F(FilesTest, SearchLooksInThePatternsFolder) {
    file("Sub/Inner/x.txt", "first");
    file("Sub/Inner/Y.TXT");
    file("Sub/Inner/dup.txt");
    file("Sub/Inner/DUP.TXT");
    file("Sub/top.txt");

    const std::vector<std::string> expected{"DUP.TXT", "X.TXT", "Y.TXT"};
    for (const std::string& pattern : {std::string("SUB\\inner/*.txt"), std::string("Sub/Inner/*.TXT"),
                                       at("SUB/INNER/*.TXT"), std::string("./sub/./inner/../Inner/*.TXT")})
        EXPECT_EQ(search_all(pattern), expected) << pattern;
    EXPECT_TRUE(search_all("NOWHERE/*.TXT").empty());

    // The pattern's folder joined to a found name opens that file, also upper-cased.
    std::string path = std::string(directory_part("SUB\\inner/*.txt")) + "X.TXT";
    for (char& c : path)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::FILE* opened = open_for_reading(path);
    ASSERT_NE(opened, nullptr) << path;
    EXPECT_EQ(file_size(opened), 5u);
    std::fclose(opened);
}

TEST_F(FilesTest, SearchStartsAfreshEachTime) {
    file("a.txt");
    file("b.dat");
    DirectorySearch search;
    ASSERT_TRUE(search.find_first("*.TXT"));
    ASSERT_TRUE(search.find_first("*.DAT"));
    EXPECT_EQ(search.found_name(), "B.DAT");
    EXPECT_FALSE(search.find_next());
    EXPECT_FALSE(search.find_first("*.NONE"));
}

// ---- the dictionary lookup ----

TEST_F(FilesTest, FindsTheDictionaryInPlace) {
    file("Book.qlm");
    file("dicts/Main.QLM");
    folder("Folder.QLM");
    unsetenv("PATH");

    struct Case {
        std::string name, expected;
    };
    const Case cases[] = {
        {"Book.qlm", at("Book.qlm")},
        {"BOOK.QLM", at("Book.qlm")},
        {"./BOOK.QLM", at("Book.qlm")},
        {"DICTS\\MAIN.QLM", at("dicts/Main.QLM")},
        {"FOLDER.QLM", at("Folder.QLM")},         // any entry counts, a folder too
        {at("DICTS/MAIN.QLM"), at("dicts/Main.QLM")},
    };
    for (const Case& c : cases) EXPECT_EQ(find_dictionary(c.name), c.expected) << c.name;
}

TEST_F(FilesTest, FindsTheDictionaryAlongPath) {
    file("first/SHARED.QLM");
    file("second/Shared.qlm");
    file("second/ONLY.QLM");
    file("Here.QLM");
    setenv("PATH", (":/nonexistent::" + at("first") + "::second:").c_str(), 1);

    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"SHARED.QLM", at("first/SHARED.QLM")},        // the earlier entry wins
        {"ONLY.QLM", at("second/ONLY.QLM")},           // a relative entry, made absolute
        {"only.qlm", at("second/ONLY.QLM")},
        {"ELSEWHERE\\ONLY.QLM", at("second/ONLY.QLM")},  // only the last component goes along PATH
        {"HERE.QLM", at("Here.QLM")},                   // in place before PATH
    };
    for (const Case& c : cases) EXPECT_EQ(find_dictionary(c.name), c.expected) << c.name;
}

TEST_F(FilesTest, DictionaryNotFound) {
    file("*.QLM");   // exists, but a wildcard name is never looked up
    file("B?.QLM");
    file("ONLY.QLM");
    folder("dicts");
    // Empty entries are skipped: they never stand for the current directory.
    setenv("PATH", "::", 1);

    for (const char* name : {"MISSING.QLM", "*.QLM", "B?.QLM", "dicts/", "DICTS\\", "", "dicts/ONLY.QLM"})
        EXPECT_FALSE(find_dictionary(name).has_value()) << name;

    unsetenv("PATH");
    EXPECT_FALSE(find_dictionary("dicts/ONLY.QLM").has_value());
}

// ---- sizes ----

TEST_F(FilesTest, FileSizeIs64BitAndKeepsThePosition) {
    const std::uint64_t size = 5ull << 30;  // sparse, so it costs no disk
    file("big");
    fs::resize_file(scratch_ / "big", size);
    std::FILE* opened = open_for_reading("BIG");
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(fseeko(opened, 12345, SEEK_SET), 0);
    EXPECT_EQ(file_size(opened), size);
    EXPECT_EQ(ftello(opened), 12345);
    std::fclose(opened);
}

// ---- the safe writer ----

TEST_F(FilesTest, WriterReplacesOnlyOnCommit) {
    file("Out.QLM", "old");
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.create("OUT.QLM"));   // the file under another case is the target
        ASSERT_TRUE(writer.write("new ", 4));
        ASSERT_TRUE(writer.write("data", 4));
        EXPECT_EQ(read_file(scratch_ / "Out.QLM"), "old");
        // Beside the target only its lock file, and the temporary file where the file system
        // gives it a hidden name rather than none: then the one that the lock file records.
        Names hidden = hidden_entries();
        const auto lock = std::find(hidden.begin(), hidden.end(), ".Out.QLM.lock");
        ASSERT_NE(lock, hidden.end());
        hidden.erase(lock);
        const std::string recorded = read_file(scratch_ / ".Out.QLM.lock");
        EXPECT_EQ(hidden, recorded.empty() ? Names{} : Names{recorded.substr(0, recorded.size() - 1)});
        EXPECT_TRUE(recorded.empty() || (recorded.starts_with(".Out.QLM.") && recorded.ends_with("\n"))) << recorded;
        ASSERT_TRUE(writer.commit());
    }
    EXPECT_EQ(read_file(scratch_ / "Out.QLM"), "new data");
    EXPECT_FALSE(fs::exists(scratch_ / "OUT.QLM"));
    // The lock file stays for the next save, recording no temporary file.
    EXPECT_EQ(hidden_entries(), Names{".Out.QLM.lock"});
    EXPECT_EQ(read_file(scratch_ / ".Out.QLM.lock"), "");
}

TEST_F(FilesTest, WriterDroppedOrDiscardedLeavesTheOldFile) {
    file("dicts/OUT.QLM", "old");
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.create("DICTS\\OUT.QLM"));
        writer.write("new", 3);
        writer.discard();
        EXPECT_FALSE(writer.commit()) << "nothing left to commit";
    }
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.create("dicts/OUT.QLM"));
        writer.write("new", 3);
    }
    EXPECT_EQ(read_file(scratch_ / "dicts/OUT.QLM"), "old");
    EXPECT_EQ(hidden_entries("dicts"), Names{".OUT.QLM.lock"});
    EXPECT_EQ(read_file(scratch_ / "dicts/.OUT.QLM.lock"), "");
    EXPECT_TRUE(hidden_entries().empty());
}

TEST_F(FilesTest, WriterCreatesNewFilesByUmaskAndKeepsTheModeOfReplacedOnes) {
    struct Case {
        mode_t mask;
        mode_t existing;  // 0: no file before
        mode_t expected;
    };
    const Case cases[] = {
        {022, 0, 0644},
        {027, 0, 0640},
        {0, 0, 0666},
        {077, 0604, 0604},
        {0, 0600, 0600},
        {022, 0755, 0755},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "F" + std::to_string(n++) + ".QLM";
        if (c.existing) {
            file(name, "old");
            ASSERT_EQ(chmod(at(name).c_str(), c.existing), 0);
        }
        umask(c.mask);
        SafeFileWriter writer;
        ASSERT_TRUE(writer.create(name));
        ASSERT_TRUE(writer.write("new", 3));
        ASSERT_TRUE(writer.commit());
        struct stat st;
        ASSERT_EQ(stat(at(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << name;
        EXPECT_EQ(read_file(scratch_ / name), "new");
    }
}

TEST_F(FilesTest, WriterRefusesWhatCannotBeAFile) {
    folder("Folder.QLM");
    file("plain");
    ASSERT_EQ(mkfifo(at("pipe.qlm").c_str(), 0644), 0);
    for (const char* name : {"FOLDER.QLM", "NOWHERE/OUT.QLM", "OUT/", "", "PIPE.QLM", "plain/OUT.QLM"}) {
        SafeFileWriter writer;
        EXPECT_FALSE(writer.create(name)) << name;
        EXPECT_FALSE(writer.write("x", 1)) << name;
        EXPECT_FALSE(writer.commit()) << name;
    }
    EXPECT_TRUE(fs::is_directory(scratch_ / "Folder.QLM"));
    EXPECT_TRUE(fs::is_fifo(scratch_ / "pipe.qlm"));
    EXPECT_TRUE(hidden_entries().empty());
}

TEST_F(FilesTest, WriterFollowsLinksAndTakesAnyBytes) {
    file("real.qlm", "old");
    fs::create_symlink("real.qlm", scratch_ / "link.qlm");
    folder("sub");
    const std::string odd = "\xFF\xFE\x80 name.QLM";  // not UTF-8

    for (const std::string& name : {std::string("LINK.QLM"), std::string("SUB/NEW.QLM"), odd}) {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.create(name)) << name;
        ASSERT_TRUE(writer.write("new", 3));
        ASSERT_TRUE(writer.commit()) << name;
    }
    EXPECT_TRUE(fs::is_symlink(scratch_ / "link.qlm"));
    EXPECT_EQ(read_file(scratch_ / "real.qlm"), "new");
    EXPECT_EQ(read_file(scratch_ / "sub/NEW.QLM"), "new");
    EXPECT_EQ(read_file(scratch_ / odd), "new");
    // Each lock file lies beside the file replaced, under its name: the link's under the
    // name of the file it points to.
    EXPECT_EQ(hidden_entries(), (Names{".real.qlm.lock", "." + odd + ".lock"}));
    EXPECT_EQ(hidden_entries("sub"), Names{".NEW.QLM.lock"});
}

TEST_F(FilesTest, ExactWriterMakesTheNamedFileAndNoOther) {
    file("OUT.QLM", "other case");
    for (const std::string name : {"out.qlm", "dir\\x.qlm"}) {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.create_exact(name)) << name;
        ASSERT_TRUE(writer.write("new", 3));
        ASSERT_TRUE(writer.commit()) << name;
        EXPECT_EQ(read_file(scratch_ / name), "new") << name;
    }
    EXPECT_EQ(read_file(scratch_ / "OUT.QLM"), "other case");
    EXPECT_FALSE(fs::exists(scratch_ / "dir"));

    folder("Folder");
    const std::pair<const char*, int> refused[] = {
        {"Folder", EISDIR}, {"Folder/", EISDIR}, {"missing/x.qlm", ENOENT}, {"/dev/null", EINVAL}};
    for (const auto& [name, error] : refused) {
        SafeFileWriter writer;
        EXPECT_FALSE(writer.create_exact(name)) << name;
        EXPECT_EQ(writer.error(), error) << name;
    }
    EXPECT_EQ(hidden_entries(), (Names{".dir\\x.qlm.lock", ".out.qlm.lock"}));
}

// Under a file-size limit the write must fail (not kill the process through SIGXFSZ) and
// leave the earlier file exactly as it was.
TEST_F(FilesTest, WriteOverTheFileSizeLimitLeavesTheOldFile) {
    std::string old_bytes;
    for (int i = 0; i < 1000; ++i) old_bytes.push_back(static_cast<char>(i * 7));
    file("OUT.QLM", old_bytes);

    enum ChildResult { Refused = 0, CreateFailed = 10, Committed = 11 };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);  // as a fresh process has it; the writer must change that
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        SafeFileWriter writer;
        if (!writer.create("out.qlm")) _exit(CreateFailed);
        const std::string chunk(65536, 'n');
        for (int i = 0; i < 4; ++i) writer.write(chunk.data(), chunk.size());
        _exit(writer.commit() ? Committed : Refused);
    }

    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the writing child did not end";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), Refused);
    EXPECT_EQ(read_file(scratch_ / "OUT.QLM"), old_bytes);
    EXPECT_EQ(hidden_entries(), Names{".OUT.QLM.lock"});
    EXPECT_EQ(read_file(scratch_ / ".OUT.QLM.lock"), "");
}

}  // namespace
}  // namespace qlm
