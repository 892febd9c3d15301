// Whether an optional Debian package that a test needs is here, read from the project's one
// list of them (cmake/optional_packages.txt), and the one rule for a test without it: it skips
// with a line that names the package, or fails under CI=true, where every package is installed
// and a missing one is the machine's fault. Which packages a test needs is the test's to say.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qlm::testing {

struct OptionalPackage {
    std::string name;
    std::string kind;  // library, program, module or data
    std::vector<std::string> paths;
    std::string enables;
};

inline std::string trimmed_field(std::string_view field) {
    const std::size_t start = field.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    return std::string(field.substr(start, field.find_last_not_of(" \t") + 1 - start));
}

// The package's line of the list; none when the list does not name it.
inline std::optional<OptionalPackage> optional_package(std::string_view name) {
    std::ifstream list(QLM_SOURCE_DIR "/cmake/optional_packages.txt");
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '|');) fields.push_back(trimmed_field(field));
        if (fields.size() != 4 || fields[0] != name) continue;
        OptionalPackage package{fields[0], fields[1], {}, fields[3]};
        std::istringstream paths(fields[2]);
        for (std::string path; paths >> path;) package.paths.push_back(path);
        return package;
    }
    return std::nullopt;
}

// A file is there as a regular file (a program's also executable); a folder when it holds
// something. So a file with /dev/null bound over it, or a folder with an empty one, is not.
inline bool path_is_there(const std::string& path, const std::string& kind) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return !std::filesystem::is_empty(path, error) && !error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    return kind != "program" || ::access(path.c_str(), X_OK) == 0;
}

// Why the package is missing, as the one line a test skips with; empty when it is here. A
// library counts as missing when this build was configured without it (QLM_MISSING_LIBRARIES).
inline std::string package_missing(std::string_view name) {
    const std::optional<OptionalPackage> package = optional_package(name);
    if (!package) return "the test names " + std::string(name) + ", which cmake/optional_packages.txt does not list";
    const std::string needs = "needs the Debian package " + package->name + " (for " + package->enables + "): ";
    if (package->kind == "library") {
        std::istringstream missing(QLM_MISSING_LIBRARIES);
        for (std::string library; missing >> library;)
            if (library == package->name) return needs + "this build was configured without it";
        return {};
    }
    for (const std::string& path : package->paths)
        if (!path_is_there(path, package->kind)) return needs + path + " is missing";
    return {};
}

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace qlm::testing

// Skips the running test with why, or fails it under CI; does nothing when why is empty.
#define QLM_SKIP_OR_FAIL(why)                                    \
    do {                                                         \
        const std::string qlm_why_ = (why);                      \
        if (qlm_why_.empty()) break;                             \
        if (::qlm::testing::under_ci()) FAIL() << qlm_why_;      \
        GTEST_SKIP() << qlm_why_;                                \
    } while (0)

#define QLM_SKIP_WITHOUT_PACKAGE(name) QLM_SKIP_OR_FAIL(::qlm::testing::package_missing(name))
