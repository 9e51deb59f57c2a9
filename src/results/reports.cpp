/*
 * Turns a solved optimization into text reports and an exchange file. resultModel gathers
 * objectives, block, group and per-kind bounds, flags, member lists and solution values from the
 * run into a ResultModel of 1-based matrices. The writers mostly read those matrices through at(),
 * so a missing row or period reads as 0. writeOptOut prints objectives, rate tables, per-kind
 * state tables (once per realization when stochastic) and rate summaries to OPT.OUT, and writes
 * VALTO.SIM first when qern is 3 or 4. writeValtoSim and readValtoSim walk the same sequence of
 * items, writeAnalysisSection compares OBJ with the MARG values read back into ANALYSIS.OUT, and
 * appendMonteCarloSection appends run statistics to a given file.
 */
#include "results/reports.h"

#include <cmath>
#include <string>

#include "core/folders.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "formats/stir_file.h"
#include "formats/sv_kinds.h"
#include "input/problem.h"
#include "input/run_context.h"

namespace valto {

namespace {

// Slack for bound checks. A value counts as outside a bound only when it passes the bound by more
// than this. Each member of a diversion or flow group widens that group's bounds by this amount
// again.
constexpr double kReportTolerance = 0.00001;

const char* const kBanner =
    "\t\t VALTO: S/O Software for Groundwater Flow,\n\t\t Solute Transport, and Conjunctive Use "
    "Management";

// Starts a new line, then prints n copies of c. The report rules are 96, 91, 111 and 135
// characters wide.
void line(File& f, char c, int n) {
    f.printf("\n%s", std::string(static_cast<size_t>(n), c).c_str());
}

// qern 1 or 2 adds the marginal column to the OPT.OUT tables. resultModel turns a qern of 0 into
// 3, which hides the column.
bool withMarginal(const ResultModel& m) {
    return m.qern == 1 || m.qern == 2;
}

// Bounds-checked read. An unallocated matrix, or any row or column outside its range, yields T{}
// (0 for numbers). This lets tables loop over counts or nper that the matrix does not cover.
template <typename T>
T at(const Mat<T>& a, long r, long c) {
    if (!a.allocated() || r < a.rowLo() || r > a.rowHi() || c < a.colLo() || c > a.colHi())
        return T{};
    return a(r, c);
}

// ---- OPT.OUT bound tables ----

struct BoundRow {
    // 1-based item number printed in the first column.
    int number;
    double lo, value, up, marginal;
    // With 1 the value is printed and checked against the bounds. Any other flag prints xxxxxxx
    // for the value and a zero marginal.
    int flag;
};

// Every bound table starts with a 96-wide rule. Its title reads Optimal only for status 1 and
// Computed for any other status.
void boundTableHead(File& f, const ResultModel& m, const char* heading) {
    line(f, '_', 96);
    if (m.status == 1)
        f.printf("\nOptimal %s\n", heading);
    else
        f.printf("\nComputed %s\n", heading);
    f.printf("\nNumber    Lower Bound       Value    Upper Bound");
    if (withMarginal(m)) f.printf("      Marginal");
    f.printf("                 Note");
}

void boundRow(File& f, const ResultModel& m, const BoundRow& r) {
    if (r.flag == 1) {
        f.printf("\n%5d%14.6lg%14.6lg%14.6lg", r.number, r.lo, r.value, r.up);
        if (withMarginal(m)) f.printf("%14.4lg", r.marginal);
        // Example: lo = 5 and value = 4.99998 gives 4.99999 > 4.99998, so Lower Bound Violated is
        // printed. A value of 4.999995 passes.
        if (r.lo - kReportTolerance > r.value) f.printf("        Lower Bound Violated");
        if (r.up + kReportTolerance < r.value) f.printf("        Upper Bound Violated");
    } else {
        // The marginal column, when shown, prints 0 so the columns stay aligned with computed
        // rows.
        f.printf("\n%5d%14.6lg       xxxxxxx%14.6lg", r.number, r.lo, r.up);
        if (withMarginal(m)) f.printf("%14.4lg", 0.0);
        f.printf("        Not Computed in Optimization");
    }
}

// A well or period outside m.wells reads as 0 through at().
double wellRate(const ResultModel& m, int w, int p) {
    return at(m.wells, w, p);
}
double diversionRate(const ResultModel& m, int d, int p) {
    return at(m.diversions, d, p);
}

// Block tables have no flag matrix, so every row is printed as computed and checked against its
// bounds.
void rateTable(File& f, const ResultModel& m, const RateResults& r, const char* heading) {
    if (r.count <= 0) return;
    boundTableHead(f, m, heading);
    for (int b = 1; b <= r.count; ++b)
        for (int p = 1; p <= m.nper; ++p)
            boundRow(f, m,
                     {b, at(r.LO, b, p), at(r.OBJ, b, p), at(r.UP, b, p), at(r.MARG, b, p), 1});
}

// Positive members of group g are well numbers read from m.wells. Zero or negative members name
// pumping block -member, so -3 adds row 3 of pumpingBlocks.OBJ for that period. The members list
// must hold at least g entries.
double pumpingGroupTotal(const ResultModel& m, int g, int p) {
    double t = 0;
    for (int member : m.pumpingGroups.members[static_cast<size_t>(g - 1)])
        t += member > 0 ? wellRate(m, member, p) : at(m.pumpingBlocks.OBJ, -member, p);
    return t;
}

void groupTables(File& f, const ResultModel& m) {
    const GroupResults& pg = m.pumpingGroups;
    if (pg.count > 0) {
        boundTableHead(f, m, "Total Pumping Rates from Groups of Pumping Blocks [L^3/T]");
        for (int g = 1; g <= pg.count; ++g)
            for (int p = 1; p <= m.nper; ++p)
                boundRow(f, m,
                         {g, at(pg.LO, g, p), pumpingGroupTotal(m, g, p), at(pg.UP, g, p),
                          at(pg.MARG, g, p), at(pg.FLAG, g, p)});
    }
    const GroupResults& dg = m.diversionGroups;
    if (dg.count > 0) {
        boundTableHead(f, m, "Total Diversion Rates from Groups of Stream Diversions [L^3/T]");
        for (int g = 1; g <= dg.count; ++g) {
            const auto& members = dg.members[static_cast<size_t>(g - 1)];
            // Each member adds one tolerance to both bounds so that rounding in the summed rates
            // does not report a violation. With 4 members, lo drops and up rises by 0.00004, on
            // top of boundRow's own tolerance.
            const double widen = static_cast<double>(members.size()) * kReportTolerance;
            for (int p = 1; p <= m.nper; ++p) {
                double t = 0;
                for (int d : members) t += diversionRate(m, d, p);
                boundRow(f, m,
                         {g, at(dg.LO, g, p) - widen, t, at(dg.UP, g, p) + widen, at(dg.MARG, g, p),
                          at(dg.FLAG, g, p)});
            }
        }
    }
    const GroupResults& fg = m.flowGroups;
    if (fg.count > 0) {
        boundTableHead(f, m,
                       "Total Flow Rates from Groups of Pumping and Diversion Blocks [L^3/T]");
        for (int g = 1; g <= fg.count; ++g) {
            // Flow groups keep their wells and diversions in two parallel lists indexed by g-1.
            const auto& wells = fg.members[static_cast<size_t>(g - 1)];
            const auto& diversions = fg.diversionMembers[static_cast<size_t>(g - 1)];
            const double widen =
                static_cast<double>(wells.size() + diversions.size()) * kReportTolerance;
            for (int p = 1; p <= m.nper; ++p) {
                double t = 0;
                // Magnitudes are summed, so a well rate of -3 and a diversion rate of 2 give a
                // total of 5.
                for (int w : wells) t += std::fabs(wellRate(m, w, p));
                for (int d : diversions) t += std::fabs(diversionRate(m, d, p));
                boundRow(f, m,
                         {g, at(fg.LO, g, p) - widen, t, at(fg.UP, g, p) + widen, at(fg.MARG, g, p),
                          at(fg.FLAG, g, p)});
            }
        }
    }
}

// The time indices a kind is reported with: every period for kinds 1 to 10, the first for the
// others.
int timesOf(int kind, int nper) {
    return kSvKindTexts[static_cast<size_t>(kind)].perPeriod ? nper : 1;
}

// Realization 1 prints OBJ under the plain heading. Realization n above 1 prints
// realizationOBJ[n-2] under the realization heading, while the bounds and flags are shared by all
// realizations.
void stateTables(File& f, const ResultModel& m, int realization) {
    for (int k = 0; k < 15; ++k) {
        const KindResults& r = m.kinds[static_cast<size_t>(k)];
        if (r.count <= 0) continue;
        const SvKindText& text = kSvKindTexts[static_cast<size_t>(k)];
        boundTableHead(f, m, realization == 1 ? text.heading : text.headingRealization);
        const Mat<double>& values =
            realization == 1 ? r.OBJ : r.realizationOBJ[static_cast<size_t>(realization - 2)];
        // Only kinds 0 to 9 report their marginal; the other kinds print 0 in that column.
        for (int i = 1; i <= r.count; ++i)
            for (int t = 1; t <= timesOf(k, m.nper); ++t)
                boundRow(f, m,
                         {i, at(r.LO, i, t), at(values, i, t), at(r.UP, i, t),
                          k < 10 ? at(r.MARG, i, t) : 0.0, at(r.FLAG, i, t)});
    }
}

// Returns nullptr for any other type, and objectiveTables then prints the type number instead.
const char* objectiveTitle(int type) {
    switch (type) {
        case 1:
            return "\nLinear Objective Function:\n";
        case 2:
            return "\nQuadratic Objective Function:\n";
        case 500:
            return "\nInteger (Installation) Objective Function:\n";
        case 601:
            return "\nSum of Weighted Maximum Concentration Values Objective Function:\n";
        case 602:
            return "\nSum of Weighted Residual Contaminant Mass Values Objective Function:\n";
        case 603:
            return "\nSum of Weighted Concentration Values Objective Function:\n";
        case 604:
            return "\nSum of Weighted Mass Removal Values Objective Function:\n";
        default:
            return nullptr;
    }
}

// Each objective gets its own block: a rule, a title, a header and one row of lower bound, value,
// weight, upper bound and, when shown, marginal.
void objectiveTables(File& f, const ResultModel& m) {
    for (const ObjectiveResult& o : m.objectives) {
        line(f, '_', 96);
        if (const char* title = objectiveTitle(o.type))
            f.printf("%s", title);
        else
            f.printf("\nObjective Function Type %d:\n", o.type);
        f.printf("\n   Lower Bound        Value        Weight      Upper Bound");
        if (withMarginal(m)) f.printf("     Marginal");
        f.printf("\n%14.6lg%13.6lg%14.6lf%14.6lg", o.lo, o.value, o.weight, o.up);
        if (withMarginal(m)) f.printf("%13.3lf", o.marginal);
    }
}

// ---- Rate summaries ----

struct Totals {
    // Example: adding 3, -2 and 0 gives sum 1, absolute 5, positive 3 and negative -2.
    double sum = 0, absolute = 0, positive = 0, negative = 0;
    // A zero rate is added to positive, which leaves both sign totals unchanged.
    void add(double r) {
        sum += r;
        absolute += std::fabs(r);
        (r >= 0 ? positive : negative) += r;
    }
};

// Status 1 picks the optimal wording; every other status picks the computed wording.
const char* titleOf(const ResultModel& m, const char* optimal, const char* computed) {
    return m.status == 1 ? optimal : computed;
}

// A summary section: a line of underscores, the title in its optimal or computed form and the
// column header.
void sectionHead(File& f, const ResultModel& m, int underscores, const char* optimal,
                 const char* computed, const char* header) {
    line(f, '_', underscores);
    f.printf("%s", titleOf(m, optimal, computed));
    f.printf("%s", header);
}

// Splits each block's rate over its members in proportion to memberWeights. A block with no
// weights prints only a blank line. Diversion blocks use a wider first column to match their
// header.
void cellRates(File& f, const RateResults& r, int nper, bool diversion) {
    for (int b = 1; b <= r.count; ++b) {
        const std::vector<double>& weights = r.memberWeights[static_cast<size_t>(b - 1)];
        double total = 0;
        for (double w : weights) total += w;
        for (size_t c = 0; c < weights.size(); ++c)
            for (int p = 1; p <= nper; ++p) {
                // Example: a block rate of 10 with weights 1 and 3 gives a total of 4 and member
                // rates of 2.5 and 7.5. Weights summing to 0 print 0 for every member.
                const double rate = total != 0 ? at(r.OBJ, b, p) * weights[c] / total : 0.0;
                if (diversion)
                    f.printf("\n%7d%19d%17d%18.4lg", b, static_cast<int>(c + 1), p, rate);
                else
                    f.printf("\n%4d%19d%17d%18.4lg", b, static_cast<int>(c + 1), p, rate);
            }
        f.printf("\n");
    }
}

// Totals per period (over items) or per item (over periods) of a rate matrix.
Totals totalsOver(const Mat<double>& rates, int items, int nper, int index, bool byPeriod) {
    Totals t;
    // With byPeriod, index is a period and the sum runs over items 1..items. Otherwise index is an
    // item and the sum runs over periods 1..nper.
    if (byPeriod)
        for (int i = 1; i <= items; ++i) t.add(at(rates, i, index));
    else
        for (int p = 1; p <= nper; ++p) t.add(at(rates, index, p));
    return t;
}

// Row count of a rate matrix, taken from its row range. The well and diversion tables carry no
// separate count, so this sizes them.
int itemsOf(const Mat<double>& rates) {
    return rates.allocated() ? static_cast<int>(rates.rowHi() - rates.rowLo() + 1) : 0;
}

void wellSummaries(File& f, const ResultModel& m) {
    const int wells = itemsOf(m.wells);
    // No wells means no well sections at all.
    if (wells <= 0) return;
    sectionHead(f, m, 96, "\nSummary of Optimal Pumping Rates By Time [L^3/T]",
                "\nSummary of Computed Pumping Rates By Time [L^3/T]",
                "\n\nStress Period    Sum of Pumping Rates    Sum of Absolute Pumping Rates    Sum "
                "of Positive Pumping Rates      Sum of Negative Pumping Rates");
    for (int p = 1; p <= m.nper; ++p) {
        const Totals t = totalsOver(m.wells, wells, m.nper, p, true);
        f.printf("\n%8d%26.3lg%32.3lg%33.3lg%35.3lg", p, t.sum, t.absolute, t.positive, t.negative);
    }
    // The by-well section is written only when there is more than one stress period.
    if (m.nper <= 1) return;
    sectionHead(f, m, 96, "\nSummary of Optimal Pumping Rates By Well [L^3/T]",
                "\nSummary of Computed Pumping Rates By Well [L^3/T]",
                "\n\nPumping Well     Sum of Pumping Rates    Sum of Absolute Pumping Rates    Sum "
                "of Positive Pumping Rates      Sum of Negative Pumping Rates");
    for (int w = 1; w <= wells; ++w) {
        const Totals t = totalsOver(m.wells, wells, m.nper, w, false);
        f.printf("\n%8d%26.4lg%32.4lg%33.4lg%35.4lg", w, t.sum, t.absolute, t.positive, t.negative);
    }
}

void diversionSummaries(File& f, const ResultModel& m) {
    const int diversions = itemsOf(m.diversions);
    // No diversions means no diversion sections at all.
    if (diversions <= 0) return;
    sectionHead(f, m, 96, "\nSummary of Optimal Diversion Rates By Time [L^3/T]",
                "\nSummary of Computed Diversion Rates By Time [L^3/T]",
                "\n\nStress Period    Sum of Diversion Rates    Sum of Absolute Diversion Rates    "
                "Sum of Positive Diversion Rates      Sum of Negative Diversion Rates");
    for (int p = 1; p <= m.nper; ++p) {
        const Totals t = totalsOver(m.diversions, diversions, m.nper, p, true);
        f.printf("\n%8d%27.4lg%35.4lg%35.4lg%37.4lg", p, t.sum, t.absolute, t.positive, t.negative);
    }
    sectionHead(
        f, m, 96, "\nSummary of Optimal Diversion Rates By Diversion Location [L^3/T]",
        "\nSummary of Computed Diversion Rates By Diversion Location [L^3/T]",
        "\n\nStream Diversion     Sum of Diversion Rates    Sum of Absolute Diversion Rates "
        "   Sum of Positive Diversion Rates      Sum of Negative Diversion Rates");
    // Only the per-diversion rows depend on having more than one period.
    if (m.nper <= 1) return;
    for (int d = 1; d <= diversions; ++d) {
        const Totals t = totalsOver(m.diversions, diversions, m.nper, d, false);
        f.printf("\n%12d%27.4lg%35.4lg%35.4lg%37.4lg", d, t.sum, t.absolute, t.positive,
                 t.negative);
    }
}

// Writes totals by period, totals by block when nper > 1, and then the per-member split from
// cellRates. The member table is written whatever the number of periods.
void pumpingBlockSummaries(File& f, const ResultModel& m) {
    const RateResults& r = m.pumpingBlocks;
    if (r.count <= 0) return;
    sectionHead(
        f, m, 96, "\nSummary of Optimal Pumping Rates for Blocks By Time [L^3/T]",
        "\nSummary of Computed Pumping Rates for Blocks By Time [L^3/T]",
        "\n\nStress Period  Sum of P. Rates  Sum of Abs. P. Rates  Sum of Pos. P. Rates  Sum "
        "of Neg. P.Rates");
    for (int p = 1; p <= m.nper; ++p) {
        const Totals t = totalsOver(r.OBJ, r.count, m.nper, p, true);
        f.printf("\n%8d%19.4lg%20.4lg%20.4lg%20.4lg", p, t.sum, t.absolute, t.positive, t.negative);
    }
    if (m.nper > 1) {
        sectionHead(
            f, m, 96, "\nSummary of Optimal Pumping Rates By Block [L^3/T]",
            "\nSummary of Computed Pumping Rates By Block [L^3/T]",
            "\n\nBlock     Sum of P. Rates  Sum of Abs. P. Rates  Sum of Pos. P. Rates  Sum "
            "of Neg. P.Rates");
        for (int b = 1; b <= r.count; ++b) {
            const Totals t = totalsOver(r.OBJ, r.count, m.nper, b, false);
            f.printf("\n%4d%19.4lg%20.4lg%20.4lg%20.4lg", b, t.sum, t.absolute, t.positive,
                     t.negative);
        }
    }
    sectionHead(f, m, 96, "\nOptimal Pumping Rates for Individual Cells inside Blocks [L^3/T]",
                "\nComputed Pumping Rates for Individual Cells inside Blocks [L^3/T]",
                "\n\nBlock       Cell Number    Stress Period    Pumping Rate");
    cellRates(f, r, m.nper, false);
}

void diversionBlockSummaries(File& f, const ResultModel& m) {
    const RateResults& r = m.diversionBlocks;
    // Without diversion blocks, none of the three sections below is written.
    if (r.count <= 0) return;
    // These sections use a 91-character rule instead of the 96 used elsewhere.
    sectionHead(
        f, m, 91,
        "\nSummary of Optimal Diversion Rates for Stream Diversion Blocks By "
        "Time [L^3/T]",
        "\nSummary of Computed Diversion Rates for Stream Diversion Blocks By "
        "Time [L^3/T]",
        "\n\nStress Period    Sum of Div. Rates   Sum of Abs. Div. Rates   Sum of Pos. Div. "
        "Rates     Sum of Neg. Div. Rates");
    for (int p = 1; p <= m.nper; ++p) {
        const Totals t = totalsOver(r.OBJ, r.count, m.nper, p, true);
        f.printf("\n%8d%19.4lg%29.4lg%33.4lg%35.4lg", p, t.sum, t.absolute, t.positive, t.negative);
    }
    if (m.nper > 1) {
        sectionHead(
            f, m, 91, "\nSummary of Optimal Diversion Rates By Stream Diversion Block[L^3/T]",
            "\nSummary of Computed Diversion Rates By Diversion Block [L^3/T]",
            "\n\nDiversion Block  Sum of Diversion Rates   Sum of Absolute Diversion Rates   "
            "Sum of Positive Diversion Rates     Sum of Negative Diversion Rates");
        for (int b = 1; b <= r.count; ++b) {
            const Totals t = totalsOver(r.OBJ, r.count, m.nper, b, false);
            f.printf("\n%8d%19.4lg%29.4lg%33.4lg%35.4lg", b, t.sum, t.absolute, t.positive,
                     t.negative);
        }
    }
    sectionHead(f, m, 91,
                "\nOptimal Diversion Rates for Individual Diversions inside Stream "
                "Diversion Blocks [L^3/T]",
                "\nComputed Diversion Rates for Individual Diversions inside Stream "
                "Diversion Blocks [L^3/T]",
                "\n\nBlock     Number    Stress Period    Diversion Rate");
    // Diversion members print with the wider first column.
    cellRates(f, r, m.nper, true);
}

// ---- ANALYSIS.OUT ----

void comparisonRow(File& f, KindResults& r, int i, int t, bool withTime, bool accuracyTracking,
                   bool& violated) {
    // opt comes from OBJ, the optimization value. sim comes from MARG, which readValtoSim fills
    // with the second number of each VALTO.SIM pair.
    const double opt = at(r.OBJ, i, t), sim = at(r.MARG, i, t);
    // Cells not flagged 1 were outside the optimization. They print stars for the optimized value
    // and only the simulated value, with no difference and no bound check. Values above 1e14
    // switch to exponent notation to fit the 22-wide column.
    if (at(r.FLAG, i, t) != 1) {
        if (withTime) {
            if (sim > 1e14)
                f.printf("\n%4d%6d     ***************%22.3E", i, t, sim);
            else
                f.printf("\n%4d%6d     ***************%22.4lf", i, t, sim);
        } else {
            if (sim > 1e14)
                f.printf("\n%4d     ***************%22.3E", i, sim);
            else
                f.printf("\n%4d     ***************%22.4lf", i, sim);
        }
        return;
    }
    // The difference is optimized minus simulated, and the percentage is relative to the simulated
    // value.
    const double diff = opt - sim;
    double pct = 0;
    if (withTime) {
        if (static_cast<long long>(sim) != 0) pct = diff / sim * 100;
        f.printf("\n%4d%6d%20.4lf%22.4lf%20.4lf%21.3lf", i, t, opt, sim, diff, pct);
    } else {
        // A simulated value of 0 gives a percentage difference of 0 instead of a division by 0.
        if (sim != 0) pct = diff / sim * 100;
        f.printf("\n%4d%20.4lf%22.4lf%20.4lf%21.3lf", i, opt, sim, diff, pct);
    }
    const double lo = at(r.LO, i, t), up = at(r.UP, i, t);
    // The negated form also counts a NaN simulated value as below the lower bound.
    if (!(sim >= lo)) {
        f.printf("    L  %12.3lf", lo);
        violated = true;
    }
    if (sim > up) {
        f.printf("    U  %12.3lf", up);
        violated = true;
    }
    // ANN is set to 0 for this cell when the difference exceeds 0.05 percent or 0.01 absolute, or
    // whenever accuracy tracking is off. A close match leaves ANN as it was. The rowHi and colHi
    // checks keep the write inside ANN, which may be smaller than the kind's table.
    if (r.ANN.allocated() && i <= r.ANN.rowHi() && t <= r.ANN.colHi() &&
        (std::fabs(pct) > 0.05 || std::fabs(diff) > 0.01 || !accuracyTracking))
        r.ANN(i, t) = 0;
}

// Writes the comparison for kind k and returns whether any simulated value broke a bound. Kinds
// below 10 list every period, and the rest list only the first time index.
bool comparisonTable(File& f, ResultModel& m, int k) {
    KindResults& r = m.kinds[static_cast<size_t>(k)];
    if (r.count <= 0) return false;
    const SvKindText& text = kSvKindTexts[static_cast<size_t>(k)];
    const std::string title = text.analysisTitle;
    f.printf("\n\n\t\t%s\n\t", title.c_str());
    // The rule under the title is the title length plus 16 characters.
    f.printf("%s", std::string(title.size() + 16, '=').c_str());
    const bool withTime = k < 10;
    if (withTime) {
        f.printf("\n\n              %s     %s                                ", text.analysisLabel,
                 text.analysisLabel);
        f.printf(
            "\n Loc  Time    in Optimization.\tin Simulation  Dif.  Perc. Dif. Violated "
            "Bound");
    } else {
        f.printf(
            "\n\n                 %s Calculated\t%s Calculated                            "
            "                   Violated",
            text.analysisLabel, text.analysisLabel);
        f.printf(
            "\n Loc               in Optimization\tin Simulation        Difference   "
            "Percentage Difference      Bound");
    }
    line(f, '_', 111);
    // This flag is shared by all rows through comparisonRow's reference parameter and is only ever
    // set to true.
    bool violated = false;
    for (int i = 1; i <= r.count; ++i)
        for (int t = 1; t <= (withTime ? m.nper : 1); ++t)
            comparisonRow(f, r, i, t, withTime, m.accuracyTracking, violated);
    line(f, '_', 111);
    return violated;
}

// ---- Building the result model ----

template <typename T>
void copyInto(Mat<T>& to, const Mat<T>& from, int rows, int cols, const char* name) {
    // Creates a 1-based rows × cols matrix and fills it from from, reading missing cells as 0.
    // This makes the model's shape independent of how the input matrix was sized.
    to.create(1, rows, 1, cols, name);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) to(r, c) = at(from, r, c);
}

template <typename T>
void copyVecInto(Mat<T>& to, const Vec<T>& from, int rows, const char* name) {
    // Copies a vector into column 1 of a 1-based matrix, reading indices outside the vector as 0.
    to.create(1, rows, 1, 1, name);
    for (int r = 1; r <= rows; ++r)
        to(r, 1) = from.allocated() && r >= from.lo() && r <= from.hi() ? from[r] : T{};
}

// Returns the first counts[g] entries of row g of list. A group without a count entry yields an
// empty list, and missing list cells become 0.
std::vector<int> membersOf(const Vec<int>& counts, const Mat<int>& list, int g) {
    std::vector<int> members;
    const int n = counts.allocated() && g <= counts.hi() ? counts[g] : 0;
    for (int k = 1; k <= n; ++k) members.push_back(at(list, g, k));
    return members;
}

}  // namespace

