// The messages between rank 0 and the MPI simulation workers: every field survives the trip,
// file contents byte for byte (binary outputs included), and a message cut short is refused
// instead of being read past its end. A worker's scratch folder sends back what its simulator
// wrote in this run only.
#include "parallel/remote_protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "support/test_support.h"

namespace valto {
namespace {

TEST(RemoteProtocolTest, RunAndResultSurviveTheTripByteForByte) {
    RemoteRun run;
    run.number = 1234;
    run.timeLimit = 2.5;
    run.flowProgram = "modflw96";
    run.flowAnswers = "modflw96.dat";
    run.transport = true;
    run.judge = false;
    run.transportProgram = "MT3DMS";
    run.transportAnswers = "MT3D.$$$";
    run.nper = 3;
    run.volumeLimit = 0.75;
    run.inputs = {{"model.wel", std::string("rates\n\0\xff end", 12)}, {"empty.str", ""}};
    run.outputs = {"CONV.$$$", "head.$$$"};
    const RemoteRun back = decodeRun(encodeRun(run));
    EXPECT_EQ(back.number, 1234);
    EXPECT_EQ(back.timeLimit, 2.5);
    EXPECT_EQ(back.flowProgram, "modflw96");
    EXPECT_EQ(back.flowAnswers, "modflw96.dat");
    EXPECT_TRUE(back.transport);
    EXPECT_FALSE(back.judge);
    EXPECT_EQ(back.transportProgram, "MT3DMS");
    EXPECT_EQ(back.transportAnswers, "MT3D.$$$");
    EXPECT_EQ(back.nper, 3);
    EXPECT_EQ(back.volumeLimit, 0.75);
    ASSERT_EQ(back.inputs.size(), 2u);
    EXPECT_EQ(back.inputs[0].name, "model.wel");
    EXPECT_EQ(back.inputs[0].bytes, std::string("rates\n\0\xff end", 12));
    EXPECT_EQ(back.inputs[1].bytes, "");
    EXPECT_EQ(back.outputs, run.outputs);

    RemoteResult result;
    RecordedProgram& p = result.runs.emplace_back();
    p.program = "modflw96";
    p.seconds = 0.125;
    p.result.started = true;
    p.result.status = 137;
    p.result.signal = 9;
    p.result.timedOut = true;
    p.result.commandLine = "modflw96 < modflw96.dat";
    p.result.stderrTail = "solver diverged";
    result.outputs = {{"conv.$$$", "1 0.01\n"}};
    const RemoteResult r = decodeResult(encodeResult(result));
    ASSERT_EQ(r.runs.size(), 1u);
    EXPECT_EQ(r.runs[0].program, "modflw96");
    EXPECT_EQ(r.runs[0].seconds, 0.125);
    EXPECT_TRUE(r.runs[0].result.started);
    EXPECT_EQ(r.runs[0].result.status, 137);
    EXPECT_EQ(r.runs[0].result.signal, 9);
    EXPECT_TRUE(r.runs[0].result.timedOut);
    EXPECT_EQ(r.runs[0].result.commandLine, "modflw96 < modflw96.dat");
    EXPECT_EQ(r.runs[0].result.stderrTail, "solver diverged");
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(r.outputs[0].name, "conv.$$$");
    EXPECT_EQ(r.outputs[0].bytes, "1 0.01\n");
}

TEST(RemoteProtocolTest, AMessageCutShortIsRefused) {
    const std::string whole = encodeFiles({{"head.$$$", "1 1 1 99.5\n"}});
    for (size_t keep : {size_t{0}, size_t{5}, whole.size() - 1})
        EXPECT_THROW(decodeFiles(whole.substr(0, keep)), std::runtime_error) << keep;
    // A length field that claims more than the message holds.
    std::string lying = whole;
    lying[8] = '\x7f';
    EXPECT_THROW(decodeFiles(lying), std::runtime_error);
}

// A stand-in flow simulator that writes what run.txt (an input of the run) tells it: "all" the
// convergence and head files, "conv" only the convergence file, in the letter case given.
constexpr const char* kScratchStandIn = R"sh(#!/bin/sh
read what conv head < run.txt
printf '1 0.01\n' > "$conv"
[ "$what" = all ] && printf 'heads of %s\n' "$(cat model.txt)" > "$head"
exit 0
)sh";

TEST(ScratchFolderTest, SendsBackWhatThisRunWroteUnderTheNamesItGaveThem) {
    test::TempDir root;
    const std::filesystem::path program = root / "program";
    std::filesystem::create_directories(program);
    test::writeText(program / "modflw96", kScratchStandIn);
    std::filesystem::permissions(program / "modflw96", std::filesystem::perms::owner_all);
    ScratchFolder scratch(program.string(), (root / "scratch").string());
    scratch.setUp({{"model.txt", "model 1"}, {"modflw96.dat", ""}});

    RemoteRun run;
    run.flowProgram = "modflw96";
    run.flowAnswers = "modflw96.dat";
    run.outputs = simulatorOutputs();
    const auto outputsOf = [&](const std::string& says) {
        run.inputs = {{"run.txt", says + "\n"}};
        const RemoteResult result = scratch.run(run);
        EXPECT_EQ(result.runs.size(), 1u);
        std::string names;
        for (const FileBytes& f : result.outputs) names += f.name + "=" + f.bytes;
        return names;
    };
    EXPECT_EQ(outputsOf("all CONV.$$$ head.$$$"), "CONV.$$$=1 0.01\nhead.$$$=heads of model 1\n");
    // Another letter case than the engine asks for is found, and the heads of the run before do
    // not pass for this run's.
    EXPECT_EQ(outputsOf("conv Conv.$$$ HEAD.$$$"), "Conv.$$$=1 0.01\n");
    // A new model replaces the old one.
    scratch.setUp({{"model.txt", "model 2"}, {"modflw96.dat", ""}});
    EXPECT_EQ(outputsOf("all conv.$$$ HEAD.$$$"), "conv.$$$=1 0.01\nHEAD.$$$=heads of model 2\n");
}

TEST(ScratchFolderTest, FileNameOutsideTheFolderIsRefused) {
    test::TempDir root;
    ScratchFolder scratch((root / "program").string(), (root / "scratch").string());
    for (const char* name : {"../escaped.txt", "sub/file.txt", ""}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(scratch.setUp({{name, "bytes"}}), std::runtime_error);
        RemoteRun run;
        run.inputs = {{name, "bytes"}};
        EXPECT_THROW(scratch.run(run), std::runtime_error);
    }
    EXPECT_FALSE(std::filesystem::exists(root / "escaped.txt"));
}

}  // namespace
}  // namespace valto
