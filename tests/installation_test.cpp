// The programs as a user gets them: installed by cmake --install into a scratch prefix, and
// unpacked from the Debian package that cpack makes. Either way they run from another folder
// with nothing but their own bin on PATH, and find EMPTY.QLM in their share folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/entries.h"
#include "tests/expected_output.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::ScratchDir;

const std::string kTools = "/usr/local/bin:/usr/bin:/bin";

// A tool of the machine's own, or empty when it has none.
std::string machine_tool(const std::string& name) {
    std::istringstream folders(kTools);
    for (std::string folder; std::getline(folders, folder, ':');)
        if (fs::exists(folder + "/" + name)) return folder + "/" + name;
    return {};
}

RunResult run_tool(const std::string& program, const std::vector<std::string>& args,
                   const fs::path& cwd, int timeout_ms = 120'000) {
    testing::RunOptions options;
    options.cwd = cwd;
    options.env = {{"PATH", kTools}};
    options.timeout_ms = timeout_ms;
    RunResult result = testing::run_program(program, args, options);
    EXPECT_FALSE(result.timed_out) << program;
    return result;
}

std::vector<std::string> manual_page_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(QLM_SOURCE_DIR) / "doc"))
        if (entry.path().extension() == ".1") names.push_back(entry.path().filename().string());
    return names;
}

#ifdef QLM_ENCHANT_PROVIDER
constexpr bool kProviderBuilt = true;
#else
constexpr bool kProviderBuilt = false;
#define QLM_ENCHANT_MODULE_DIR ""
#endif

// What the Enchant provider's package holds, relative to the prefix.
std::vector<std::string> expected_provider_files() {
    return {std::string(QLM_ENCHANT_MODULE_DIR) + "/enchant_quillmark.so", "share/doc/quillmark-enchant/copyright",
            "share/doc/quillmark-enchant/changelog.gz"};
}

// What a prefix must hold, relative to it.
std::vector<std::string> expected_files() {
    std::vector<std::string> files = {"bin/verban",
                                      "bin/meldor",
                                      "bin/qlm",
                                      "share/quillmark/EMPTY.QLM",
                                      "share/doc/quillmark/README.md",
                                      "share/doc/quillmark/QLM.DOC",
                                      "share/doc/quillmark/copyright",
                                      "share/doc/quillmark/changelog.gz"};
    for (const std::string& page : manual_page_names()) files.push_back("share/man/man1/" + page + ".gz");
    return files;
}

// Runs the programs of prefix/bin in a folder of their own with only that bin on PATH: a
// dictionary built from a text without naming one (so EMPTY.QLM comes from the share
// folder), then joined with the empty dictionary by meldor.
void run_installed_programs(const fs::path& prefix) {
    ScratchDir work;
    testing::write_file(work / "TALE.TXT", testing::kTale);
    testing::RunOptions options;
    options.cwd = work.path();
    options.env = {{"PATH", (prefix / "bin").string()}};
    options.input = "tale\n";
    RunResult built = testing::run_program((prefix / "bin/verban").string(), {"TALE.TXT", "-S"}, options);
    EXPECT_EQ(built.exit_code, 0) << built.out;
    const std::string tale = testing::dictionary_file_of(
        {testing::cp("Кот и пёс спят."), testing::cp("В лесу я был, а он нет.")});
    EXPECT_EQ(testing::read_file(work / "TALE.QLM"), tale);

    options.input.clear();
    RunResult joined = testing::run_program((prefix / "bin/meldor").string(), {"tale+empty=both"}, options);
    EXPECT_EQ(joined.exit_code, 0) << joined.out;
    EXPECT_EQ(testing::read_file(work / "BOTH.QLM"), tale);

    RunResult version = testing::run_program((prefix / "bin/verban").string(), {"--version"}, options);
    EXPECT_EQ(version.out + "\n", testing::kBuilderBanner);

    RunResult stats = testing::run_program((prefix / "bin/qlm").string(), {"stats", "BOTH.QLM"}, options);
    EXPECT_EQ(stats.exit_code, 0) << stats.err;
    EXPECT_NE(stats.out.find("total 13\n"), std::string::npos) << stats.out;
}