// Maps a solver status to the text printed after Model Status. Any code outside 0 to 14 gives the
// unknown-error text.
const char* modelStatusText(int code) {
    switch (code) {
        case 0:
            return "WARNING - INFEASIBLE PROBLEM.";
        case 1:
            return "OPTIMAL SOLUTION FOUND";
        case 2:
            return "LOCAL OPTIMAL SOLUTION";
        case 3:
            return "UNBOUNDED SOLUTION SPACE";
        case 4:
            return "INFEASIBLE  PROBLEM";
        case 5:
            return "LOCAL INFEASIBLE";
        case 6:
            return "INTERMEDIATE INFEASIBLE";
        case 7:
            return "INTERMEDIATE NONOPTIMAL";
        case 8:
            return "INTEGER OPTIMAL SOLUTION FOUND";
        case 9:
            return "INTERMEDIATE NON-INTEGER";
        case 10:
            return "INTEGER INFEASIBLE";
        case 11:
            return "WARNING - BOUND OF OBJECTIVE FUNCTION VALUE VIOLATED.";
        case 12:
            return "WARNING - TOTAL PUMPING CONSTRAINTS VIOLATED.";
        case 13:
            return "WARNING - The rates for the user specified periods do not equal each other.";
        case 14:
            return "WARNING - Total number of wells activated is violated.";
        default:
            return "WARNING - UNKNOWN ERROR.";
    }
}

