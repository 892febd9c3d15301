// The quality benchmark's charts, drawn from a tiny table of figures: they parse as XML and
// carry their titles, axis labels and legend, and each renders to a PNG that is not blank.
// Python draws them; rsvg-convert (Debian librsvg2-bin, which .ci/run installs) renders
// them. A machine without either skips the test that needs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/optional_packages.h"
#include "tests/program_runner.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;

// The program's full path along the test's own PATH, or empty.
std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

const char* kFigures = R"({"rows": [
 {"dictionary": "S1", "series": "share", "x": 1, "entries": 100, "known%": 40.5, "caught%": 99.0,
  "caught% replaced": 99.5, "caught% omitted": 97.0, "caught% inserted": 100.0, "caught% swapped": null},
 {"dictionary": "S10", "series": "share", "x": 10, "entries": 400, "known%": 80.0, "caught%": 93.0,
  "caught% replaced": 95.0, "caught% omitted": 85.0, "caught% inserted": 97.0, "caught% swapped": 96.0},
 {"dictionary": "S100", "series": "share", "x": 100, "entries": 900, "known%": 97.0, "caught%": 86.0,
  "caught% replaced": 89.0, "caught% omitted": 70.0, "caught% inserted": 93.0, "caught% swapped": 92.0},
 {"dictionary": "T90", "series": "thinning", "x": 90, "entries": 820, "known%": 66.0, "caught%": 91.0,
  "caught% replaced": 93.0, "caught% omitted": 80.0, "caught% inserted": 96.0, "caught% swapped": 95.0},
 {"dictionary": "T10", "series": "thinning", "x": 10, "entries": 100, "known%": 4.0, "caught%": 99.9,
  "caught% replaced": 99.9, "caught% omitted": 99.9, "caught% inserted": 100.0, "caught% swapped": 100.0}
]}
)";

class QualityCharts : public ::testing::Test {
protected:
    void SetUp() override {
        python_ = find_program("python3");
        if (python_.empty()) GTEST_SKIP() << "no python3 on PATH";
        testing::write_file(scratch_ / "figures.json", kFigures);
        const RunResult drawn = python({fs::path(QLM_SOURCE_DIR) / "bench" / "quality", "--charts-from",
                                        scratch_ / "figures.json", "--out", scratch_.path()});
        ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
        for (const char* name : {"quality-share.svg", "quality-thinning.svg"}) {
            ASSERT_TRUE(fs::exists(scratch_ / name)) << name;
            charts_.push_back(scratch_ / name);
        }
    }

    RunResult python(const std::vector<fs::path>& args) {
        std::vector<std::string> words;
        for (const fs::path& arg : args) words.push_back(arg.string());
        return run(python_, words);
    }
    RunResult run(const std::string& program, const std::vector<std::string>& args) {
        testing::RunOptions options;
        options.cwd = scratch_.path();
        options.env = {{"PATH", std::getenv("PATH") != nullptr ? std::getenv("PATH") : ""}};
        options.timeout_ms = 60'000;
        RunResult result = testing::run_program(program, args, options);
        EXPECT_FALSE(result.timed_out);
        return result;
    }
    fs::path checker() const { return fs::path(QLM_SOURCE_DIR) / "tests" / "chart_check.py"; }

    testing::ScratchDir scratch_;
    std::string python_;
    std::vector<fs::path> charts_;
};

TEST_F(QualityCharts, ParseAsXmlWithTitlesAxisLabelsAndALegend) {
    const char* titles[] = {"Known words and caught typos by the share of the corpus",
                            "Known words and caught typos by meldor's inclusion percentage"};
    const char* x_labels[] = {"share of the corpus the dictionary is built from (per cent, log scale)",
                              "inclusion percentage N of meldor S100*N + EMPTY (100: not thinned)"};
    for (std::size_t i = 0; i < charts_.size(); ++i) {
        const RunResult parsed = python({checker(), "xml", charts_[i]});
        ASSERT_EQ(parsed.exit_code, 0) << parsed.err;
        const std::string& texts = parsed.out;
        EXPECT_EQ(texts.rfind("{http://www.w3.org/2000/svg}svg\n", 0), 0u);
        for (const std::string& line : {std::string(titles[i]), std::string(x_labels[i]), std::string("per cent"),
                                       std::string("known words"), std::string("caught typos"),
                                       std::string("caught: omitted"), std::string("100")})
            EXPECT_NE(texts.find("\n" + line + "\n"), std::string::npos) << charts_[i] << ": " << line;
    }
}

// With the curve of a memory over strictness in the figures, a third chart: caught typos
// against known words, a point for each strictness, and the peer's point.
TEST_F(QualityCharts, TheStrictnessCurveWithThePeersPoint) {
    testing::write_file(scratch_ / "curve.json", R"({"rows": [
 {"dictionary": "S100", "series": "share", "x": 100, "known%": 97.0, "caught%": 86.0, "caught% replaced": 89.0,
  "caught% omitted": 70.0, "caught% inserted": 93.0, "caught% swapped": 92.0},
 {"dictionary": "hunspell", "series": "peer", "x": null, "known%": 94.1, "caught%": 96.9}],
 "strictness curve": [{"strictness": 0, "known%": 97.7, "caught%": 86.1},
                      {"strictness": 5, "known%": 96.0, "caught%": 96.7},
                      {"strictness": 10, "known%": 91.0, "caught%": 98.2}]}
)");
    const fs::path out = scratch_ / "curve";
    fs::create_directory(out);
    const RunResult drawn = python({fs::path(QLM_SOURCE_DIR) / "bench" / "quality", "--charts-from",
                                    scratch_ / "curve.json", "--out", out});
    ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
    const RunResult parsed = python({checker(), "xml", out / "quality-strictness.svg"});
    ASSERT_EQ(parsed.exit_code, 0) << parsed.err;
    for (const char* line : {"S100 with its memory: known words against caught typos, by strictness",
                             "known words (per cent)", "caught typos (per cent)", "off", "5", "10", "hunspell-ru"})
        EXPECT_NE(parsed.out.find("\n" + std::string(line) + "\n"), std::string::npos) << line;
    // Figures without a curve draw the two charts alone, as before.
    EXPECT_FALSE(fs::exists(scratch_ / "quality-strictness.svg"));
}

TEST_F(QualityCharts, RenderToPngsThatAreNotBlank) {
    QLM_SKIP_WITHOUT_PACKAGE("librsvg2-bin");
    const std::string renderer = find_program("rsvg-convert");
    ASSERT_FALSE(renderer.empty()) << "rsvg-convert is installed, but not on PATH";
    for (const fs::path& chart : charts_) {
        const std::string png = chart.string() + ".png";
        const RunResult rendered = run(renderer, {"--format=png", "--output=" + png, chart.string()});
        ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
        const RunResult decoded = python({checker(), "png", png});
        ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
        std::istringstream figures(decoded.out);
        unsigned width = 0, height = 0, colours = 0, other_per_mille = 0;
        figures >> width >> height >> colours >> other_per_mille;
        EXPECT_EQ(width, 720u) << chart;
        EXPECT_EQ(height, 450u) << chart;
        // A white page with grid, frame, text and six coloured lines on it.
        EXPECT_GE(colours, 8u) << chart;
        EXPECT_GE(other_per_mille, 20u) << chart;
        EXPECT_LE(other_per_mille, 600u) << chart;
    }
}

}  // namespace
}  // namespace qlm
