// OPT.OUT: the optimal (or best simulated) strategy with its bounds and rate summaries.
#include <cmath>
#include <string>

#include "core/folders.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "formats/stir_file.h"
#include "formats/sv_kinds.h"
#include "input/problem.h"
#include "input/run_context.h"
#include "results/report_text.h"
#include "results/reports.h"

namespace valto {

using namespace reporting;

namespace {

// ---- OPT.OUT bound tables ----

struct BoundRow {
    // Row index printed in the first column: the block, group or state-variable number, repeated
    // once for each stress period or time index.
    int number;
    double lo, value, up, marginal;
    // 1 marks a value computed in the optimization; any other value prints "xxxxxxx" in place of
    // the value and drops the bound checks.
    int flag;
};

// Every bound table starts this way: 96 underscores, the heading prefixed "Optimal" when status is
// 1 and "Computed" otherwise, then the column names. The Marginal column appears only when
// withMarginal(m) holds, and boundRow follows the same test, so header and rows stay aligned.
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

// Each row begins with a newline, so it follows the header or the previous row directly.
void boundRow(File& f, const ResultModel& m, const BoundRow& r) {
    if (r.flag == 1) {
        f.printf("\n%5d%14.6lg%14.6lg%14.6lg", r.number, r.lo, r.value, r.up);
        if (withMarginal(m)) f.printf("%14.4lg", r.marginal);
        // The bounds are relaxed by kReportTolerance. A value is flagged only when it lies more
        // than one tolerance outside [lo, up], so rounding noise at an active bound is not
        // reported.
        if (r.lo - kReportTolerance > r.value) f.printf("        Lower Bound Violated");
        if (r.up + kReportTolerance < r.value) f.printf("        Upper Bound Violated");
    } else {
        // For a value not computed, the marginal column still prints, as 0, to keep the columns of
        // the table aligned.
        f.printf("\n%5d%14.6lg       xxxxxxx%14.6lg", r.number, r.lo, r.up);
        if (withMarginal(m)) f.printf("%14.4lg", 0.0);
        f.printf("        Not Computed in Optimization");
    }
}

double wellRate(const ResultModel& m, int w, int p) {
    return at(m.wells, w, p);
}
double diversionRate(const ResultModel& m, int d, int p) {
    return at(m.diversions, d, p);
}

// Blocks with no entries produce no table at all, not even a heading. Rows run over blocks and
// then stress periods, and all are flagged as computed.
void rateTable(File& f, const ResultModel& m, const RateResults& r, const char* heading) {
    if (r.count <= 0) return;
    boundTableHead(f, m, heading);
    for (int b = 1; b <= r.count; ++b)
        for (int p = 1; p <= m.nper; ++p)
            boundRow(f, m,
                     {b, at(r.LO, b, p), at(r.OBJ, b, p), at(r.UP, b, p), at(r.MARG, b, p), 1});
}

// The signs of the group's members pick the source. A positive member is a well number; a negative
// member is a pumping block, negated. For example, members {3, -2} in period p give wellRate(3, p)
// + pumpingBlocks.OBJ(2, p).
double pumpingGroupTotal(const ResultModel& m, int g, int p) {
    double t = 0;
    for (int member : m.pumpingGroups.members[static_cast<size_t>(g - 1)])
        t += member > 0 ? wellRate(m, member, p) : at(m.pumpingBlocks.OBJ, -member, p);
    return t;
}

// Each of the three group kinds prints only when it has groups. Pumping-group totals keep their
// signs and bounds as given. Diversion groups sum signed member rates, and flow groups sum
// absolute rates.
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
            // Each member may sit up to one tolerance off, so the bounds are widened by one
            // tolerance per member. For 3 members, lo drops and up rises by 3 × kReportTolerance,
            // before boundRow adds its own tolerance.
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
            const auto& wells = fg.members[static_cast<size_t>(g - 1)];
            const auto& diversions = fg.diversionMembers[static_cast<size_t>(g - 1)];
            // Wells and diversions both count toward the widening. With 2 wells and 1 diversion,
            // each bound moves by 3 tolerances.
            const double widen =
                static_cast<double>(wells.size() + diversions.size()) * kReportTolerance;
            for (int p = 1; p <= m.nper; ++p) {
                double t = 0;
                // Absolute values make the flow total independent of sign conventions: rates of
                // -50 and 20 give 70.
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
    // The kind passed here is the 0-based table index that stateTables loops over, and it indexes
    // kSvKindTexts directly.
    return kSvKindTexts[static_cast<size_t>(kind)].perPeriod ? nper : 1;
}

// There are 15 tables, one per state-variable kind, and kinds with no entries are skipped. Bounds,
// marginals and flags are shared by every realization; only the values change. Realization 1 reads
// OBJ, and realization n ≥ 2 reads realizationOBJ[n - 2].
void stateTables(File& f, const ResultModel& m, int realization) {
    for (int k = 0; k < 15; ++k) {
        const KindResults& r = m.kinds[static_cast<size_t>(k)];
        if (r.count <= 0) continue;
        const SvKindText& text = kSvKindTexts[static_cast<size_t>(k)];
        boundTableHead(f, m, realization == 1 ? text.heading : text.headingRealization);
        // A realization without values shows zeros.
        static const Mat<double> none;
        // For realization 1 this subtraction wraps to a huge size_t. That is harmless, because the
        // conditional below picks OBJ before `other` is consulted.
        const size_t other = static_cast<size_t>(realization - 2);
        const Mat<double>& values = realization == 1                  ? r.OBJ
                                    : other < r.realizationOBJ.size() ? r.realizationOBJ[other]
                                                                      : none;
        for (int i = 1; i <= r.count; ++i)
            for (int t = 1; t <= timesOf(k, m.nper); ++t)
                boundRow(f, m,
                         {i, at(r.LO, i, t), at(values, i, t), at(r.UP, i, t),
                          k < 10 ? at(r.MARG, i, t) : 0.0, at(r.FLAG, i, t)});
    }
}

// Maps the known objective type codes to titles. For any other code it returns nullptr, and
// objectiveTables then prints the numeric type instead.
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

// Each objective gets its own section with one row. The weight prints in fixed-point form while
// the bounds and value use %lg, and the marginal, when shown, is fixed with 3 decimals.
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
    // Running sums for one row of a summary. absolute adds magnitudes, and each rate also goes
    // into positive or negative by its sign; zero lands in positive and adds nothing. For rates 5
    // and -3: sum 2, absolute 8, positive 5, negative -3.
    double sum = 0, absolute = 0, positive = 0, negative = 0;
    void add(double r) {
        sum += r;
        absolute += std::fabs(r);
        (r >= 0 ? positive : negative) += r;
    }
};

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

// Splits each block's rate among its members in proportion to memberWeights. For a block rate of
// 300 and weights {1, 2}, the members get 100 and 200. When the weights sum to zero, every member
// prints 0 rather than dividing by zero.
void cellRates(File& f, const RateResults& r, int nper, bool diversion) {
    for (int b = 1; b <= r.count; ++b) {
        const std::vector<double>& weights = r.memberWeights[static_cast<size_t>(b - 1)];
        double total = 0;
        for (double w : weights) total += w;
        // Rows go member by member, each listing all periods. A blank line separates blocks.
        for (size_t c = 0; c < weights.size(); ++c)
            for (int p = 1; p <= nper; ++p) {
                const double rate = total != 0 ? at(r.OBJ, b, p) * weights[c] / total : 0.0;
                // Diversion rows use a wider first column to sit under the longer "Block" heading
                // of their table.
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
    if (byPeriod)
        for (int i = 1; i <= items; ++i) t.add(at(rates, i, index));
    else
        for (int p = 1; p <= nper; ++p) t.add(at(rates, index, p));
    return t;
}

void wellSummaries(File& f, const ResultModel& m) {
    // itemsOf gives the number of wells in the rate matrix. With none, the whole well summary is
    // left out.
    const int wells = itemsOf(m.wells);
    if (wells <= 0) return;
    sectionHead(f, m, 96, "\nSummary of Optimal Pumping Rates By Time [L^3/T]",
                "\nSummary of Computed Pumping Rates By Time [L^3/T]",
                "\n\nStress Period    Sum of Pumping Rates    Sum of Absolute Pumping Rates    Sum "
                "of Positive Pumping Rates      Sum of Negative Pumping Rates");
    for (int p = 1; p <= m.nper; ++p) {
        const Totals t = totalsOver(m.wells, wells, m.nper, p, true);
        // Totals by time print 3 significant digits, while the per-well totals below print 4.
        f.printf("\n%8d%26.3lg%32.3lg%33.3lg%35.3lg", p, t.sum, t.absolute, t.positive, t.negative);
    }
    // With a single stress period, the per-well totals would repeat the by-time row, so that
    // section is written only for more than one period.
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
    // Per-location rows follow only with more than one stress period; the heading above is written
    // in either case.
    if (m.nper <= 1) return;
    for (int d = 1; d <= diversions; ++d) {
        const Totals t = totalsOver(m.diversions, diversions, m.nper, d, false);
        f.printf("\n%12d%27.4lg%35.4lg%35.4lg%37.4lg", d, t.sum, t.absolute, t.positive,
                 t.negative);
    }
}

// The three sections of a kind of block: totals by stress period, totals by block (more than
// one period only) and the rates of the block members.
struct BlockSummaryText {
    // Number of underscores drawn before each of the three sections.
    int underscores;
    const char *byTimeOptimal, *byTimeComputed, *byTimeHeading;
    // Field widths for the index and the four totals of totalsRow, in the order index, sum,
    // absolute, positive, negative.
    int byTimeWidths[5];
    const char *byBlockOptimal, *byBlockComputed, *byBlockHeading;
    int byBlockWidths[5];
    const char *membersOptimal, *membersComputed, *membersHeading;
    // Selects the diversion row format in cellRates.
    bool diversion;
};

constexpr BlockSummaryText kPumpingBlockText{
    96,
    "\nSummary of Optimal Pumping Rates for Blocks By Time [L^3/T]",
    "\nSummary of Computed Pumping Rates for Blocks By Time [L^3/T]",
    "\n\nStress Period  Sum of P. Rates  Sum of Abs. P. Rates  Sum of Pos. P. Rates  Sum "
    "of Neg. P.Rates",
    {8, 19, 20, 20, 20},
    "\nSummary of Optimal Pumping Rates By Block [L^3/T]",
    "\nSummary of Computed Pumping Rates By Block [L^3/T]",
    "\n\nBlock     Sum of P. Rates  Sum of Abs. P. Rates  Sum of Pos. P. Rates  Sum "
    "of Neg. P.Rates",
    {4, 19, 20, 20, 20},
    "\nOptimal Pumping Rates for Individual Cells inside Blocks [L^3/T]",
    "\nComputed Pumping Rates for Individual Cells inside Blocks [L^3/T]",
    "\n\nBlock       Cell Number    Stress Period    Pumping Rate",
    false};

// Diversion block sections use 91 underscores and wider total columns than pumping blocks.
constexpr BlockSummaryText kDiversionBlockText{
    91,
    "\nSummary of Optimal Diversion Rates for Stream Diversion Blocks By Time [L^3/T]",
    "\nSummary of Computed Diversion Rates for Stream Diversion Blocks By Time [L^3/T]",
    "\n\nStress Period    Sum of Div. Rates   Sum of Abs. Div. Rates   Sum of Pos. Div. "
    "Rates     Sum of Neg. Div. Rates",
    {8, 19, 29, 33, 35},
    "\nSummary of Optimal Diversion Rates By Stream Diversion Block[L^3/T]",
    "\nSummary of Computed Diversion Rates By Diversion Block [L^3/T]",
    "\n\nDiversion Block  Sum of Diversion Rates   Sum of Absolute Diversion Rates   "
    "Sum of Positive Diversion Rates     Sum of Negative Diversion Rates",
    {8, 19, 29, 33, 35},
    "\nOptimal Diversion Rates for Individual Diversions inside Stream Diversion Blocks "
    "[L^3/T]",
    "\nComputed Diversion Rates for Individual Diversions inside Stream Diversion Blocks "
    "[L^3/T]",
    "\n\nBlock     Number    Stress Period    Diversion Rate",
    true};

// The %* conversions take each width from w, so one routine serves both block kinds. Every total
// prints with 4 significant digits.
void totalsRow(File& f, int index, const Totals& t, const int (&w)[5]) {
    f.printf("\n%*d%*.4lg%*.4lg%*.4lg%*.4lg", w[0], index, w[1], t.sum, w[2], t.absolute, w[3],
             t.positive, w[4], t.negative);
}

// Writes nothing for a kind with no blocks. Otherwise it writes the by-time totals, then the
// by-block totals (only for more than one period), then the member rates, which always appear.
void blockSummaries(File& f, const ResultModel& m, const RateResults& r,
                    const BlockSummaryText& text) {
    if (r.count <= 0) return;
    sectionHead(f, m, text.underscores, text.byTimeOptimal, text.byTimeComputed,
                text.byTimeHeading);
    for (int p = 1; p <= m.nper; ++p)
        totalsRow(f, p, totalsOver(r.OBJ, r.count, m.nper, p, true), text.byTimeWidths);
    if (m.nper > 1) {
        sectionHead(f, m, text.underscores, text.byBlockOptimal, text.byBlockComputed,
                    text.byBlockHeading);
        for (int b = 1; b <= r.count; ++b)
            totalsRow(f, b, totalsOver(r.OBJ, r.count, m.nper, b, false), text.byBlockWidths);
    }
    sectionHead(f, m, text.underscores, text.membersOptimal, text.membersComputed,
                text.membersHeading);
    cellRates(f, r, m.nper, text.diversion);
}

}  // namespace

// Fixed order: wells, diversions, pumping blocks, diversion blocks. Each section skips itself when
// its count is zero.
void writeRateSummaries(File& f, const ResultModel& m) {
    wellSummaries(f, m);
    diversionSummaries(f, m);
    blockSummaries(f, m, m.pumpingBlocks, kPumpingBlockText);
    blockSummaries(f, m, m.diversionBlocks, kDiversionBlockText);
}

void writeOptOut(const ResultModel& m, const std::string& folder) {
    // For qern 3 or 4, writeValtoSim runs before OPT.OUT is opened.
    if (m.qern == 3 || m.qern == 4) writeValtoSim(m, folder);
    // Text mode "wt" replaces any earlier OPT.OUT in the folder.
    File f = openOrStop(folder, "OPT.OUT", "wt");
    f.printf("RUN Location: %s", m.dataFolder.c_str());
    f.printf("\n\n");
    f.printf("%s", kBanner);
    f.printf("\n\t\t%s", std::string(53, '_').c_str());
    // Runs with operation above 1 report the solver status; otherwise the file presents the best
    // simulated strategy.
    if (m.operation > 1)
        f.printf("\n\nModel Status:\t%s", modelStatusText(m.status));
    else
        f.printf("\n\t\t\tBEST SIMULATED STRATEGY\n");
    // %30.25G prints up to 25 significant digits of the objective.
    f.printf("\nObjective Value:\t%30.25G", m.objective);
    // Status 11 appends its note right after the number, with no separator.
    if (m.status == 11) f.printf("Objective Function Constraint Violated");
    // Operation 4 never gets the per-realization blocks, even in a stochastic model.
    const bool stochasticBlocks = m.stochastic && m.operation != 4;
    if (stochasticBlocks) {
        f.printf("\n\n%s", std::string(50, '-').c_str());
        f.printf("\n************STOCHASTIC MODEL RESULTS**************");
        // Realizations are numbered from 1 in the MR labels.
        for (size_t r = 0; r < m.realizationObjectives.size(); ++r)
            f.printf("\nObjective Value MR%d:\t%15.6lf", static_cast<int>(r + 1),
                     m.realizationObjectives[r]);
        f.printf("\n%s\n", std::string(50, '-').c_str());
    }
    objectiveTables(f, m);
    rateTable(f, m, m.pumpingBlocks, "Groundwater Pumping Rates For Pumping Blocks [L^3/T]");
    rateTable(f, m, m.diversionBlocks, "Groundwater Diversion Rates [L^3/T]");
    groupTables(f, m);
    // Without stochastic blocks, stateTables runs once, with realization 1, and so reads the OBJ
    // values.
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
    // The rate summaries come after every state table, so they close the file in both the
    // deterministic and the stochastic layout.
    writeRateSummaries(f, m);
    f.close();
}

// The summary model supplies the header, the block and group rate tables and the rate summaries.
// Each model in realizations supplies its own objective, objective tables and state tables. Each
// of those models is passed to stateTables as realization 1, so its own OBJ values are shown.
void writeStochasticOptOut(const ResultModel& summary, const std::vector<ResultModel>& realizations,
                           double averageObjective, const std::string& folder) {
    if (summary.qern == 3 || summary.qern == 4) writeValtoSim(summary, folder);
    File f = openOrStop(folder, "OPT.OUT", "wt");
    f.printf("RUN Location: %s", summary.dataFolder.c_str());
    f.printf("\n\n");
    f.printf("%s", kBanner);
    f.printf("\n\t\t%s", std::string(53, '_').c_str());
    f.printf("\n\n");
    f.printf("\t\t        STOCHASTIC MODEL RESULTS");
    f.printf("\n\n");
    f.printf("\n\nModel Status:\t%s", modelStatusText(summary.status));
    f.printf("\n\nObjective Value:              %20.8G", summary.objective);
    // Printed beside the penalized objective of the summary, both with 8 significant digits.
    f.printf("\n\nAvg. Obj. Value (unpenalized):%20.8G\n\n", averageObjective);
    rateTable(f, summary, summary.pumpingBlocks,
              "Groundwater Pumping Rates For Pumping Blocks [L^3/T]");
    rateTable(f, summary, summary.diversionBlocks, "Groundwater Diversion Rates [L^3/T]");
    groupTables(f, summary);
    for (size_t r = 0; r < realizations.size(); ++r) {
        const ResultModel& m = realizations[r];
        // Realization sections are numbered from 1, in vector order.
        f.printf("\n\n***********REALIZATION %d**************", static_cast<int>(r + 1));
        f.printf("\n \n");
        f.printf("\nObjective Value:\t%20.8G", m.objective);
        objectiveTables(f, m);
        stateTables(f, m, 1);
    }
    writeRateSummaries(f, summary);
    f.close();
}

}  // namespace valto