// Builds the ResultModel from the run's problem model and solution vector. The bounds and flags
// are copied into 1-based matrices sized by stirLayout, with missing input cells read as 0. Block
// and kind values are taken from values at positions given by the layout, and group member lists
// and gradient point pairs come from the constraints.
ResultModel resultModel(const RunContext& s, const std::vector<double>& values, int status,
                        double objective, const std::vector<double>& objectiveValues) {
    const ProblemModel& pm = s.problem;
    const StirLayout layout = stirLayout(pm);
    const RhsModel& rhs = pm.rhs;
    const ConstraintsModel& c = pm.constraints;
    const StimuliModel& st = pm.stimuli;
    const int nper = layout.nper;
    ResultModel m;
    m.dataFolder = s.folders.data;
    m.status = status;
    m.objective = objective;
    m.operation = s.problem.stimuli.OP;
    // A QERN of 0 becomes 3. That hides the marginal column and makes writeOptOut write VALTO.SIM
    // first.
    m.qern = s.problem.stimuli.QERN != 0 ? s.problem.stimuli.QERN : 3;
    m.nper = nper;
    const ObjectivesModel& o = pm.objectives;
    // objectiveValues may be shorter than NOBJ; the missing entries read as 0.
    for (int i = 1; i <= o.NOBJ; ++i)
        m.objectives.push_back({o.OBJTYPE[i], o.OBJLO[i],
                                static_cast<size_t>(i) <= objectiveValues.size()
                                    ? objectiveValues[static_cast<size_t>(i - 1)]
                                    : 0.0,
                                o.OBJWT[i], o.OBJUP[i],
                                o.OBJMARG.allocated() ? o.OBJMARG[i] : 0.0});
    m.wells.create(1, layout.wells, 1, nper, "POBJ");
    m.diversions.create(1, layout.diversions, 1, nper, "DOBJ");

    // Fills one block table. Bounds are copied with missing cells as 0, OBJ is read from values at
    // layout.index(p, offset + b), and each block's member weights are read from row b of weights,
    // their number given by members[b].
    auto rates = [&](RateResults& r, int count, int offset, const Mat<double>& lo,
                     const Mat<double>& up, const Vec<int>& members, const Mat<double>& weights) {
        r.count = count;
        copyInto(r.LO, lo, count, nper, "LO");
        copyInto(r.UP, up, count, nper, "UP");
        r.OBJ.create(1, count, 1, nper, "OBJ");
        r.MARG.create(1, count, 1, nper, "MARG");
        for (int b = 1; b <= count; ++b) {
            for (int p = 1; p <= nper; ++p) r.OBJ(b, p) = values[layout.index(p, offset + b)];
            std::vector<double> w;
            const int n = members.allocated() && b <= members.hi() ? members[b] : 0;
            for (int k = 1; k <= n; ++k) w.push_back(at(weights, b, k));
            r.memberWeights.push_back(std::move(w));
        }
    };
    // Block variables follow all wells and diversions in the layout. Example: 4 wells, 2
    // diversions and 3 pumping blocks put pumping block 1 at variable 7 and diversion block 1 at
    // variable 10 of each period.
    const int firstBlock = layout.wells + layout.diversions;
    rates(m.pumpingBlocks, layout.pumpingBlocks, firstBlock, rhs.WBLO, rhs.WBUP, st.NINWB,
          st.UNITWB);
    rates(m.diversionBlocks, layout.diversionBlocks, firstBlock + layout.pumpingBlocks, rhs.DBLO,
          rhs.DBUP, st.NINDB, st.UNITDB);

    // Copies a group's bounds and flags and creates MARG for readValtoSim to fill. The member
    // lists are added separately below.
    auto groups = [&](GroupResults& g, int count, const Mat<double>& lo, const Mat<double>& up,
                      const Mat<int>& flag) {
        g.count = count;
        copyInto(g.LO, lo, count, nper, "LO");
        copyInto(g.UP, up, count, nper, "UP");
        copyInto(g.FLAG, flag, count, nper, "FLAG");
        g.MARG.create(1, count, 1, nper, "MARG");
    };
    groups(m.pumpingGroups, c.NGROUPS, rhs.PGLO, rhs.PGUP, rhs.PGFLAG);
    groups(m.diversionGroups, c.NDGROUPS, rhs.DGLO, rhs.DGUP, rhs.DGFLAG);
    groups(m.flowGroups, c.NPDGROUPS, rhs.PDGLO, rhs.PDGUP, rhs.PDGFLAG);
    // One member list is pushed per group, in group order, so members[g-1] lines up with row g of
    // the bound matrices.
    for (int g = 1; g <= c.NGROUPS; ++g)
        m.pumpingGroups.members.push_back(membersOf(c.NPINPGRP, c.PINPGRP, g));
    for (int g = 1; g <= c.NDGROUPS; ++g)
        m.diversionGroups.members.push_back(membersOf(c.NDINDGRP, c.DINDGRP, g));
    for (int g = 1; g <= c.NPDGROUPS; ++g) {
        m.flowGroups.members.push_back(membersOf(c.NPINPDGRP, c.PINPDGRP, g));
        m.flowGroups.diversionMembers.push_back(membersOf(c.NDINPDGRP, c.DINPDGRP, g));
    }

    struct Bounds {
        const Mat<int>* flag;
        const Mat<double>*lo, *up;
    };
    // Bound and flag matrices for kinds 0 to 13, in kind order. Kind 14 reads its bounds from
    // vectors instead, so it has no entry here.
    const Bounds bounds[14] = {
        {&rhs.HDFLAG, &rhs.HDLO, &rhs.HDUP},
        {&rhs.GRDFLAG, &rhs.GRDLO, &rhs.GRDUP},
        {&rhs.SFLFLAG, &rhs.SFLLO, &rhs.SFLUP},
        {&rhs.STGFLAG, &rhs.STGLO, &rhs.STGUP},
        {&rhs.DRIFLAG, &rhs.DRILO, &rhs.DRIUP},
        {&rhs.DRIGRPFLAG, &rhs.DRIGRPLO, &rhs.DRIGRPUP},
        {&rhs.RVIFLAG, &rhs.RVILO, &rhs.RVIUP},
        {&rhs.RVIGRPFLAG, &rhs.RVIGRPLO, &rhs.RVIGRPUP},
        {&rhs.STIFLAG, &rhs.STILO, &rhs.STIUP},
        {&rhs.STIGRPFLAG, &rhs.STIGRPLO, &rhs.STIGRPUP},
        {&rhs.CMAXFLAG, &rhs.CMAXLO, &rhs.CMAXUP},
        {&rhs.RESMASFLAG, &rhs.RESMASLO, &rhs.RESMASUP},
        {&rhs.CONCFLAG, &rhs.CONCLO, &rhs.CONCUP},
        {&rhs.MassRemovalFlag, &rhs.MassRemovalLo, &rhs.MassRemovalUp},
    };
    for (int k = 0; k < 15; ++k) {
        KindResults& r = m.kinds[static_cast<size_t>(k)];
        const SvKind kind = static_cast<SvKind>(k);
        r.count = layout.count(kind);
        // Kinds 0 to 13 keep one column per period, while kind 14 has a single time index.
        const int times = k < 14 ? nper : 1;
        if (k < 14) {
            copyInto(r.FLAG, *bounds[k].flag, r.count, times, "FLAG");
            copyInto(r.LO, *bounds[k].lo, r.count, times, "LO");
            copyInto(r.UP, *bounds[k].up, r.count, times, "UP");
        } else {
            copyVecInto(r.FLAG, rhs.UserDefinedVariableFlag, r.count, "FLAG");
            copyVecInto(r.LO, rhs.UserDefinedVariableLo, r.count, "LO");
            copyVecInto(r.UP, rhs.UserDefinedVariableUp, r.count, "UP");
        }
        r.OBJ.create(1, r.count, 1, times, "OBJ");
        r.MARG.create(1, r.count, 1, times, "MARG");
        // A kind's items at one time index sit together in values, starting at svIndex(t, kind),
        // with item i at offset i-1.
        for (int i = 1; i <= r.count; ++i)
            for (int t = 1; t <= times; ++t)
                r.OBJ(i, t) = values[layout.svIndex(t, kind) + static_cast<size_t>(i - 1)];
    }
    // The gradient point pairs are kept in order, because the kind-1 records in VALTO.SIM carry
    // these pairs and are matched against them when read.
    for (int i = 1; i <= c.NGRD; ++i) {
        m.gradientPoint1.push_back(c.HDGRD1.allocated() ? c.HDGRD1[i] : 0);
        m.gradientPoint2.push_back(c.HDGRD2.allocated() ? c.HDGRD2[i] : 0);
    }
    return m;
}

