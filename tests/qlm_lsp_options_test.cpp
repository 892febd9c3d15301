// qlm lsp's command line, which is read whether or not the server is built: help, one "qlm: "
// line with exit status 2 for a usage error, and without the JSON library a plain refusal.
// The server itself is tested in qlm_lsp_test.cpp and qlm_lsp_neovim_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/program_runner.h"

namespace qlm {
namespace {

TEST(QlmLsp, ReadsItsCommandLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out_starts;
        const char* err_has;
    };
    for (const Case& c : {Case{{"lsp", "--help"}, 0, "Usage: qlm lsp", ""},
                          Case{{"lsp", "extra"}, 2, "", "qlm: lsp: no operands are taken"},
                          Case{{"lsp", "--dictionary"}, 2, "", "qlm: lsp: option \"--dictionary\" needs a value"},
                          Case{{"lsp", "--fast"}, 2, "", "qlm: lsp: unknown option \"--fast\""}}) {
        const testing::RunResult run = testing::run_program(testing::program_path("qlm"), c.args, {});
        EXPECT_EQ(run.exit_code, c.status) << c.args.back();
        EXPECT_EQ(run.out.rfind(c.out_starts, 0), 0u) << run.out;
        EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.status == 0 ? 0 : 1) << run.err;
    }
}

#ifndef QLM_HAVE_JSON
TEST(QlmLsp, SaysItIsMissing) {
    const testing::RunResult run = testing::run_program(testing::program_path("qlm"), {"lsp"}, {});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err.rfind("qlm: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("nlohmann-json3-dev"), std::string::npos) << run.err;
}
#endif

}  // namespace
}  // namespace qlm
