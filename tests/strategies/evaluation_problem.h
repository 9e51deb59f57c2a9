#pragma once
// A tiny management problem built in memory for the evaluation tests: two stress periods, two
// pumping blocks, one head location and one value of each transport kind and of a user-defined
// variable. A STIR row then holds 8 values per period:
//   b1 b2 head cmax resmass conc massremoval user
#include <vector>

#include "input/problem.h"

namespace valto::test {

inline void makeMat(Mat<double>& m, int rows, int cols, double v) {
    m.create(1, rows, 1, cols, "test");
    m.fill(v);
}
inline void makeMat(Mat<int>& m, int rows, int cols, int v) {
    m.create(1, rows, 1, cols, "test");
    m.fill(v);
}
inline void makeVec(Vec<double>& x, int n, double v) {
    x.create(1, n, "test");
    x.fill(v);
}
inline void makeVec(Vec<int>& x, int n, int v) {
    x.create(1, n, "test");
    x.fill(v);
}

// Bounds: rates -10..0, head 90..110 (constrained), transport and user values unconstrained;
// no groups, no objectives.
inline ProblemModel tinyProblem() {
    ProblemModel pm;
    StimuliModel& st = pm.stimuli;
    st.NPER = 2;
    st.NWB = 2;
    ConstraintsModel& c = pm.constraints;
    c.NHD = 1;
    c.NCMAX = c.NRESMAS = c.NCR = c.NMassRemoval = c.NUserDefinedVariable = 1;
    makeVec(c.NPINPGRP, 0, 0);
    RhsModel& r = pm.rhs;
    makeMat(r.WBLO, 2, 2, -10.0);
    makeMat(r.WBUP, 2, 2, 0.0);
    makeVec(r.LOSUMWB, 2, -100.0);
    makeVec(r.UPSUMWB, 2, 100.0);
    r.EIRAT = 999;
    makeMat(r.HDFLAG, 1, 2, 1);
    makeMat(r.HDLO, 1, 2, 90.0);
    makeMat(r.HDUP, 1, 2, 110.0);
    for (Mat<int>* f : {&r.CMAXFLAG, &r.RESMASFLAG, &r.CONCFLAG, &r.MassRemovalFlag})
        makeMat(*f, 1, 2, 0);
    for (Mat<double>* m : {&r.CMAXLO, &r.RESMASLO, &r.CONCLO, &r.MassRemovalLo})
        makeMat(*m, 1, 2, 0.0);
    for (Mat<double>* m : {&r.CMAXUP, &r.RESMASUP, &r.CONCUP, &r.MassRemovalUp})
        makeMat(*m, 1, 2, 1000.0);
    makeVec(r.UserDefinedVariableFlag, 1, 0);
    makeVec(r.UserDefinedVariableLo, 1, 0.0);
    makeVec(r.UserDefinedVariableUp, 1, 1000.0);
    return pm;
}

// Adds a group of both pumping blocks with the given bounds, switch and NPMAX in every period.
inline void addGroupOfBothBlocks(ProblemModel& pm, double lo, double up, int flag, int npmax) {
    ConstraintsModel& c = pm.constraints;
    c.NGROUPS = 1;
    makeVec(c.NPINPGRP, 1, 2);
    makeMat(c.PINPGRP, 1, 2, 0);
    c.PINPGRP(1, 1) = -1;
    c.PINPGRP(1, 2) = -2;
    makeMat(pm.rhs.PGLO, 1, 2, lo);
    makeMat(pm.rhs.PGUP, 1, 2, up);
    makeMat(pm.rhs.PGFLAG, 1, 2, flag);
    makeMat(pm.rhs.NPMAX, 1, 2, npmax);
}

// One objective; the arrays of the objective list are rebuilt with n + 1 entries.
inline void addObjective(ProblemModel& pm, int code, int kind, double weight = 1, double lo = -1e30,
                         double up = 1e30) {
    ObjectivesModel& o = pm.objectives;
    const int n = o.NOBJ + 1;
    auto grow = [n](auto& v, auto value) {
        auto old = v;
        v.create(1, n, "test");
        for (int i = 1; i < n; ++i) v[i] = old[i];
        v[n] = value;
    };
    grow(o.OBJTYPE, code);
    grow(o.OBJTEST, kind);
    grow(o.NVAR, 0);
    grow(o.OBJWT, weight);
    grow(o.OBJLO, lo);
    grow(o.OBJUP, up);
    grow(o.OBJMARG, 0.0);
    o.NOBJ = n;
}

// The strategy most tests use:
//   period 1: b1 -3, b2 0,  head 100, cmax 5, resmass 50, conc 0.5, removal 7, user 3
//   period 2: b1 -2, b2 -4, head 95,  cmax 6, resmass 60, conc 0.6, removal 8, user 4
inline std::vector<double> tinyStrategy() {
    return {-3, 0, 100, 5, 50, 0.5, 7, 3, -2, -4, 95, 6, 60, 0.6, 8, 4};
}

}  // namespace valto::test