// The summaries follow a fixed order: wells, diversions, pumping blocks, then diversion blocks.
// Each one is skipped when it has no items.
void writeRateSummaries(File& f, const ResultModel& m) {
    wellSummaries(f, m);
    diversionSummaries(f, m);
    pumpingBlockSummaries(f, m);
    diversionBlockSummaries(f, m);
}

// Writes OPT.OUT in folder, replacing any earlier file. With qern 3 or 4, VALTO.SIM is written
// before it.
void writeOptOut(const ResultModel& m, const std::string& folder) {
    if (m.qern == 3 || m.qern == 4) writeValtoSim(m, folder);
    File f = openOrStop(folder, "OPT.OUT", "wt");
    f.printf("RUN Location: %s", m.dataFolder.c_str());
    f.printf("\n\n");
    f.printf("%s", kBanner);
    f.printf("\n\t\t%s", std::string(53, '_').c_str());
    // The model status is shown only when operation exceeds 1. Otherwise the run is labelled as
    // the best simulated strategy.
    if (m.operation > 1)
        f.printf("\n\nModel Status:\t%s", modelStatusText(m.status));
    else
        f.printf("\n\t\t\tBEST SIMULATED STRATEGY\n");
    f.printf("\nObjective Value:\t%30.25G", m.objective);
    if (m.status == 11) f.printf("Objective Function Constraint Violated");
    // Stochastic blocks appear only for stochastic models whose operation is not 4. Otherwise the
    // state tables are written once, for realization 1.
    const bool stochasticBlocks = m.stochastic && m.operation != 4;
    if (stochasticBlocks) {
        f.printf("\n\n%s", std::string(50, '-').c_str());
        f.printf("\n************STOCHASTIC MODEL RESULTS**************");
        for (size_t r = 0; r < m.realizationObjectives.size(); ++r)
            f.printf("\nObjective Value MR%d:\t%15.6lf", static_cast<int>(r + 1),
                     m.realizationObjectives[r]);
        f.printf("\n%s\n", std::string(50, '-').c_str());
    }
    objectiveTables(f, m);
    rateTable(f, m, m.pumpingBlocks, "Groundwater Pumping Rates For Pumping Blocks [L^3/T]");
    rateTable(f, m, m.diversionBlocks, "Groundwater Diversion Rates [L^3/T]");
    groupTables(f, m);
    const int realizations = stochasticBlocks ? m.realizations : 1;
    for (int i = 1; i <= realizations; ++i) {
        if (stochasticBlocks) {
            f.printf("\n\n%s", std::string(50, '-').c_str());
            f.printf("\n\nSTOCHASTIC MODEL RESULTS MR%d", i);
            f.printf("\n\n%s", std::string(50, '-').c_str());
        }
        stateTables(f, m, i);
    }
    if (stochasticBlocks) {
        f.printf("\n\n%s", std::string(50, '-').c_str());
        f.printf("\n\nEND STOCHASTIC MODEL RESULTS");
        f.printf("\n\n%s", std::string(50, '-').c_str());
    }
    writeRateSummaries(f, m);
    f.close();
}

