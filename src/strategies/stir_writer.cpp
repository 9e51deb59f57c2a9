/*
 * Reads one simulation's values back from its archives and writes them as STIR rows or as the
 * background file. StateValues is built once per simulation: its constructor reads the
 * user-defined values and looks up the concentration output number of each CMAX, residual-mass and
 * concentration entry. Its period() then appends one period's state variables in a fixed kind
 * order. simulatedRow puts each period's pumping and diversion rates ahead of those values.
 * appendRow formats a whole row in a memory stream and appends it with one write, and
 * writeBackgroundValues writes simulation 0 with zeroed decision variables; both simulatedRow and
 * writeBackgroundValues release the kept concentration file after their reads.
 */
#include "strategies/stir_writer.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "input/run_context.h"
#include "models/atf_reader.h"
#include "models/concentrations.h"
#include "models/simulation.h"
#include "models/user_variables.h"

namespace valto {

namespace {

// Sum of the members' values of a group of locations.
double groupTotal(SimulationContext& sim, StateKind kind, const Vec<int>& counts,
                  const Mat<int>& members, int g, int q, int p) {
    double sum = 0;
    // Members are 1-based up to counts[g]; a group whose count is 0 contributes 0.
    for (int m = 1; m <= counts[g]; ++m) sum += readStateVariable(sim, kind, members(g, m), q, p);
    return sum;
}

// Window titles of the kinds; the background run has its own wording for some of them.
struct KindTitles {
    const char *heads, *gradients, *cmax, *mass, *concentrations, *removal;
};
constexpr KindTitles kRowTitles{"Writing Heads Info",      "Writing Gradients Info",
                                "Writing CMAX Info",       "Writing ResMass Info",
                                "Writing Cont.Conc. Info", "Writing Mass Removal Info"};
constexpr KindTitles kBackgroundTitles{
    "Writing Background Heads Info",      "Writing Gradients Info",
    "Writing Background CMAX Info",       "Writing Background ResMass Info",
    "Writing Background Cont.Conc. Info", "Writing Background Mass Removal Info"};

// Reads the NSV state-variable values of one simulation, period by period, in row order.
class StateValues {
  public:
    StateValues(SimulationContext& sim, const StirLayout& l, int q, bool background)
        : sim_(sim),
          s_(sim.run),
          folder_(sim.folder),
          l_(l),
          q_(q),
          background_(background),
          titles_(background ? kBackgroundTitles : kRowTitles) {
        // User-defined values are read once per simulation here and appended unchanged in every
        // period.
        if (l.count(SvKind::UserDefined) > 0) userValues_ = readUserArchive(sim, q);
        const ConstraintsModel& c = s_.problem.constraints;
        // With no transport kinds in the layout no output numbers are looked up; the three lists
        // stay empty and period() never indexes them.
        if (l.count(SvKind::Cmax) + l.count(SvKind::ResidualMass) +
                l.count(SvKind::Concentration) ==
            0)
            return;
        auto number = [&](int species, double time) {
            return concentrationOutputNumber(sim_, q, species, time);
        };
        // Numbers are pushed for i = 1..count, so entry i sits at index i-1, which is how period()
        // and cmax() read them.
        for (int i = 1; i <= l.count(SvKind::Cmax); ++i)
            cmaxOutputs_.push_back(number(c.CMAXSPC[i], c.CMAXDMNTime[i]));
        for (int i = 1; i <= l.count(SvKind::ResidualMass); ++i)
            massOutputs_.push_back(number(c.RESMASSPC[i], c.resmassdmnTime[i]));
        for (int i = 1; i <= l.count(SvKind::Concentration); ++i)
            concentrationOutputs_.push_back(number(c.CRSPC[i], c.CRTIME[i]));
    }

