// The result model of a strategy: the problem's bounds and flags beside its values.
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

// ---- Building the result model ----

template <typename T>
void copyInto(Mat<T>& to, const Mat<T>& from, int rows, int cols, const char* name) {
    // Allocates the target afresh as 1..rows by 1..cols and reads each cell through at, so the
    // copy's size follows the layout's counts rather than the source's.
    to.create(1, rows, 1, cols, name);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) to(r, c) = at(from, r, c);
}

// Turns a vector of bounds or flags into a one-column matrix; rows outside the vector's range, or
// every row of an unallocated vector, get T{}. Example: a vector over 1..3 copied with rows 5
// gives rows 4 and 5 the value 0.
template <typename T>
void copyVecInto(Mat<T>& to, const Vec<T>& from, int rows, const char* name) {
    to.create(1, rows, 1, 1, name);
    for (int r = 1; r <= rows; ++r)
        to(r, 1) = from.allocated() && r >= from.lo() && r <= from.hi() ? from[r] : T{};
}

// Reads the first counts[g] entries of row g of list. A group beyond the end of counts, or
// unallocated counts, gives an empty member list.
std::vector<int> membersOf(const Vec<int>& counts, const Mat<int>& list, int g) {
    std::vector<int> members;
    const int n = counts.allocated() && g <= counts.hi() ? counts[g] : 0;
    for (int k = 1; k <= n; ++k) members.push_back(at(list, g, k));
    return members;
}

}  // namespace

// Codes 0 to 14 have their own texts; any other code, negative ones included, falls to the
// unknown-error warning.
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
    // A QERN of 0 is reported as 3; any other value is kept.
    m.qern = s.problem.stimuli.QERN != 0 ? s.problem.stimuli.QERN : 3;
    m.nper = nper;
    const ObjectivesModel& o = pm.objectives;
    // Objective i takes its value from objectiveValues[i - 1] when the vector is long enough and 0
    // otherwise. Example: NOBJ 3 with two evaluated values gives the third objective the value 0.
    // Its marginal is 0 when OBJMARG is unallocated.
    for (int i = 1; i <= o.NOBJ; ++i)
        m.objectives.push_back({o.OBJTYPE[i], o.OBJLO[i],
                                static_cast<size_t>(i) <= objectiveValues.size()
                                    ? objectiveValues[static_cast<size_t>(i - 1)]
                                    : 0.0,
                                o.OBJWT[i], o.OBJUP[i],
                                o.OBJMARG.allocated() ? o.OBJMARG[i] : 0.0});
    m.wells.create(1, layout.wells, 1, nper, "POBJ");
    m.diversions.create(1, layout.diversions, 1, nper, "DOBJ");

    // Fills one kind of block: the value of block b in period p sits at STIR variable offset + b,
    // where offset counts the variables that precede this kind. Each block also gets the
    // members[b] weights of its row, so memberWeights has one entry per block, possibly empty.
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
    // Pumping blocks follow the wells and diversions, and diversion blocks follow the pumping
    // blocks. Example: 2 wells, 1 diversion and 3 pumping blocks put pumping block 1 at variable 4
    // and diversion block 1 at variable 7.
    const int firstBlock = layout.wells + layout.diversions;
    rates(m.pumpingBlocks, layout.pumpingBlocks, firstBlock, rhs.WBLO, rhs.WBUP, st.NINWB,
          st.UNITWB);
    rates(m.diversionBlocks, layout.diversionBlocks, firstBlock + layout.pumpingBlocks, rhs.DBLO,
          rhs.DBUP, st.NINDB, st.UNITDB);

    // Groups carry only bounds, flags and a second-value matrix; they have no value of their own
    // in the STIR vector.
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
    for (int g = 1; g <= c.NGROUPS; ++g)
        m.pumpingGroups.members.push_back(membersOf(c.NPINPGRP, c.PINPGRP, g));
    for (int g = 1; g <= c.NDGROUPS; ++g)
        m.diversionGroups.members.push_back(membersOf(c.NDINDGRP, c.DINDGRP, g));
    // A flow group pushes its well members and its diversion members in the same pass, so index g
    // - 1 of both lists belongs to the same group.
    for (int g = 1; g <= c.NPDGROUPS; ++g) {
        m.flowGroups.members.push_back(membersOf(c.NPINPDGRP, c.PINPDGRP, g));
        m.flowGroups.diversionMembers.push_back(membersOf(c.NDINPDGRP, c.DINPDGRP, g));
    }

    struct Bounds {
        const Mat<int>* flag;
        const Mat<double>*lo, *up;
    };
    // The entries must stay in SvKind order 0 to 13, since bounds[k] is read for the kind cast
    // from k. Kind 14, the user-defined variables, has no entry here.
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
        // Kinds 0 to 13 have one column per period. The user-defined kind has a single time index,
        // and its bounds come from vectors.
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
        // The locations of one kind and time index lie next to each other, starting at svIndex.
        // Example: svIndex 40 puts location 3 at values[42].
        for (int i = 1; i <= r.count; ++i)
            for (int t = 1; t <= times; ++t)
                r.OBJ(i, t) = values[layout.svIndex(t, kind) + static_cast<size_t>(i - 1)];
    }
    // When HDGRD1 or HDGRD2 is unallocated, each gradient gets point 0, so both lists still have
    // NGRD entries.
    for (int i = 1; i <= c.NGRD; ++i) {
        m.gradientPoint1.push_back(c.HDGRD1.allocated() ? c.HDGRD1[i] : 0);
        m.gradientPoint2.push_back(c.HDGRD2.allocated() ? c.HDGRD2[i] : 0);
    }
    return m;
}

}  // namespace valto