// Writes one record per item in a fixed order: status and objective, objectives, then well,
// diversion, pumping-block and diversion-block rates per period. These are followed by a
// placeholder per flagged group cell, the state values of kinds 0 to 13, and the flagged user
// values. readValtoSim reads in the same order, so both must change together.
void writeValtoSim(const ResultModel& m, const std::string& folder) {
    File f = openOrStop(folder, "VALTO.SIM", "wt");
    f.printf("\n%10d %35.7lf", m.status, m.objective);
    auto pair = [&f](double a, double b) { f.printf("\n%35.7lf %35.7lf", a, b); };
    // Each pair's second number is written as 0.
    for (const ObjectiveResult& o : m.objectives) pair(o.value, 0);
    for (const Mat<double>* rates :
         {&m.wells, &m.diversions, &m.pumpingBlocks.OBJ, &m.diversionBlocks.OBJ})
        for (int i = 1; i <= itemsOf(*rates); ++i)
            for (int p = 1; p <= m.nper; ++p) pair(at(*rates, i, p), 0);
    // Groups contribute only 0 0 placeholders, one per cell whose flag is above 0.
    for (const GroupResults* g : {&m.pumpingGroups, &m.diversionGroups, &m.flowGroups})
        for (int i = 1; i <= g->count; ++i)
            for (int p = 1; p <= m.nper; ++p)
                if (at(g->FLAG, i, p) > 0) pair(0, 0);
    for (int k = 0; k < 14; ++k) {
        const KindResults& r = m.kinds[static_cast<size_t>(k)];
        // Kind 1 writes every cell, flagged or not, as a four-field record: the item's two
        // gradient points, its value and 0. This needs one gradient pair per kind-1 item.
        if (k == 1) {
            for (int i = 1; i <= r.count; ++i)
                for (int p = 1; p <= m.nper; ++p)
                    f.printf("\n%d %d %lf %lf", m.gradientPoint1[static_cast<size_t>(i - 1)],
                             m.gradientPoint2[static_cast<size_t>(i - 1)], at(r.OBJ, i, p), 0.0);
            continue;
        }
        for (int i = 1; i <= r.count; ++i)
            for (int p = 1; p <= m.nper; ++p)
                if (at(r.FLAG, i, p) > 0) pair(at(r.OBJ, i, p), 0);
    }
    const KindResults& user = m.kinds[14];
    // The user kind has a single time index, and a flag of at least 1 selects a cell.
    for (int i = 1; i <= user.count; ++i)
        if (at(user.FLAG, i, 1) >= 1) pair(at(user.OBJ, i, 1), 0);
    f.close();
}

