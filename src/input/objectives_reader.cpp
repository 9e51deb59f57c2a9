// OBJECTIVES.DAT: one section per objective, a counting pass and a reading pass.
#include <algorithm>
#include <utility>

#include "core/messages.h"
#include "core/preprocess.h"
#include "core/stop.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "input/table_reader.h"

namespace valto {

namespace {

// Appends the file name to an array name for allocation messages.
std::string nameOf(const char* array) {
    return std::string(array) + " in OBJECTIVES.DAT";
}

// Worked cases: 7 is odd in 3..99 → kObjGoalSumAbs; 8 → kObjGoalSumSqr; 103 → kObjGoalMaxAbs; 104
// is even, so it falls to the switch and gives kObjNone, as do 100 and 200.
int kindOf(int code) {
    if (code == 1) return kObjWeightedRates;
    if (code == 2) return kObjLiftCost;
    if (code == 500) return kObjInstallation;
    if (code >= 3 && code <= 99) return code % 2 ? kObjGoalSumAbs : kObjGoalSumSqr;
    if (code >= 101 && code <= 199 && code % 2) return kObjGoalMaxAbs;
    if (code >= 301 && code <= 399) return kObjExtreme;
    switch (code) {
        case 601:
            return kObjConcentrationMax;
        case 602:
            return kObjResidualMass;
        case 603:
            return kObjConcentration;
        case 604:
            return kObjMassRemoval;
        case 700:
            return kObjUserDefined;
        default:
            return kObjNone;
    }
}

// The item category of a code: its number of items and the goal array that receives its goals.
struct Category {
    int items = 0;
    Mat<double>* goals = nullptr;
    const char* goalName = "";
};

// Codes 101..199 drop by 100 and share the goal categories of 1..99; 601..604 map to 71, 73, 75,
// 77 and 700 to 79. An even code then uses the odd code below it. Example: 104 → 4 → 3 → NW items,
// PGOAL; 603 → 75 → NCR items. Codes 1, 2, 500 and 301..399 hit default: no items, no goal array.
Category categoryOf(int code, const RunContext& s, ObjectivesModel& o) {
    const StimuliModel& st = s.problem.stimuli;
    const ConstraintsModel& cs = s.problem.constraints;
    bool weightsOnly = false;
    if (code >= 101 && code <= 199) code -= 100;
    if (code >= 601 && code <= 604) {
        code = 71 + 2 * (code - 601);
        weightsOnly = true;
    } else if (code == 700) {
        code = 79;
        weightsOnly = true;
    }
    const int odd = code % 2 ? code : code - 1;
    Category c;
    switch (odd) {
        case 3:
            c = {st.NW, &o.PGOAL, "PGOAL"};
            break;
        case 5:
            c = {st.ND, &o.DGOAL, "DGOAL"};
            break;
        case 7:
            c = {cs.NGROUPS, &o.PGRPGOAL, "PGRPGOAL"};
            break;
        case 9:
            c = {cs.NDGROUPS, &o.DGRPGOAL, "DGRPGOAL"};
            break;
        case 11:
            c = {cs.NPDGROUPS, &o.pdggrpGOAL, "pdggrpGOAL"};
            break;
        case 13:
            c = {cs.NHD, &o.HDGOAL, "HDGOAL"};
            break;
        case 15:
            c = {cs.NGRD, &o.GRDGOAL, "GRDGOAL"};
            break;
        case 17:
            c = {cs.NSFL, &o.SFLGOAL, "SFLGOAL"};
            break;
        case 19:
            c = {cs.NSTG, &o.STGGOAL, "STGGOAL"};
            break;
        case 21:
            c = {cs.NDRI, &o.DRIGOAL, "DRIGOAL"};
            break;
        case 23:
            c = {cs.NDRIGROUPS, &o.DRIGRPGOAL, "DRIGRPGOAL"};
            break;
        case 25:
            c = {cs.NRVI, &o.RVIGOAL, "RVIGOAL"};
            break;
        case 27:
            c = {cs.NRVIGROUPS, &o.RVIGRPGOAL, "RVIGRPGOAL"};
            break;
        case 29:
            c = {cs.NSTI, &o.STIGOAL, "STIGOAL"};
            break;
        case 31:
            c = {cs.NSTIGROUPS, &o.STIGRP, "STIGRP"};
            break;
        case 71:
            c = {cs.NCMAX, &o.CMAXGOAL, "CMAXGOAL"};
            break;
        case 73:
            c = {cs.NRESMAS, &o.RESMASGOAL, "RESMASGOAL"};
            break;
        case 75:
            c = {cs.NCR, &o.CONCGOAL, "CONCGOAL"};
            break;
        case 77:
            c = {cs.NMassRemoval, &o.MassRemovalGoal, "MassRemovalGoal"};
            break;
        case 79:
            c = {cs.NUserDefinedVariable, &o.UserDefinedVariableGoal, "UserDefinedVariableGoal"};
            break;
        default:
            break;
    }
    // Weight-only codes have item counts but no goal array, so readSection copies nothing for
    // them; code 79 read directly keeps UserDefinedVariableGoal.
    if (weightsOnly) c.goals = nullptr;
    return c;
}

// rangeLo and rangeHi are walked in step and must have equal length; each range is inclusive, so
// 305 matches {303}-{310}.
bool inList(int code, std::initializer_list<int> singles, std::initializer_list<int> rangeLo,
            std::initializer_list<int> rangeHi) {
    for (int v : singles)
        if (code == v) return true;
    auto hi = rangeHi.begin();
    for (int lo : rangeLo)
        if (code >= lo && code <= *hi++) return true;
    return false;
}

bool dependsOnDecisionVariablesOnly(int code) {
    return inList(code, {1, 103, 105, 107, 109, 381, 382, 500}, {3, 303}, {10, 310});
}

// Every decision-variable-only code qualifies, plus 79, 80, 179, 379, 380 and 700.
bool allowsSoftDecisionBounds(int code) {
    return dependsOnDecisionVariablesOnly(code) ||
           inList(code, {79, 80, 179, 379, 380, 700}, {}, {});
}

// Both passes run the same readers over the same tokens; with store false values are read and
// dropped, so token positions match between passes.
struct Context {
    RunContext& s;
    ObjectivesModel& o;
    TableReader& r;
    int nper;
    bool store;  // false in the counting pass
};

// One item's sequence number; checked in the reading pass.
void expectItem(Context& c, int position, const char* label) {
    // The number is always consumed, keeping both passes aligned; a mismatch is reported (-25004)
    // only in the reading pass.
    const int number = c.r.readInt();
    if (c.store && number != position) report(c.s, -25004, number, position, label);
}

// Allocates only when storing and not yet allocated, so a later section of the same kind reuses
// the first section's array; releaseCoefficients clears these before the reading pass.
void ensure(Context& c, Mat<double>& m, int rows, int cols, const char* name) {
    if (c.store && !m.allocated()) createMat(m, rows, cols, nameOf(name));
}
void ensure(Context& c, Vec<int>& v, int n, const char* name) {
    if (c.store && !v.allocated()) createVec(v, n, nameOf(name));
}

// Per block: number, then one value per period (kinds 1 and 3).
void readBlockWeights(Context& c, int blocks, Mat<double>& m, const char* name, const char* label) {
    // Each block holds its number and nper weights: NWB 2 and nper 3 require 2 rows of 4 values.
    if (blocks <= 0) return;
    ensure(c, m, blocks, c.nper, name);
    c.r.requireItems(blocks, 1LL + c.nper);
    for (int b = 1; b <= blocks; ++b) {
        expectItem(c, b, label);
        for (int p = 1; p <= c.nper; ++p) {
            const double v = c.r.readDouble();
            if (c.store) m(b, p) = v;
        }
    }
}

// Per block: number, location number, then per period elevation and weight (kind 2).
void readLiftWeights(Context& c, int blocks, Vec<int>& location, Mat<double>& elevation,
                     Mat<double>& weight, const char* names[3], const char* label) {
    if (blocks <= 0) return;
    ensure(c, location, blocks, names[0]);
    ensure(c, elevation, blocks, c.nper, names[1]);
    ensure(c, weight, blocks, c.nper, names[2]);
    // Per block: number, location, then an elevation-weight pair per period; nper 3 gives 8
    // values.
    c.r.requireItems(blocks, 2LL + 2LL * c.nper);
    for (int b = 1; b <= blocks; ++b) {
        expectItem(c, b, label);
        const int loc = c.r.readInt();
        if (c.store) location[b] = loc;
        for (int p = 1; p <= c.nper; ++p) {
            const double e = c.r.readDouble();
            const double w = c.r.readDouble();
            if (c.store) {
                elevation(b, p) = e;
                weight(b, p) = w;
            }
        }
    }
}

// Sum-abs reads goal, PP, PN; sum-sqr reads goal, PS; max-abs only the goal. Code 79 gives one
// line for all periods: with nper 4, one triple fills columns 1..4. Code 179 reads nper lines.
void readGoals(Context& c, int kind, int code, int items) {
    const char* label = kind == kObjGoalSumAbs   ? "Goal Prog. Sum Abs. Dev."
                        : kind == kObjGoalSumSqr ? "Goal Prog. Sum Sqr. Dev."
                                                 : "Goal Prog. Max. Abs. Dev.";
    const int perItem = kind == kObjGoalSumAbs ? 3 : kind == kObjGoalSumSqr ? 2 : 1;
    const int lines = code == 79 ? 1 : c.nper;
    c.r.requireItems(items, 1LL + static_cast<long long>(perItem) * lines);
    ObjectivesModel& o = c.o;
    for (int j = 1; j <= items; ++j) {
        expectItem(c, j, label);
        for (int p = 1; p <= lines; ++p) {
            // Zeroed so slots beyond perItem hold 0.
            double v[3] = {};
            for (int k = 0; k < perItem; ++k) v[k] = c.r.readDouble();
            // The counting pass never allocates GOAL, so nothing may be written.
            if (!c.store) continue;
            // A single triple (code 79) stands for every period.
            for (int q = p; q <= (lines == 1 ? c.nper : p); ++q) {
                o.GOAL(j, q) = v[0];
                if (kind == kObjGoalSumAbs) {
                    o.PP(j, q) = v[1];
                    o.PN(j, q) = v[2];
                } else if (kind == kObjGoalSumSqr) {
                    o.PS(j, q) = v[1];
                }
            }
        }
    }
}

// Kinds 9..13 index the label, name and array tables as 0..4; each item holds a number and a
// weight.
void readItemWeights(Context& c, int kind, int items) {
    static const char* labels[] = {"Max. Conc. Weights", "Res. Cont. Mass Weights",
                                   "Cont. Conc. Weights", "Mass Removal. Weights",
                                   "User Defined Variable. Weights"};
    static const char* names[] = {"CCMAX", "CRESMAS", "CCRCNT", "cMassRemoval",
                                  "cUserDefinedVariable"};
    Vec<double>* arrays[] = {&c.o.CCMAX, &c.o.CRESMAS, &c.o.CCRCNT, &c.o.cMassRemoval,
                             &c.o.cUserDefinedVariable};
    const int k = kind - kObjConcentrationMax;
    Vec<double>& w = *arrays[k];
    if (c.store) createVec(w, items, nameOf(names[k]));
    c.r.requireItems(items, 2);
    for (int j = 1; j <= items; ++j) {
        expectItem(c, j, labels[k]);
        const double v = c.r.readDouble();
        if (c.store) w[j] = v;
    }
}

// One section; false when no header of four values could be read.
bool readSection(Context& c, int i, int* maxGoalItems) {
    // The header is code, weight, lower and upper bound; an incomplete header returns false, which
    // is how the counting pass finds the number of sections.
    int code = 0;
    double wt = 0, lo = 0, up = 0;
    TableReader& r = c.r;
    if (!r.tryInt(code) || !r.tryDouble(wt) || !r.tryDouble(lo) || !r.tryDouble(up)) return false;
    // Section numbers that coincide with the special table codes would name another file.
    r.table(i <= 25 ? i : 0);
    const int kind = kindOf(code);
    const Category cat = categoryOf(code, c.s, c.o);
    const StimuliModel& st = c.s.problem.stimuli;
    ObjectivesModel& o = c.o;
    if (c.store) {
        o.OBJTYPE[i] = code;
        o.OBJTEST[i] = kind;
        o.NVAR[i] = cat.items;
        o.OBJWT[i] = wt;
        o.OBJLO[i] = lo;
        o.OBJUP[i] = up;
    }
    switch (kind) {
        case kObjWeightedRates:
            readBlockWeights(c, st.NWB, o.CWB, "CWB", "Pumping Blocks Weights");
            readBlockWeights(c, st.NDB, o.CDB, "CDB", "Diversions Blocks Weights");
            break;
        case kObjLiftCost: {
            const char* wb[3] = {"WBHDQOBJ", "WBPGSELEV", "CWBQ"};
            const char* db[3] = {"DBSTGQOBJ", "DBDGSELEV", "CDBQ"};
            readLiftWeights(c, st.NWB, o.WBHDQOBJ, o.WBPGSELEV, o.CWBQ, wb,
                            "Block Pumping Cells Lift Weights");
            readLiftWeights(c, st.NDB, o.DBSTGQOBJ, o.DBDGSELEV, o.CDBQ, db,
                            "Block Diversion Lift Weights");
            break;
        }
        case kObjInstallation:
            readBlockWeights(c, st.NWB, o.CIWB, "CIWB", "Wells Blocks Installation Weights");
            readBlockWeights(c, st.NDB, o.CIDB, "CIDB", "Diversions Blocks Installation Weights");
            break;
        case kObjGoalSumAbs:
        case kObjGoalSumSqr:
        case kObjGoalMaxAbs:
            // Only the counting pass passes a pointer; with goal objectives of 5 and 12 items the
            // result is 12, which sizes GOAL, PP, PN and PS.
            if (maxGoalItems) *maxGoalItems = std::max(*maxGoalItems, cat.items);
            readGoals(c, kind, code, cat.items);
            // Rows 1..items of GOAL are copied; they fit because the counting pass sized GOAL by
            // the largest item count.
            if (c.store && cat.goals) {
                createMat(*cat.goals, cat.items, c.nper, nameOf(cat.goalName));
                for (int j = 1; j <= cat.items; ++j)
                    for (int p = 1; p <= c.nper; ++p) (*cat.goals)(j, p) = o.GOAL(j, p);
            }
            break;
        case kObjConcentrationMax:
        case kObjResidualMass:
        case kObjConcentration:
        case kObjMassRemoval:
        case kObjUserDefined:
            readItemWeights(c, kind, cat.items);
            break;
        default:
            break;
    }
    // Each section ends in its own terminator.
    r.end();
    return true;
}

// Frees the block, lift and installation arrays so ensure allocates them in the reading pass.
void releaseCoefficients(ObjectivesModel& o) {
    for (Mat<double>* m :
         {&o.CWB, &o.CDB, &o.WBPGSELEV, &o.CWBQ, &o.DBDGSELEV, &o.CDBQ, &o.CIWB, &o.CIDB})
        m->release();
    o.WBHDQOBJ.release();
    o.DBSTGQOBJ.release();
}

}  // namespace

// OBJECTIVES.DAT is preprocessed into OBJECTIVES.001 and read twice: the first pass counts
// sections and the largest goal item count, the per-objective vectors and goal matrices are sized
// from them, and the second pass stores values and derives both flags. The first reader goes out
// of scope before the second opens.
void readObjectivesDat(RunContext& s) {
    ObjectivesModel& o = s.problem.objectives;
    o.read = false;
    announceOpening(s, "OBJECTIVES.001");
    preprocess(s, "OBJECTIVES.DAT", "OBJECTIVES.001");
    const int nper = s.problem.stimuli.NPER;

    int count = 0;
    int maxGoalItems = 0;
    {
        TableReader r = TableReader::open(s, "OBJECTIVES.001", 4, genericTableFailure);
        Context c{s, o, r, nper, false};
        while (readSection(c, count + 1, &maxGoalItems)) ++count;
        // Objectives are read only when they are computed: a file without one, or whose first
        // section is unreadable, would make every objective value 0.
        if (count == 0) {
            // Table 1 is set so the failure names the first section.
            r.table(1);
            r.fail();
        }
        r.reportTrailingText(s, "OBJECTIVES.DAT");
    }

    o.NOBJ = count;
    o.maxGoalItems = maxGoalItems;
    createVec(o.OBJTYPE, count, nameOf("OBJTYPE"));
    createVec(o.OBJTEST, count, nameOf("OBJTEST"));
    createVec(o.NVAR, count, nameOf("NVAR"));
    const std::pair<Vec<double>*, const char*> perObjective[] = {
        {&o.OBJWT, "OBJWT"}, {&o.OBJLO, "OBJLO"}, {&o.OBJUP, "OBJUP"}, {&o.OBJMARG, "OBJMARG"}};
    for (const auto& [v, name] : perObjective) createVec(*v, count, nameOf(name));
    const std::pair<Mat<double>*, const char*> goals[] = {
        {&o.GOAL, "GOAL"}, {&o.PP, "PP"}, {&o.PN, "PN"}, {&o.PS, "PS"}};
    for (const auto& [m, name] : goals) {
        // With no goal objective the goal matrices are released, not sized to zero rows.
        if (maxGoalItems > 0)
            createMat(*m, maxGoalItems, nper, nameOf(name));
        else
            m->release();
    }
    releaseCoefficients(o);

    TableReader r = TableReader::open(s, "OBJECTIVES.001", 4, genericTableFailure);
    Context c{s, o, r, nper, true};
    o.decisionVariablesOnly = true;
    o.softDecisionBoundsAllowed = true;
    // Exactly count sections are reread, so readSection's result is not used here.
    for (int i = 1; i <= count; ++i) {
        readSection(c, i, nullptr);
        // One objective is enough to turn a flag off: codes {1, 13} clear both, since 13 is in
        // neither list.
        if (!dependsOnDecisionVariablesOnly(o.OBJTYPE[i])) o.decisionVariablesOnly = false;
        if (!allowsSoftDecisionBounds(o.OBJTYPE[i])) o.softDecisionBoundsAllowed = false;
    }
    // Set only after both passes finish.
    o.read = true;
}

}  // namespace valto
