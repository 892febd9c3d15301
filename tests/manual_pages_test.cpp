// Every manual page in doc/ renders under groff's man macros with every warning on and not
// one given; and each program has its page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/optional_packages.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> manual_pages() {
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(fs::path(QLM_SOURCE_DIR) / "doc"))
        if (entry.path().extension() == ".1") pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    return pages;
}

TEST(ManualPages, EachProgramHasOne) {
    for (const char* program : {"verban", "meldor", "qlm"})
        EXPECT_TRUE(fs::exists(fs::path(QLM_SOURCE_DIR) / "doc" / (std::string(program) + ".1"))) << program;
}

TEST(ManualPages, RenderWithoutAWarning) {
    const fs::path groff = "/usr/bin/groff";
    QLM_SKIP_WITHOUT_PACKAGE("groff-base");
    for (const fs::path& page : manual_pages()) {
        SCOPED_TRACE(page.filename().string());
        testing::RunOptions options;
        options.cwd = page.parent_path();
        options.env = {{"PATH", "/usr/bin:/bin"}};
        testing::RunResult result =
            testing::run_program(groff.string(), {"-man", "-ww", "-z", page.string()}, options);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
}  // namespace qlm