// Reads VALTO.SIM in the order writeValtoSim writes it. A missing file stops the run with code 1,
// and each failed read reports error 601.
void readValtoSim(RunContext& s, ResultModel& m, const std::string& folder) {
    std::string text;
    if (!readWholeFile(joinPath(folder, "VALTO.SIM"), text))
        stopWith("Cannot open " + joinPath(folder, "VALTO.SIM") + ".", 1);
    Scanner in(text);
    auto fail = [&s] { report(s, 601, 0, 0, "VALTO.SIM"); };
    auto pair = [&](double& a, double& b) {
        // If the first read fails, the second is not attempted.
        if (!in.readDouble(a) || !in.readDouble(b)) fail();
    };
    if (!in.readInt(m.status) || !in.readDouble(m.objective)) fail();
    for (ObjectiveResult& o : m.objectives) pair(o.value, o.marginal);
    // Holds the numbers this model does not keep: the second number of well and diversion pairs
    // and the first number of group pairs.
    double ignored = 0;
    for (int i = 1; i <= itemsOf(m.wells); ++i)
        for (int p = 1; p <= m.nper; ++p) pair(m.wells(i, p), ignored);
    for (int i = 1; i <= itemsOf(m.diversions); ++i)
        for (int p = 1; p <= m.nper; ++p) pair(m.diversions(i, p), ignored);
    for (RateResults* r : {&m.pumpingBlocks, &m.diversionBlocks})
        for (int i = 1; i <= r->count; ++i)
            for (int p = 1; p <= m.nper; ++p) pair(r->OBJ(i, p), r->MARG(i, p));
    for (GroupResults* g : {&m.pumpingGroups, &m.diversionGroups, &m.flowGroups})
        for (int i = 1; i <= g->count; ++i)
            for (int p = 1; p <= m.nper; ++p)
                if (at(g->FLAG, i, p) > 0) pair(ignored, g->MARG(i, p));
    for (int k = 0; k < 14; ++k) {
        KindResults& r = m.kinds[static_cast<size_t>(k)];
        for (int i = 1; i <= r.count; ++i)
            for (int p = 1; p <= m.nper; ++p) {
                // Each kind-1 record carries its point pair. The value and its second number are
                // stored only when the pair matches a known gradient and the cell is flagged;
                // otherwise the record is read and dropped.
                if (k == 1) {
                    int a = 0, b = 0;
                    double v = 0, w = 0;
                    if (!in.readInt(a) || !in.readInt(b) || !in.readDouble(v) || !in.readDouble(w))
                        fail();
                    bool known = false;
                    for (size_t g = 0; g < m.gradientPoint1.size(); ++g)
                        known = known || (m.gradientPoint1[g] == a && m.gradientPoint2[g] == b);
                    if (known && at(r.FLAG, i, p) > 0) {
                        r.OBJ(i, p) = v;
                        r.MARG(i, p) = w;
                    }
                } else if (at(r.FLAG, i, p) > 0) {
                    pair(r.OBJ(i, p), r.MARG(i, p));
                }
            }
    }
    KindResults& user = m.kinds[14];
    for (int i = 1; i <= user.count; ++i)
        if (at(user.FLAG, i, 1) >= 1) pair(user.OBJ(i, 1), user.MARG(i, 1));
}