    // Appends the values of stress period p to row.
    void period(int p, std::vector<double>& row) {
        const ConstraintsModel& c = s_.problem.constraints;
        // A title is set only when its kind has entries, so kinds absent from the layout leave the
        // previous title showing.
        auto title = [&](SvKind kind, const char* text) {
            if (l_.count(kind) > 0) s_.ui().setTitle(text);
        };
        auto each = [&](StateKind kind, int count) {
            for (int i = 1; i <= count; ++i) row.push_back(state(kind, i, p));
        };
        // The order of the appends below is the column order of the row within one period; moving
        // a block moves its values into other columns.
        title(SvKind::Head, titles_.heads);
        each(StateKind::Head, l_.count(SvKind::Head));
        title(SvKind::Gradient, titles_.gradients);
        // Gradient i is the head at HDGRD1[i] minus the head at HDGRD2[i]; heads of 10.5 and 9.75
        // give 0.75.
        for (int i = 1; i <= l_.count(SvKind::Gradient); ++i)
            row.push_back(state(StateKind::Head, c.HDGRD1[i], p) -
                          state(StateKind::Head, c.HDGRD2[i], p));
        each(StateKind::StreamFlow, l_.count(SvKind::StreamFlow));
        each(StateKind::StreamStage, l_.count(SvKind::StreamStage));
        each(StateKind::Drain, l_.count(SvKind::Drain));
        // Drain, river and stream groups each add one value per group, the sum over their members,
        // after the single locations of the same kind.
        for (int g = 1; g <= l_.count(SvKind::DrainGroup); ++g)
            row.push_back(groupTotal(sim_, StateKind::Drain, c.NINDRIGRP, c.DDRIGRP, g, q_, p));
        each(StateKind::River, l_.count(SvKind::River));
        for (int g = 1; g <= l_.count(SvKind::RiverGroup); ++g)
            row.push_back(groupTotal(sim_, StateKind::River, c.NRVIGRP, c.RRVIGRP, g, q_, p));
        each(StateKind::StreamSeepage, l_.count(SvKind::StreamSeepage));
        for (int g = 1; g <= l_.count(SvKind::StreamGroup); ++g)
            row.push_back(
                groupTotal(sim_, StateKind::StreamSeepage, c.NSTIGRP, c.SSTIGRP, g, q_, p));

        title(SvKind::Cmax, titles_.cmax);
        for (int i = 1; i <= l_.count(SvKind::Cmax); ++i) row.push_back(cmax(i, p));
        title(SvKind::ResidualMass, titles_.mass);
        for (int i = 1; i <= l_.count(SvKind::ResidualMass); ++i)
            row.push_back(concentration(ConcentrationKind::MassInZone, i,
                                        massOutputs_[static_cast<size_t>(i - 1)],
                                        c.resmassdmnTime[i]));
        title(SvKind::Concentration, titles_.concentrations);
        for (int i = 1; i <= l_.count(SvKind::Concentration); ++i) {
            // These step titles appear only for the background run; for campaign rows step() does
            // nothing.
            step("Conc Info: Step 1 for no. %d %d", i);
            row.push_back(concentration(ConcentrationKind::AtCell, i,
                                        concentrationOutputs_[static_cast<size_t>(i - 1)],
                                        c.CRTIME[i]));
            step("Conc Info: Step 2 for no. %d %d", i);
        }
        title(SvKind::MassRemoval, titles_.removal);
        for (int i = 1; i <= l_.count(SvKind::MassRemoval); ++i) {
            step("Mass Removal Info: Step 1 for no. %d %d", i);
            row.push_back(readMassRemoval(sim_, i, q_));
            step("Conc Info: Step 2 for no. %d %d", i);
        }
        // A user-defined variable has one value, repeated in every period.
        title(SvKind::UserDefined, "User-defined SV Info");
        // The same user values are appended in every period, so with NPER 3 each one appears three
        // times in the row.
        row.insert(row.end(), userValues_.begin(), userValues_.end());
    }

  private:
    double state(StateKind kind, int location, int p) {
        return readStateVariable(sim_, kind, location, q_, p);
    }

