// Run time of the flow simulator on generated models: in process, for each linear solver
// method (wall time, outer and inner iterations), and as a child process started the way
// the engine starts it (wall time including reading and writing, peak resident memory), up
// to a steady model of one million cells.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "simulation.h"

namespace {

namespace fs = std::filesystem;
using valto::flow::LinearMethod;

struct ModelShape {
    int nlay, nrow, ncol, periods, steps;
};

// A regional model: constant heads on the west and east edges, recharge, a river along the
// middle row, 20 wells in the deepest layer; transient models change the pumping each
// period. The top layer is convertible (LAYCON 3) in the layered model.
fs::path writeModel(const ModelShape& s) {
    fs::path dir =
        fs::temp_directory_path() / ("valto-flow-bench-" + std::to_string(s.nlay) + "x" +
                                     std::to_string(s.nrow) + "x" + std::to_string(s.ncol) + "-" +
                                     std::to_string(s.periods) + "-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    bool transient = s.periods > 1;
    std::ostringstream bas;
    bas << "benchmark model\n\n"
        << s.nlay << " " << s.nrow << " " << s.ncol << " " << s.periods << " 4\nFREE\n0 1\n";
    for (int k = 0; k < s.nlay; ++k) {
        bas << "INTERNAL 1 (FREE) -1\n";
        for (int i = 0; i < s.nrow; ++i) {
            for (int j = 0; j < s.ncol; ++j)
                bas << ((j == 0 || j == s.ncol - 1) && k == 0 ? "-1 " : "1 ");
            bas << "\n";
        }
    }
    bas << "-999\n";
    for (int k = 0; k < s.nlay; ++k) bas << "CONSTANT 100.0\n";
    for (int p = 0; p < s.periods; ++p)
        bas << (transient ? "30.0 " : "1.0 ") << s.steps << " 1.2\n";
    std::ofstream(dir / "m.bas") << bas.str();

    std::ostringstream bcf;
    bcf << (transient ? 0 : 1) << " 0 -888 0 1 1 0\n";
    for (int k = 0; k < s.nlay; ++k) bcf << (k == 0 && s.nlay > 1 ? 3 : 0) << " ";
    bcf << "\nCONSTANT 1\nCONSTANT 100\nCONSTANT 100\n";
    for (int k = 0; k < s.nlay; ++k) {
        bool convertible = k == 0 && s.nlay > 1;
        if (transient) bcf << "CONSTANT " << (convertible ? 0.0001 : 0.00005) << "\n";
        if (convertible) {
            bcf << "CONSTANT 5.0\nCONSTANT 60.0\n";  // HY, BOT
        } else {
            bcf << "CONSTANT 500.0\n";  // TRAN
        }
        if (k < s.nlay - 1) bcf << "CONSTANT 0.001\n";
        if (convertible && transient) bcf << "CONSTANT 0.15\n";
        if (convertible) bcf << "CONSTANT 120.0\n";  // TOP
    }
    std::ofstream(dir / "m.bcf") << bcf.str();

    std::mt19937 random(7);
    std::ostringstream wel;
    wel << "20 0\n";
    for (int p = 0; p < s.periods; ++p) {
        wel << 20 << "\n";
        for (int w = 0; w < 20; ++w) {
            wel << s.nlay << " " << 2 + random() % (s.nrow - 4) << " "
                << 2 + random() % (s.ncol - 4) << " " << -(200.0 + 50.0 * ((w + p) % 5)) << "\n";
        }
    }
    std::ofstream(dir / "m.wel") << wel.str();
    std::ostringstream riv;
    riv << s.ncol - 2 << " 0\n" << s.ncol - 2 << "\n";
    for (int j = 2; j < s.ncol; ++j) riv << "1 " << s.nrow / 2 << " " << j << " 99.0 200.0 95.0\n";
    for (int p = 1; p < s.periods; ++p) riv << "-1\n";
    std::ofstream(dir / "m.riv") << riv.str();
    std::ostringstream rch;
    rch << "1 0\n1\nCONSTANT 0.0005\n";
    for (int p = 1; p < s.periods; ++p) rch << "-1\n";
    std::ofstream(dir / "m.rch") << rch.str();
    std::ofstream(dir / "m.pcg") << "        50        30         1\n     0.001     100.0       "
                                    "1.0         2        99         1\n";
    std::ofstream(dir / "modfname.nam")
        << "LIST 6 out.lst\nBAS 1 m.bas\nBCF 11 m.bcf\nWEL 12 m.wel\nRIV 14 m.riv\n"
           "RCH 18 m.rch\nPCG 19 m.pcg\nDATA 100 conv.$$$\nDATA 101 head.$$$\n"
           "DATA 91 river.$$$\n";
    std::ofstream(dir / "modflw96.dat") << "modfname.nam";
    return dir;
}

// The examples' size: a run of this model is mostly starting the process, reading and
// writing, and the engine repeats it in one folder thousands of times.
const ModelShape kSteady30{1, 30, 30, 1, 1};
const ModelShape kSteady100{1, 100, 100, 1, 1};
const ModelShape kLayered100{3, 100, 100, 12, 5};
const ModelShape kSteady300{1, 300, 300, 1, 1};
const ModelShape kSteady1000{1, 1000, 1000, 1, 1};  // one million cells

void inProcess(benchmark::State& state, ModelShape shape, LinearMethod method) {
    fs::path dir = writeModel(shape);
    valto::flow::RunSummary summary;
    std::FILE* err = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        int status = valto::flow::runFlowModel(dir, "modfname.nam", err, {method}, &summary);
        if (status != 0) state.SkipWithError("the run failed");
    }
    std::fclose(err);
    state.counters["cells"] = static_cast<double>(shape.nlay) * shape.nrow * shape.ncol;
    state.counters["steps"] = summary.timeSteps;
    state.counters["outer"] = summary.outerIterations;
    state.counters["inner"] = static_cast<double>(summary.innerIterations);
    state.counters["factorizations"] = summary.factorizations;
    state.counters["converged"] = summary.allConverged ? 1 : 0;
    state.counters["discrepancy%"] = summary.discrepancy;
    fs::remove_all(dir);
}

// The program as the engine starts it: modflw96 < modflw96.dat in the model's folder.
void asProgram(benchmark::State& state, ModelShape shape) {
    fs::path dir = writeModel(shape);
    long peakKb = 0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, (dir / "modflw96.dat").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        char program[] = MODFLW96_PROGRAM;
        char* argv[] = {program, nullptr};
        pid_t pid;
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0)
            state.SkipWithError("cannot start");
        int status = 0;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the run failed");
    }
    // The child's own high-water mark, from its listing (a spawned child's rusage would
    // also count the benchmark's memory from before the exec).
    std::ifstream listing(dir / "out.lst");
    for (std::string line; std::getline(listing, line);) {
        std::sscanf(line.c_str(), " peak resident memory %ld kB", &peakKb);
    }
    state.counters["peakMB"] = peakKb / 1024.0;
    state.counters["cells"] = static_cast<double>(shape.nlay) * shape.nrow * shape.ncol;
    fs::remove_all(dir);
}

