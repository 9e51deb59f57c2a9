// The layering check of the test command, tried on a small tree of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/process.h"
#include "support/test_support.h"

namespace valto {
namespace {

namespace fs = std::filesystem;

// Runs the layer script from the source tree under bash. The temporary tree is both its argument
// and its working folder, and stdout and stderr go to report.txt and errors.txt inside that tree.
ProcessResult checkLayers(const test::TempDir& tree) {
    return runProgram("/bin/bash",
                      {std::string(VALTO_SOURCE_DIR) + "/scripts/check_layers.sh", tree.str()},
                      tree.str(), {.stdoutPath = "report.txt", .stderrPath = "errors.txt"});
}

TEST(LayerCheck, RefusesAnUpwardIncludeOnly) {
    test::TempDir tree;
    for (const char* layer : {"core", "models", "engine"}) fs::create_directories(tree / layer);
    // Includes within a layer or down to a lower one are allowed, and the system header is
    // ignored, so the first run must exit with 0.
    test::writeText(tree / "core" / "a.h",
                    "#pragma once\n#include <string>\n#include \"core/b.h\"\n");
    test::writeText(tree / "models" / "m.cpp", "#include \"core/a.h\"\n#include \"models/m.h\"\n");
    test::writeText(tree / "engine" / "e.cpp", "#include \"models/m.h\"\n#include \"core/a.h\"\n");
    const ProcessResult clean = checkLayers(tree);
    ASSERT_TRUE(clean.started) << clean.error;
    EXPECT_EQ(clean.status, 0) << test::readText(tree / "report.txt");

    test::writeText(tree / "models" / "m.cpp",
                    "#include \"core/a.h\"\n  #  include \"engine/session.h\"\n");
    const ProcessResult upward = checkLayers(tree);
    EXPECT_EQ(upward.status, 1);
    EXPECT_EQ(test::readText(tree / "report.txt"),
              "models/m.cpp:2: includes a header of layer 'engine' above 'models'\n");
}

}  // namespace
}  // namespace valto