    double concentration(ConcentrationKind kind, int i, int number, double time,
                         const ZoneViolationListing* listing = nullptr) {
        return readConcentrationStateVariable(sim_, kind, i, q_, number, time, listing);
    }

    // The maximum concentration of zone i; the zone violation file lists the zone's cells
    // outside its bounds of period p when the zone-violation option is set (for the background
    // run only from OP2 on, where the bounds have been read).
    double cmax(int i, int p) {
        const ConstraintsModel& c = s_.problem.constraints;
        const RhsModel& rhs = s_.problem.rhs;
        // A listing needs KeepZV set to 1 and allocated CMAXLO bounds; the background run
        // additionally needs OP 2 or higher.
        const bool listed = s_.problem.master.KeepZV == 1 && rhs.CMAXLO.allocated() &&
                            (!background_ || s_.problem.stimuli.OP >= 2);
        ZoneViolationListing listing;
        // The listing takes the lower and upper bounds of zone i for this period p.
        if (listed) listing = {rhs.CMAXLO(i, p), rhs.CMAXUP(i, p), i, l_.count(SvKind::Cmax)};
        const double value =
            concentration(ConcentrationKind::MaxInZone, i, cmaxOutputs_[static_cast<size_t>(i - 1)],
                          c.CMAXDMNTime[i], listed ? &listing : nullptr);
        // Only campaign rows copy the violation file, under the simulation number: q 7 gives
        // ZoneViolation007.out.
        if (listed && !background_)
            copyFile(folder_, "ZoneViolation.out", folder_, format("ZoneViolation%03d.out", q_));
        return value;
    }

    // The background run shows its progress per concentration and mass-removal value.
    void step(const char* text, int i) {
        // The title takes i for its first %d and 0 for the second.
        if (background_) s_.ui().setTitle(format(text, i, 0));
    }

