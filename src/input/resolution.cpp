// The resolution step: group definitions and bounds that STIMULI.DAT defers to
// CONSTRAINTS.DAT and RHS.DAT.
#include "core/folders.h"
#include "core/stop.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "input/table_reader.h"

namespace valto {

namespace {

// State shared by one resolution pass: the flag stream from DuplicateFlag.$$$, and whether
// CONSTRAINTS.DAT and RHS.DAT have been read, so each file is read at most once however many
// sections defer to it.
struct Resolution {
    RunContext& s;
    Scanner flags;
    bool constraintsRead = false;
    bool rhsRead = false;

    // Each call consumes the next integer of DuplicateFlag.$$$, so flags are matched to sections
    // only by the order of the calls; a missing or unreadable flag stops the operation.
    int nextFlag() {
        int flag = 0;
        if (!flags.readInt(flag)) stopWith("Error occurs while reading DuplicateFlag.$$$.", 0);
        return flag;
    }
    void constraints() {
        if (constraintsRead) return;
        readConstraintsDat(s);
        constraintsRead = true;
    }
    void rhs() {
        if (rhsRead) return;
        // CONSTRAINTS.DAT goes first because the RHS tables are sized by its counts, such as its
        // group count.
        constraints();
        readRhsDat(s, 2);
        rhsRead = true;
    }
    void checkGroupCount() {
        if (s.problem.constraints.NGROUPS != s.problem.stimuli.NGROUPS)
            stopWith("You defined a different number of groups in STIMULI.DAT and CONTROL.DAT.", 0);
    }
};

// The member matrix takes its column width from the constraints matrix, and only the first
// NPINPGRP[g] columns of row g are filled; the group counts were matched beforehand.
void copyMembers(StimuliModel& st, const ConstraintsModel& cs) {
    const long width = cs.PINPGRP.colHi();
    st.maxGroupMembers = static_cast<int>(width);
    createVec(st.NPINPGROUP, st.NGROUPS, "NPINPGROUP in STIMULI.DAT");
    createMat(st.PINPGRP, st.NGROUPS, width, "PINPGRP in STIMULI.DAT");
    for (int g = 1; g <= st.NGROUPS; ++g) {
        st.NPINPGROUP[g] = cs.NPINPGRP[g];
        for (int m = 1; m <= cs.NPINPGRP[g]; ++m) st.PINPGRP(g, m) = cs.PINPGRP(g, m);
    }
}

// Copies count by nper entries of both bounds into matrices that already exist; nothing is created
// here.
void copyBounds(const Mat<double>& lo, const Mat<double>& up, Mat<double>& toLo, Mat<double>& toUp,
                int count, int nper) {
    for (int i = 1; i <= count; ++i)
        for (int p = 1; p <= nper; ++p) {
            toLo(i, p) = lo(i, p);
            toUp(i, p) = up(i, p);
        }
}

void copyTotals(const Vec<double>& lo, const Vec<double>& up, Vec<double>& toLo, Vec<double>& toUp,
                int nper) {
    for (int p = 1; p <= nper; ++p) {
        toLo[p] = lo[p];
        toUp[p] = up[p];
    }
}

}  // namespace

void resolveDeferredStimuli(RunContext& s) {
    if (!fileExists(s.folders.work, "DuplicateFlag.$$$"))
        stopWith("VALTO does not find DuplicateFlag.$$$.", 0);
    Resolution res{s, Scanner::fromFile(joinPath(s.folders.work, "DuplicateFlag.$$$"))};
    StimuliModel& st = s.problem.stimuli;
    const RhsModel& rhs = s.problem.rhs;
    const int nper = st.NPER;
    if (st.NGROUPS > 0) {
        // A flag of 1 takes the member lists from CONSTRAINTS.DAT, and the two group counts must
        // then agree.
        if (res.nextFlag() == 1) {
            res.constraints();
            res.checkGroupCount();
            copyMembers(st, s.problem.constraints);
        }
        // The second group flag takes the per-period member limits and group bounds from RHS table
        // 3.
        if (res.nextFlag() == 1) {
            res.rhs();
            res.checkGroupCount();
            for (int g = 1; g <= st.NGROUPS; ++g)
                for (int p = 1; p <= nper; ++p) {
                    st.PGWellNoSelected(g, p) = rhs.NPMAX(g, p);
                    st.PGroupLO(g, p) = rhs.PGLO(g, p);
                    st.PGroupUP(g, p) = rhs.PGUP(g, p);
                }
        }
    }
    // The && keeps a flag from being consumed when there are no pumping blocks, so the flag file
    // holds flags only for sections that exist.
    if (st.NWB > 0 && res.nextFlag() == 1) {
        res.rhs();
        copyBounds(rhs.WBLO, rhs.WBUP, st.LOWBRATE, st.UPWBRATE, st.NWB, nper);
        copyTotals(rhs.LOSUMWB, rhs.UPSUMWB, st.LOSUMWB, st.UPSUMWB, nper);
    }
    if (st.NDB > 0 && res.nextFlag() == 1) {
        res.rhs();
        copyBounds(rhs.DBLO, rhs.DBUP, st.LODBRATE, st.UPDBRATE, st.NDB, nper);
        copyTotals(rhs.LOSUMDB, rhs.UPSUMDB, st.LOSUMDB, st.UPSUMDB, nper);
    }
}

}  // namespace valto