// The provider's package: its files under /usr, and the libraries it needs as Depends.
void check_provider_package(const std::string& dpkg_deb, const fs::path& package, const fs::path& scratch) {
    EXPECT_TRUE(package.filename().string().starts_with("quillmark-enchant_1.0_")) << package;
    RunResult contents = run_tool(dpkg_deb, {"--contents", package.string()}, scratch);
    ASSERT_EQ(contents.exit_code, 0) << contents.err;
    for (const std::string& file : expected_provider_files())
        EXPECT_NE(contents.out.find(" ./usr/" + file + "\n"), std::string::npos) << file << "\n" << contents.out;
    RunResult depends = run_tool(dpkg_deb, {"--field", package.string(), "Depends"}, scratch);
    for (const char* library : {"libc6", "libenchant-2-2", "libglib2.0-0", "libstdc++6"})
        EXPECT_NE(depends.out.find(library), std::string::npos) << library << ": " << depends.out;
}

TEST(Installation, IntoAPrefixAndRunFromAnotherFolder) {
    ScratchDir prefix;
    RunResult install = run_tool(QLM_CMAKE_COMMAND, {"--install", QLM_BUILD_DIR, "--prefix", prefix.path().string()},
                                 prefix.path());
    ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
    for (const std::string& file : expected_files()) EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    if (kProviderBuilt) {
        for (const std::string& file : expected_provider_files())
            EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    }
    // EMPTY.QLM is found in the share folder alone: the bin folder on PATH holds none.
    EXPECT_FALSE(fs::exists(prefix / "bin/EMPTY.QLM"));
    EXPECT_EQ(testing::read_file(prefix / "share/quillmark/EMPTY.QLM"), testing::dictionary_file_of({}));
    run_installed_programs(prefix.path());
}

TEST(Installation, DebianPackageListsAndUnpacks) {
    const std::string dpkg_deb = machine_tool("dpkg-deb");
    if (std::string(QLM_CPACK_COMMAND).empty() || !fs::exists(QLM_CPACK_COMMAND) || dpkg_deb.empty())
        GTEST_SKIP() << "cpack or dpkg-deb is missing";

    ScratchDir scratch;
    RunResult pack = run_tool(QLM_CPACK_COMMAND,
                              {"-G", "DEB", "--config", std::string(QLM_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                               scratch.path().string()},
                              QLM_BUILD_DIR);
    ASSERT_EQ(pack.exit_code, 0) << pack.out << pack.err;
    std::vector<fs::path> packages;
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        if (entry.path().extension() == ".deb") packages.push_back(entry.path());
    std::sort(packages.begin(), packages.end());
    // quillmark-enchant sorts before quillmark_: '-' is below '_'.
    ASSERT_EQ(packages.size(), kProviderBuilt ? 2u : 1u);
    const std::string package = packages.back().string();
    EXPECT_TRUE(packages.back().filename().string().starts_with("quillmark_1.0_")) << package;
    if (kProviderBuilt) check_provider_package(dpkg_deb, packages.front(), scratch.path());

    RunResult contents = run_tool(dpkg_deb, {"--contents", package}, scratch.path());
    ASSERT_EQ(contents.exit_code, 0) << contents.err;
    for (const std::string& file : expected_files())
        EXPECT_NE(contents.out.find(" ./usr/" + file + "\n"), std::string::npos) << file << "\n" << contents.out;
    RunResult depends = run_tool(dpkg_deb, {"--field", package, "Depends"}, scratch.path());
    EXPECT_NE(depends.out.find("libc6"), std::string::npos) << depends.out;

    const fs::path root = scratch / "root";
    RunResult unpack = run_tool(dpkg_deb, {"-x", package, root.string()}, scratch.path());
    ASSERT_EQ(unpack.exit_code, 0) << unpack.err;
    run_installed_programs(root / "usr");
}

}  // namespace
}  // namespace qlm
