// Stands in for a test file that this build leaves out because an optional library it needs
// is missing: one test that skips, or fails under CI, with the line naming the package. The
// file and its packages come from tests/CMakeLists.txt.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/optional_packages.h"

TEST(NotBuilt, NeedsItsPackages) {
    std::istringstream packages(QLM_NOT_BUILT_PACKAGES);
    for (std::string package; packages >> package;) {
        const std::string missing = qlm::testing::package_missing(package);
        if (!missing.empty()) QLM_SKIP_OR_FAIL(std::string(QLM_NOT_BUILT_FILE) + " was not built: " + missing);
    }
    FAIL() << QLM_NOT_BUILT_FILE << " was left out, though the build has every package it needs";
}