BENCHMARK_CAPTURE(inProcess, steady_1x100x100_miccg, kSteady100, LinearMethod::GridMicCG)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inProcess, transient_3x100x100_miccg, kLayered100, LinearMethod::GridMicCG)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inProcess, steady_1x300x300_miccg, kSteady300, LinearMethod::GridMicCG)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inProcess, steady_1x100x100_direct, kSteady100, LinearMethod::Direct)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inProcess, steady_1x100x100_iccg, kSteady100, LinearMethod::IncompleteCholeskyCG)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inProcess, steady_1x100x100_diagcg, kSteady100, LinearMethod::DiagonalCG)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inProcess, transient_3x100x100_direct, kLayered100, LinearMethod::Direct)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inProcess, transient_3x100x100_iccg, kLayered100,
                  LinearMethod::IncompleteCholeskyCG)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inProcess, steady_1x300x300_direct, kSteady300, LinearMethod::Direct)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inProcess, steady_1x300x300_iccg, kSteady300, LinearMethod::IncompleteCholeskyCG)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inProcess, steady_1x300x300_diagcg, kSteady300, LinearMethod::DiagonalCG)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(asProgram, steady_1x30x30, kSteady30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(asProgram, steady_1x100x100, kSteady100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(asProgram, transient_3x100x100, kLayered100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(asProgram, steady_1x300x300, kSteady300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(asProgram, steady_1x1000x1000, kSteady1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
