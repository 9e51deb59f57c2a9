#pragma once
// A session on a copy of the fixture data folder tests/fixtures/problem, with helpers to change
// one thing in one file and to run the readers without the model-input writers.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/scanner.h"
#include "engine/session.h"
#include "input/readers.h"
#include "input/stimuli_reader.h"
#include "support/test_support.h"

namespace valto::test {

// Counts the hand-overs to model input preparation instead of writing the files.
struct ModelInputLog {
    static inline int superfile = 0;
    static inline int modelFiles = 0;
    static void writeSuperfile(RunContext&) { ++superfile; }
    static void writeModelFiles(RunContext&) { ++modelFiles; }
    static void reset() { superfile = modelFiles = 0; }
};

inline std::filesystem::path fixtureFolder(const std::string& name = "problem") {
    return std::filesystem::path(VALTO_SOURCE_DIR) / "tests" / "fixtures" / name;
}

// The generic table message, then the second line that names the input file and the line of its
// working copy.
template <typename F>
::testing::AssertionResult stopsWithGenericAt(F&& f, const std::string& inputFile,
                                              const std::string& workingCopy) {
    const std::string start = std::string(kGenericTableMessage) + "\n" + inputFile +
                              " (working copy " + workingCopy + "), line ";
    try {
        f();
    } catch (const Stop& stop) {
        if (stop.text.rfind(start, 0) == 0 && stop.exitCode == -1)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "stopped with [" << stop.text << "] exit "
                                             << stop.exitCode << ", expected [" << start << "...]";
    }
    return ::testing::AssertionFailure() << "did not stop; expected [" << start << "...]";
}

struct ProblemFolder : SessionFixture {
    ProblemFolder() {
        for (const auto& entry : std::filesystem::directory_iterator(fixtureFolder()))
            std::filesystem::copy_file(entry.path(), data(entry.path().filename().string()));
        s.config.maxUnqualifiedPercent = 10;
        ModelInputLog::reset();
    }

    std::string text(const std::string& file) const { return readText(data(file)); }
    void put(const std::string& file, const std::string& content) {
        writeText(data(file), content);
    }
    // Replaces the first occurrence of `from` in a data-folder file; the fixture must hold it.
    void edit(const std::string& file, const std::string& from, const std::string& to) {
        std::string t = text(file);
        const size_t at = t.find(from);
        if (at == std::string::npos)
            throw std::runtime_error("fixture " + file + " has no [" + from + "]");
        t.replace(at, from.size(), to);
        put(file, t);
    }

    void readStimuli() {
        readStimuliDat(s, {ModelInputLog::writeSuperfile, ModelInputLog::writeModelFiles});
    }
    // STIMULI.DAT as an OP0 file with one user strategy (tables 11 and 12): no resolution step,
    // for readers that only need its counts.
    void makeStimuliOp0WithOneStrategy() {
        edit("STIMULI.DAT", "3 1 7 2 10 2 1 0", kOp0Header);
        edit("STIMULI.DAT", kBoundsTables, "1 -1 -1 -1 -1 -1 -1\nEND\n1 10.0\nEND\n");
    }
    static constexpr const char* kOp0Header = "3 1 7 2 1 0 1 0";
    static constexpr const char* kBoundsTables =
        "/* Data table 9: pumping-block bounds */\n0\nEND\n"
        "/* Data table 10: diversion-block bounds */\n-1\nEND\n";
};

}  // namespace valto::test
