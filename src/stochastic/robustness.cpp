/*
 * Evaluates user strategies under every realization of the stochastic model and reports how
 * reliably each one stays feasible. runRobustnessCampaign puts each realization in place in the
 * work folder, simulates the strategy there and records which strategy and realization pairs
 * yielded a STIR row. robustnessTable then reads STIR.OUT back in the same strategy-by-realization
 * order, skipping the pairs that were not simulated, and judges every row with withinBounds.
 * writeRobustnessReport appends the resulting table to the report file. The returned flag table is
 * the only link between the rows written and the rows read, so both loops must walk strategies and
 * realizations in the same order.
 */
#include "stochastic/robustness.h"

#include <algorithm>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/stop.h"
#include "core/stop_flag.h"
#include "formats/stir_file.h"
#include "input/run_context.h"
#include "models/archives.h"
#include "models/simulation.h"
#include "models/well_package.h"
#include "results/report_text.h"
#include "results/reports.h"
#include "stochastic/smi_file.h"
#include "strategies/campaign.h"

namespace valto {

using reporting::at;

// All 15 kinds are checked: the first ten over every time index up to nper, the rest at one index.
// Only entries whose FLAG is 1 are tested, and the test is strict on both sides, so a value equal
// to a bound, or NaN, makes the model infeasible and returns false at once.
bool withinBounds(const ResultModel& m) {
    for (int k = 0; k < 15; ++k) {
        const KindResults& r = m.kinds[static_cast<size_t>(k)];
        const int times = k < 10 ? m.nper : 1;
        for (int i = 1; i <= r.count; ++i)
            for (int t = 1; t <= times; ++t) {
                if (at(r.FLAG, i, t) != 1) continue;
                const double v = at(r.OBJ, i, t);
                if (!(v > at(r.LO, i, t) && v < at(r.UP, i, t))) return false;
            }
    }
    return true;
}

std::vector<std::vector<bool>> runRobustnessCampaign(RunContext& s, const SmiSettings& smi) {
    const StimuliModel& st = s.problem.stimuli;
    SimulationContext sim(s, s.folders.work);
    prepareSimulationFolder(sim.layout, sim.folder);
    CampaignRows rows(sim);
    const int first = std::max(1, st.firstSimulation);
    const int nsims = st.NSIMS;
    const int R = smi.realizations;
    // QERN3_flag 2 turns off the volume-balance judging, so then no simulation is rejected and
    // every pair counts as simulated.
    const bool modflow = st.QERN3_flag != 2;
    // "wt" truncates the status file; one line follows per strategy and realization, with 1 for
    // simulated and 0 for rejected.
    File status = openOrStop(sim.folder, kStatusFileOp0, "wt");
    s.ui().setProgressRange(first, nsims);
    s.ui().setProgressPosition(1);
    writeWellMassList(sim);
    std::vector<std::vector<bool>> simulated;
    for (int q = first; q <= nsims; ++q) {
        // Rates are taken once per strategy; the request keeps only a pointer to them, so they
        // must outlive every simulateStrategy call of the inner loop.
        const BlockRates rates = ratesOf(s, q);
        // The row starts all false; a realization turns true only after its STIR row is recorded.
        std::vector<bool>& row = simulated.emplace_back(static_cast<size_t>(R), false);
        for (int r = 1; r <= R; ++r) {
            checkStopRequest();
            s.log.printf("\n Simulation #%d of %d and Realization #%d of %d", q, nsims, r, R);
            s.ui().setProgressPosition(q - first + 1);
            s.ui().setStatus(
                2, format("Simulation %4d of %4d and realization %4d of %4d", q, nsims, r, R));
            s.ui().refresh();
            // Realization r is put in place before the strategy is simulated, so the simulation
            // sees that realization's model files.
            applyRealization(s, smi, r);
            SimulationRequest request;
            request.rates = &rates;
            request.number = q;
            request.unqualifiedArchive = 12;
            request.judge = modflow;
            const SimulationOutcome out = simulateStrategy(sim, request);
            // A flow run out of volume balance writes no STIR row and leaves the flag false, so
            // robustnessTable reads no row for it.
            if (modflow && !out.flowQualified) {
                s.log.printf(
                    "\n !!! MODFLOW simulated strategy #%d did not meet the volume balance "
                    "requirement.\n",
                    q);
                status.printf("%10d %2d\n", q, 0);
                continue;
            }
            // Under the stochastic model a transport run out of mass balance is logged and the
            // strategy still counts as simulated.
            if (modflow && out.transportRan && !out.qualified())
                s.log.printf(
                    "\n !!! MT3DMS simulated strategy #%d did not meet the mass balance "
                    "requirement.\n",
                    q);
            status.printf("%10d %2d\n", q, 1);
            const bool keepArchives = s.problem.master.keepATF == 1;
            // recordSimulation appends the STIR row and, unless archives are kept, deletes this
            // strategy's archives, which is why the renaming below runs only when keepATF is 1.
            recordSimulation(s, rows, q);
            // Archives are named by strategy alone, so each realization's set is renamed with an
            // _MR<r> suffix before the next realization overwrites it, and the original is deleted
            // only when the copy succeeded. Example: MH000007.ATF under realization 2 becomes
            // MH000007_MR2.ATF.
            if (keepArchives)
                for (const char* prefix : {"MH", "MR", "MD", "MS", "MC", "Mass"})
                    if (copyFile(sim.folder, format("%s%06d.ATF", prefix, q), sim.folder,
                                 format("%s%06d_MR%d.ATF", prefix, q, r)))
                        deleteFile(sim.folder, format("%s%06d.ATF", prefix, q));
            row[static_cast<size_t>(r - 1)] = true;
        }
    }
    status.close();
    return simulated;
}

RobustnessTable robustnessTable(RunContext& s, const SmiSettings& smi,
                                const std::vector<std::vector<bool>>& simulated) {
    const StimuliModel& st = s.problem.stimuli;
    const int first = std::max(1, st.firstSimulation);
    const int R = smi.realizations;
    RobustnessTable t;
    t.multipliers = smi.multipliers;
    t.evaluatedVariable = smi.evaluatedVariable;
    const StirLayout layout = stirLayout(s.problem);
    const std::string path = joinPath(s.folders.work, kStirOut);
    if (!fileExists(s.folders.work, kStirOut)) stopWith("Cannot open " + path + ".", 0);
    StirReader reader(path, layout, true);
    // Zero objective values, one per objective (none when NOBJ is negative), handed to
    // resultModel.
    const std::vector<double> none(static_cast<size_t>(std::max(0, s.problem.objectives.NOBJ)), 0);
    for (int q = first; q <= st.NSIMS; ++q) {
        t.strategies.push_back(q);
        std::vector<RealizationResult>& results = t.results.emplace_back();
        for (int r = 1; r <= R; ++r) {
            const size_t qi = static_cast<size_t>(q - first), ri = static_cast<size_t>(r - 1);
            // With an empty flag table every pair reads a row, so STIR.OUT must then hold one row
            // per strategy and realization; otherwise the table needs a row for each strategy from
            // first with R entries each.
            if (!simulated.empty() && !simulated[qi][ri]) {
                results.push_back(RealizationResult::NotSimulated);
                continue;
            }
            StirRow row;
            // Running out of rows before every simulated pair is read ends the run.
            if (reader.next(row) != StirReader::Next::Row)
                errorAndEnd("Error while reading STIR.OUT files for Stochastic Model");
            const ResultModel m = resultModel(s, row.values, 1, 0, none);
            results.push_back(withinBounds(m) ? RealizationResult::Feasible
                                              : RealizationResult::Infeasible);
        }
    }
    return t;
}

void writeRobustnessReport(const RobustnessTable& t, const std::string& dataFolder,
                           const std::string& folder) {
    File f = openOrStop(folder, kRobustnessReport, "at");
    f.printf("RUN Location: %s\n", dataFolder.c_str());
    f.printf("\nROBUSTNESS ANALYSIS RESULTS");
    f.printf("\n===========================");
    f.printf("\n\n Evaluated variable:\t%6s\n", t.evaluatedVariable.c_str());
    f.printf("%*s\t", 20, "Realizations:");
    // The column headers follow the number of multipliers, not the number of results in a row.
    for (size_t r = 1; r <= t.multipliers.size(); ++r) f.printf("MR%d\t", static_cast<int>(r));
    f.printf("\n%*s\t", 20, "Multiplier:");
    for (double m : t.multipliers) f.printf("%3.2lf\t", m);
    f.printf("\n");
    f.printf(
        "\n\t\t Sim#\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tno. of    Reliability"
        "\n\t\t     \t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tfeasible  [percentage]"
        "\n\t\t ----\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t--------  -----------\n");
    for (size_t k = 0; k < t.strategies.size(); ++k) {
        f.printf(k == 0 ? "\t\t%3d" : "\n\t\t%3d", t.strategies[k]);
        int feasible = 0;
        for (RealizationResult r : t.results[k]) {
            // A realization that could not be simulated is named in its column and never counts.
            if (r == RealizationResult::NotSimulated)
                f.printf(" %*s ", 6, "failed");
            else
                f.printf(" %*d ", 6, r == RealizationResult::Feasible ? 1 : 0);
            if (r == RealizationResult::Feasible) ++feasible;
        }
        const size_t R = t.results[k].size();
        f.printf("\t%3d", feasible);
        // The percentage divides by all realizations of the row, failed ones included. Example: 3
        // feasible, 1 infeasible and 1 failed give 3 * 100 / 5 = 60.0000. A row with no results
        // prints 0.
        f.printf("\t  %3.4lf", R > 0 ? feasible * 100.0 / static_cast<double>(R) : 0.0);
    }
    f.close();
}

}  // namespace valto