    // sim_, s_, folder_ and l_ are references, so a StateValues must not outlive the
    // SimulationContext and layout it was built from.
    SimulationContext& sim_;
    RunContext& s_;
    const std::string& folder_;
    const StirLayout& l_;
    int q_;
    bool background_;
    KindTitles titles_;
    std::vector<int> cmaxOutputs_, massOutputs_, concentrationOutputs_;
    std::vector<double> userValues_;
};

}  // namespace

std::vector<double> simulatedRow(SimulationContext& sim, const StirLayout& l, int q) {
    RunContext& s = sim.run;
    const ArchiveCache::SteadyFiles steady(sim.state.archives);
    StateValues states(sim, l, q, false);
    std::vector<double> row;
    // The row grows to exactly valuesPerRow() values, so reserving that avoids reallocations.
    row.reserve(static_cast<size_t>(l.valuesPerRow()));
    // Each period contributes its pumping-block rates, then its diversion-block rates, then its
    // state variables, in that order.
    for (int p = 1; p <= l.nper; ++p) {
        s.ui().setTitle("Writing Blocks Info");
        for (int b = 1; b <= l.pumpingBlocks; ++b)
            row.push_back(readDecisionVariable(sim, DecisionKind::PumpingBlock, b, q, p));
        for (int b = 1; b <= l.diversionBlocks; ++b)
            row.push_back(readDecisionVariable(sim, DecisionKind::DiversionBlock, b, q, p));
        states.period(p, row);
    }
    // The archives of q are deleted once its row is written; a later simulation under the same
    // number must not be answered from the kept file.
    releaseConcentrationFile(sim);
    return row;
}

namespace {

// The row is made in memory and appended with one write, so that a run that stops (a signal, a
// full disk) never leaves half a row behind. Campaign rows start on a new line when they follow
// earlier rows; batch rows end with a line feed.
void appendRow(SimulationContext& sim, const std::string& stirName, int q,
               const std::vector<double>& row, bool batch) {
    RunContext& s = sim.run;
    const std::string& folder = sim.folder;
    const StirLayout l = stirLayout(s.problem);
    // The name comes from q and the type boundaries read from the simulation's folder.
    std::string name = campaignRowName(q, readTypeBoundaries(folder));
    // Under the stochastic model the rows of user and optimization strategies name their
    // realization.
    const StochasticLink& mr = s.problem.stochastic;
    // Only names ending in "_4 " are renamed; q 12 under realization 3 becomes "    12_mr_3".
    if (mr.active && name.ends_with("_4 ")) name = format("%6d_mr_%d", q, mr.current);
    const std::string path = joinPath(folder, stirName);
    std::error_code ec;
    // On error file_size returns the largest unsigned value, which is greater than 0, hence the
    // !ec test; a missing file, an empty file or a batch row gets no leading line feed.
    const bool follows = !batch && std::filesystem::file_size(path, ec) > 0 && !ec;
    char* text = nullptr;
    size_t size = 0;
    // open_memstream gathers the text in a buffer that stays valid, with its size, after close.
    File memory(open_memstream(&text, &size), path);
    if (!memory) stopWith("Cannot write " + path + ".", 1);
    if (follows) memory.printf("\n");
    memory.printf("%s", name.c_str());
    LineFeeder feeder(memory);
    writeRowValues(feeder, l, row, {kStirFirstRowWidth, kStirFirstRowPrecision});
    if (batch) memory.printf("\n");
    memory.close();
    // owned frees the stream buffer when appendRow returns.
    const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    // The whole row is appended with a single write in append mode, so earlier rows are never
    // touched.
    File out = File::open(path, "at");
    if (!out) stopWith("Cannot open " + path + ".", 1);
    out.write(text, size);
    out.close();
    s.ui().setTitle("VALTO");
}

}  // namespace

void appendCampaignRow(SimulationContext& sim, const std::string& stirName, int q) {
    const StirLayout l = stirLayout(sim.run.problem);
    // A campaign row is simulated and appended without a trailing line feed; the next row's
    // leading "\n" ends it.
    appendRow(sim, stirName, q, simulatedRow(sim, l, q), false);
}

void appendBatchRow(SimulationContext& sim, const std::string& stirName, int q,
                    const std::vector<double>& row) {
    // A batch row ends with its own line feed and never gets a leading one.
    appendRow(sim, stirName, q, row, true);
}

void appendNamedRow(const std::string& path, const StirLayout& layout, const std::string& name,
                    const std::vector<double>& row) {
    File out = File::open(path, "at");
    if (!out) stopWith("Cannot open " + path + ".", 1);
    // %11s right-aligns in at least 11 characters; a longer name is printed whole and pushes the
    // values right.
    out.printf("%11s ", name.c_str());
    LineFeeder feeder(out);
    writeRowValues(feeder, layout, row, {kStirFirstRowWidth, kStirFirstRowPrecision});
    out.printf("\n");
    out.close();
}

void writeBackgroundValues(SimulationContext& sim) {
    RunContext& s = sim.run;
    const std::string& folder = sim.folder;
    const StirLayout l = stirLayout(s.problem);
    StateValues states(sim, l, 0, true);
    File out = openOrStop(folder, kBackgroundValues, "wt");
    LineFeeder feeder(out);
    for (int p = 1; p <= l.nper; ++p) {
        // From the second period on, the line feeder's forced feed and a further "\n" separate the
        // periods.
        if (p > 1) {
            feeder.forcedFeed();
            out.printf("\n");
        }
        // Each decision-variable field of the background file is a literal zero, so only its state
        // variables carry values.
        for (int i = 1; i <= l.dvPerPeriod(); ++i) out.printf("0.0000\t");
        std::vector<double> values;
        states.period(p, values);
        // Every state value is written with the STIR width and precision, padded by a space on
        // each side.
        for (double v : values) out.printf(" %*.*lg ", kStirWidth, kStirPrecision, v);
        s.ui().setTitle("VALTO");
    }
    out.printf("\n");
    out.close();
    // Simulation 0's concentration file is released so a later read under the same number is not
    // answered from it.
    releaseConcentrationFile(sim);
}

}  // namespace valto
