/*
 * Builds the STIR row layout from the problem: the period count, the well and diversion counts,
 * the pumping- and diversion-block counts, and the state-variable counts of CONSTRAINTS.DAT in a
 * fixed order.
 */
#include "input/problem.h"

namespace valto {

StirLayout stirLayout(const ProblemModel& problem) {
    const StimuliModel& st = problem.stimuli;
    const ConstraintsModel& c = problem.constraints;
    StirLayout l;
    l.nper = st.NPER;
    l.wells = st.NW;
    l.diversions = st.ND;
    l.pumpingBlocks = st.NWB;
    l.diversionBlocks = st.NDB;
    l.svCounts = {c.NHD,        c.NGRD,    c.NSFL,       c.NSTG,         c.NDRI,
                  c.NDRIGROUPS, c.NRVI,    c.NRVIGROUPS, c.NSTI,         c.NSTIGROUPS,
                  c.NCMAX,      c.NRESMAS, c.NCR,        c.NMassRemoval, c.NUserDefinedVariable};
    return l;
}

}  // namespace valto
