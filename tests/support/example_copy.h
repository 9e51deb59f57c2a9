#pragma once
// A copy of an example folder run through the command line with the built-in simulators, from a
// program folder of its own whose configuration sets seed option 2000 (so that a run repeats
// exactly): the folder, its runs, standard error and the files of its work folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/process.h"
#include "support/test_support.h"

namespace valto::test {

struct ExampleCopy {
    TempDir dir;
    std::filesystem::path data = dir / "data";

    explicit ExampleCopy(const std::string& example) {
        std::filesystem::copy(std::filesystem::path(VALTO_SOURCE_DIR) / "examples" / example, data,
                              std::filesystem::copy_options::recursive);
    }
    // Copies one file of the folder over another (STIMULI_OP4.DAT over STIMULI.DAT).
    void use(const std::string& from, const std::string& to) {
        std::filesystem::copy_file(data / from, data / to,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Replaces the first occurrence of `from` in a file of the folder; a text that is not there
    // fails the test.
    void edit(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = readText(data / file);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << file << ": " << from;
        text.replace(at, from.size(), to);
        writeText(data / file, text);
    }
    ProcessResult run(const std::string& entry) {
        const std::filesystem::path program = dir / "program";
        if (!std::filesystem::exists(program)) {
            std::filesystem::create_directories(program);
            for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
                std::filesystem::create_symlink(
                    std::filesystem::path(VALTO_TEST_PROGRAM_DIR) / name, program / name);
            valto({"config", "set", "seed-option", "2000"});
        }
        return valto({"--data", data.string(), entry});
    }
    ProcessResult valto(std::vector<std::string> args) {
        const std::filesystem::path program = dir / "program";
        args.insert(args.begin(), {"--program-folder", program.string()});
        return runProgram((program / "valto").string(), args, dir.str(),
                          {.stdoutPath = "stdout.txt", .stderrPath = "stderr.txt"});
    }
    std::string err() const { return readText(dir / "stderr.txt"); }
    std::string work(const std::string& name) const { return readText(data / "SOWORK" / name); }
};

}  // namespace valto::test
