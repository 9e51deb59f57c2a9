// Reading every state variable of one simulation from its ATF files: a 100 x 100 x 3 model
// with 12 stress periods, 200 head locations and 50 river cells, one pumping block.
// "ObservedHeads": head.$$$ holds the 200 locations of modflobs.$$$; "AllCellHeads": head.$$$
// holds every cell (no modflobs.$$$). Each iteration starts with an empty archive cache, so the
// figure includes parsing the files once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/front_end.h"
#include "engine/session.h"
#include "core/text_file.h"
#include "models/atf_reader.h"
#include "models/simulation.h"

namespace {

using namespace valto;
namespace fs = std::filesystem;

// Each iteration reads 12 x (200 + 50) = 3000 values.
constexpr int kLayers = 3, kRows = 100, kCols = 100, kPeriods = 12, kHeads = 200, kRivers = 50;

// `ui` must be declared before `s`, because `s` is constructed with a reference to it.
struct Model {
    fs::path folder;
    SilentFrontEnd ui;
    Session s{ui};

    explicit Model(bool allCells) {
        folder = fs::temp_directory_path() / ("valto-atf-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        s.folders.work = folder.string();
        StimuliModel& st = s.problem.stimuli;
        // The grid sizes are fixed here, so the head positions below stay inside 3 layers, 100
        // rows and 100 columns.
        st.NLAY = kLayers, st.NROW = kRows, st.NCOL = kCols, st.NPER = kPeriods, st.NWB = 1;
        st.QERN3_flag = 1;
        ConstraintsModel& c = s.problem.constraints;
        c.NHD = kHeads;
        c.NRVI = kRivers;
        for (Vec<int>* v : {&c.HDLAY, &c.HDROW, &c.HDCOL}) v->create(1, kHeads, "HD");
        for (Vec<int>* v : {&c.RVILAY, &c.RVIROW, &c.RVICOL}) v->create(1, kRivers, "RVI");
        // Head i sits at layer 1 + i % 3, row 1 + 7i % 100, column 1 + 13i % 100. For example, i =
        // 1 gives layer 2, row 8, column 14.
        for (int i = 1; i <= kHeads; ++i) {
            c.HDLAY[i] = 1 + i % kLayers;
            c.HDROW[i] = 1 + (i * 7) % kRows;
            c.HDCOL[i] = 1 + (i * 13) % kCols;
        }
        // All the river cells lie in layer 1 and row 50, in columns 1 to 50.
        for (int i = 1; i <= kRivers; ++i) c.RVILAY[i] = 1, c.RVIROW[i] = 50, c.RVICOL[i] = i;

        // The first line of each ATF file holds one rate of -100 per period.
        std::string rates;
        for (int k = 1; k <= kPeriods; ++k) rates += "              -100.000000  ";
        rates += "\n";
        File h = File::open((folder / "MH000001.ATF").string(), "wb");
        h.printf("%s", rates.c_str());
        File r = File::open((folder / "MR000001.ATF").string(), "wb");
        r.printf("%s", rates.c_str());
        // The head records are written row, column, layer, unlike the layer, row, column order of
        // the stored locations. The all-cell case writes 30,000 lines per period, with head 100 -
        // 0.01 row - k; for example, row 50 in period 3 gives 96.5.
        for (int k = 1; k <= kPeriods; ++k) {
            if (allCells) {
                for (int l = 1; l <= kLayers; ++l)
                    for (int row = 1; row <= kRows; ++row)
                        for (int col = 1; col <= kCols; ++col)
                            h.printf("%d %d %d %.10g\n", row, col, l, 100.0 - 0.01 * row - k);
            } else {
                for (int i = 1; i <= kHeads; ++i)
                    h.printf("%d %d %d %.10g\n", c.HDROW[i], c.HDCOL[i], c.HDLAY[i], 90.5 + i);
            }
            for (int i = 1; i <= kRivers; ++i)
                r.printf("%d %d %d %d %.10g\n", i, 50, i, 1, -0.25 * i);
        }
        // Both files are closed so their contents are complete before any read.
        h.close();
        r.close();
    }
    // The `error_code` overload keeps a failed removal from throwing out of the destructor.
    ~Model() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

void readEverything(benchmark::State& state, bool allCells) {
    Model m(allCells);
    SimulationContext sim(m.s, m.s.folders.work);
    for (auto _ : state) {
        // The archive cache is emptied at the start of each iteration, so parsing is timed every
        // time and not only in the first iteration.
        sim.state.archives.clear();
        double sum = 0;
        for (int k = 1; k <= kPeriods; ++k) {
            for (int i = 1; i <= kHeads; ++i)
                sum += readStateVariable(sim, StateKind::Head, i, 1, k);
            for (int i = 1; i <= kRivers; ++i)
                sum += readStateVariable(sim, StateKind::River, i, 1, k);
        }
        // Summing the values and passing the sum to `DoNotOptimize` keeps the reads from being
        // optimized away.
        benchmark::DoNotOptimize(sum);
    }
    state.counters["values"] = kPeriods * (kHeads + kRivers);
}

void ObservedHeads(benchmark::State& state) { readEverything(state, false); }
void AllCellHeads(benchmark::State& state) { readEverything(state, true); }

BENCHMARK(ObservedHeads)->Unit(benchmark::kMillisecond);
BENCHMARK(AllCellHeads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