// Writes the comparison for one realization and returns whether any bound was broken. A
// non-stochastic model always uses realization 1 and overwrites ANALYSIS.OUT. A stochastic model
// deletes the file at realization 1 and appends every realization, writing the header only once.
bool writeAnalysisSection(ResultModel& m, const std::string& folder, int realization) {
    if (!m.stochastic) realization = 1;
    if (m.stochastic && realization == 1) deleteFile(folder, "ANALYSIS.OUT");
    File f = openOrStop(folder, "ANALYSIS.OUT", m.stochastic ? "at" : "wt");
    if (realization == 1) {
        f.printf("RUN Location: %s", m.dataFolder.c_str());
        f.printf("\n\n");
        f.printf("%s\n\n\t\t\tOptimal Strategy Analysis", kBanner);
        f.printf("\n\t%s\n", std::string(64, '_').c_str());
    }
    if (m.stochastic) {
        f.printf("\n");
        f.printf("\n\t\t%s", std::string(34, '*').c_str());
        f.printf("\n\t\t REALIZATION %d", realization);
        f.printf("\n\t\t%s", std::string(34, '*').c_str());
        f.printf("\n");
    }
    f.printf("\nObjective Value:\t%25.20G", m.objective);
    if (m.status == 11) f.printf("Objective Function Constraint Violated");
    bool violated = false;
    // comparisonTable is called before the ||, so every kind's table is written even after a
    // violation has been found.
    for (int k = 0; k < 15; ++k) violated = comparisonTable(f, m, k) || violated;
    if (violated)
        f.printf("\n\nWARNING: some bounds are violated. Examine above results for details\n\n");
    f.close();
    return violated;
}

