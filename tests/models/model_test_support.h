/*
 * Fill a session's stimuli and constraints directly for the model tests: grid size, pumping blocks
 * and their cells, strategy rate tables, head locations and the model file list. Each array is
 * created with first and last indices starting at 1 and filled by loops from 1. setStrategies
 * sizes its tables from NPER, NWB and NDB, so setGrid and setPumpingBlocks must run before it and
 * NDB must already hold its value. setModelFiles also records the well and stream unit and file
 * found in the list.
 */
#pragma once
// A problem model for the coupling tests: grid, pumping and diversion blocks, strategies and
// control locations filled in directly, the way the readers leave them.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/session.h"
#include "support/test_support.h"

namespace valto::test {

// weight goes to UNITWB and into the block's TUNITWB; radius goes to WBRADIUS.
struct CellSpec {
    int layer, row, column;
    double weight, radius;
};

inline void setGrid(Session& s, int nlay, int nrow, int ncol, int nper) {
    StimuliModel& st = s.problem.stimuli;
    st.NLAY = nlay;
    st.NROW = nrow;
    st.NCOL = ncol;
    st.NPER = nper;
    st.QERN3_flag = 1;
}

inline void setPumpingBlocks(Session& s, const std::vector<std::vector<CellSpec>>& blocks) {
    StimuliModel& st = s.problem.stimuli;
    st.NWB = static_cast<int>(blocks.size());
    // most starts at 1, so blocks without cells still get cell arrays one column wide. The widest
    // block sets the width for all blocks.
    size_t most = 1;
    for (const auto& b : blocks) most = std::max(most, b.size());
    const long n = st.NWB, m = static_cast<long>(most);
    st.NINWB.create(1, n, "NINWB");
    st.TUNITWB.create(1, n, "TUNITWB");
    for (Mat<int>* a : {&st.WBLAY, &st.WBROW, &st.WBCOL}) a->create(1, n, 1, m, "cells");
    st.UNITWB.create(1, n, 1, m, "UNITWB");
    st.WBRADIUS.create(1, n, 1, m, "WBRADIUS");
    for (long b = 1; b <= n; ++b) {
        const auto& cells = blocks[static_cast<size_t>(b - 1)];
        st.NINWB[b] = static_cast<int>(cells.size());
        for (long c = 1; c <= static_cast<long>(cells.size()); ++c) {
            const CellSpec& cs = cells[static_cast<size_t>(c - 1)];
            st.WBLAY(b, c) = cs.layer;
            st.WBROW(b, c) = cs.row;
            st.WBCOL(b, c) = cs.column;
            st.UNITWB(b, c) = cs.weight;
            st.WBRADIUS(b, c) = cs.radius;
            // Each cell's weight is added into its block's TUNITWB.
            st.TUNITWB[b] += cs.weight;
        }
    }
}

// Strategy table: rates[k - 1][p - 1][b - 1] for pumping blocks; diversions[k - 1][b - 1].
inline void setStrategies(Session& s, const std::vector<std::vector<std::vector<double>>>& rates,
                          const std::vector<std::vector<double>>& diversions = {}) {
    StimuliModel& st = s.problem.stimuli;
    // The strategy count is the longer of the two lists. Rows past the end of a shorter list stay
    // as created.
    const long strategies = static_cast<long>(std::max(rates.size(), diversions.size()));
    st.WBRATES.create(1, strategies, 1, st.NPER, 1, st.NWB, "WBRATES");
    for (long k = 1; k <= static_cast<long>(rates.size()); ++k)
        for (long p = 1; p <= st.NPER; ++p)
            for (long b = 1; b <= st.NWB; ++b)
                st.WBRATES(k, p, b) = rates[size_t(k - 1)][size_t(p - 1)][size_t(b - 1)];
    st.DBRATES.create(1, strategies, 1, st.NDB, "DBRATES");
    for (long k = 1; k <= static_cast<long>(diversions.size()); ++k)
        for (long b = 1; b <= st.NDB; ++b)
            st.DBRATES(k, b) = diversions[size_t(k - 1)][size_t(b - 1)];
}

inline void setHeadLocations(Session& s, const std::vector<Cell>& cells) {
    ConstraintsModel& c = s.problem.constraints;
    c.NHD = static_cast<int>(cells.size());
    // Each coordinate vector is indexed 1 to NHD.
    for (Vec<int>* v : {&c.HDLAY, &c.HDROW, &c.HDCOL}) v->create(1, c.NHD, "HD");
    for (int i = 1; i <= c.NHD; ++i) {
        c.HDLAY[i] = cells[size_t(i - 1)].layer;
        c.HDROW[i] = cells[size_t(i - 1)].row;
        c.HDCOL[i] = cells[size_t(i - 1)].column;
    }
}

inline void setModelFiles(Session& s, const std::vector<ModelFile>& files) {
    StimuliModel& st = s.problem.stimuli;
    st.modflowFileCount = static_cast<int>(files.size());
    st.modelFiles.create(1, st.modflowFileCount, "modelFiles");
    for (int i = 1; i <= st.modflowFileCount; ++i) {
        st.modelFiles[i] = files[size_t(i - 1)];
        const std::string& t = st.modelFiles[i].type;
        // Either case of the type is taken. If several entries match, the last one wins, and
        // streamPresent is only set, never cleared.
        if (t == "WEL" || t == "wel") {
            st.wellUnit = st.modelFiles[i].unit;
            st.wellFile = st.modelFiles[i].name;
        }
        if (t == "STR" || t == "str") {
            st.streamUnit = st.modelFiles[i].unit;
            st.streamFile = st.modelFiles[i].name;
            st.streamPresent = true;
        }
    }
}

}  // namespace valto::test
