#pragma once
// What the runs of the parallel tests compare: the files a run leaves in its work folder, and
// the mpirun that starts the MPI runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace valto::test {

// The same names with the same bytes; STIR.OUT among them.
inline void expectSameFiles(const std::map<std::string, std::string>& expected,
                            const std::map<std::string, std::string>& actual) {
    ASSERT_NE(expected.find("STIR.OUT"), expected.end());
    for (const auto& [name, text] : expected) {
        const auto other = actual.find(name);
        if (other == actual.end()) {
            ADD_FAILURE() << name << " is missing";
            continue;
        }
        EXPECT_TRUE(other->second == text) << name << " differs";
    }
    for (const auto& [name, text] : actual)
        EXPECT_NE(expected.find(name), expected.end()) << name << " is extra";
}

// The mpirun of the machine; empty when there is none.
inline std::string findMpirun() {
    for (const char* c : {"/usr/bin/mpirun", "/usr/local/bin/mpirun"})
        if (std::filesystem::exists(c)) return c;
    return {};
}

}  // namespace valto::test