namespace {

// Computes per-cell statistics over n runs from accumulated sums: the average is ANAVG/n, the
// variance is ANVAR/n minus the squared average, and the reliability is (n - ANFAIL)/n. n must be
// above 0.
void monteCarloTable(File& f, const ResultModel& m, const MonteCarloKind& acc, int k, int n) {
    const KindResults& r = m.kinds[static_cast<size_t>(k)];
    if (r.count <= 0) return;
    const SvKindText& text = kSvKindTexts[static_cast<size_t>(k)];
    const std::string title = text.monteCarloTitle;
    f.printf("\n\n\t\t%s\n\t", title.c_str());
    f.printf("%s", std::string(title.size() + 16, '=').c_str());
    f.printf("\n\n                 %s Calculated\t%s Calculated in Monte Carlo Simulation",
             text.monteCarloLabel, text.monteCarloLabel);
    // Here kinds 0 to 13 list every period, whereas the analysis tables do so only for kinds below
    // 10.
    const bool withTime = k < 14;
    if (withTime)
        f.printf(
            "\n Loc  Time        in Optimization\t     Minimum\t\tMaximum               "
            "Average\t   Standard Deviation\t    Reliability");
    else
        f.printf(
            "\n Loc              in Optimization\t     Minimum\t\tMaximum               "
            "Average\t   Standard Deviation\t    Reliability");
    line(f, '_', 135);
    for (int i = 1; i <= r.count; ++i)
        for (int t = 1; t <= (withTime ? m.nper : 1); ++t) {
            const double average = at(acc.ANAVG, i, t) / n;
            // Example: n = 10, ANAVG 20 and ANVAR 220 give an average of 2, a variance of 22 - 4 =
            // 18 and a deviation of about 4.243.
            const double variance = at(acc.ANVAR, i, t) / n - average * average;
            // A variance at or below 1e-6, including a small negative one from rounding, prints a
            // deviation of 0.
            const double deviation = variance > 1e-6 ? std::sqrt(variance) : 0.0;
            // Example: 100 runs with 5 failures give a reliability of 0.95.
            const double reliability = static_cast<double>(n - at(acc.ANFAIL, i, t)) / n;
            if (withTime)
                f.printf("\n%4d%6d", i, t);
            else
                f.printf("\n%4d", i);
            // The optimized value is shown only for cells flagged 1; other cells print 20 stars.
            if (at(r.FLAG, i, t) == 1)
                f.printf("%20.4lf", at(r.OBJ, i, t));
            else
                f.printf("%s", std::string(20, '*').c_str());
            f.printf("%22.4lf%20.4lf%21.4lf%20.4lf%21.3lf", at(acc.ANMIN, i, t),
                     at(acc.ANMAX, i, t), average, deviation, reliability);
        }
    line(f, '_', 135);
}

}  // namespace

// Appends the Monte Carlo section to the file at path, leaving its earlier content in place. A
// file that cannot be opened stops the run with code 1.
void appendMonteCarloSection(const ResultModel& m, const std::array<MonteCarloKind, 15>& kinds,
                             int simulations, double reliabilityPercent, const std::string& path) {
    File f = File::open(path, "at");
    if (!f) stopWith("Cannot open " + path + ".", 1);
    f.printf("\n\n\t\t Monte Carlo Analysis of Optimal Strategy");
    f.printf("\n\t%s\n", std::string(64, '_').c_str());
    // Without simulations there is nothing to average; the tables would divide by zero.
    if (simulations > 0)
        for (int k = 0; k < 15; ++k)
            monteCarloTable(f, m, kinds[static_cast<size_t>(k)], k, simulations);
    // The estimated reliability line is written even when simulations is 0 and no tables were
    // printed.
    f.printf("\n\nEstimated Reliability = %15.3lg %% (based on %d simulations)", reliabilityPercent,
             simulations);
    f.close();
}

}  // namespace valto
