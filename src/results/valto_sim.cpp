// VALTO.SIM: the strategy's values in the plain layout other programs read.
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

// The layout is positional: a first line holds status and objective, and every later line holds a
// pair of values whose second value is written as 0. readValtoSim walks the same order, so adding,
// removing or reordering a block here also has to be done there. A worked order is: objectives,
// well rates, diversion rates, pumping block and diversion block rates, flagged group entries,
// kinds 1 to 14, then kind 15.
void writeValtoSim(const ResultModel& m, const std::string& folder) {
    File f = openOrStop(folder, "VALTO.SIM", "wt");
    f.printf("\n%10d %35.7lf", m.status, m.objective);
    auto pair = [&f](double a, double b) { f.printf("\n%35.7lf %35.7lf", a, b); };
    // Each objective gets its own line, with 0 as the second value.
    for (const ObjectiveResult& o : m.objectives) pair(o.value, 0);
    for (const Mat<double>* rates :
         {&m.wells, &m.diversions, &m.pumpingBlocks.OBJ, &m.diversionBlocks.OBJ})
        for (int i = 1; i <= itemsOf(*rates); ++i)
            for (int p = 1; p <= m.nper; ++p) pair(at(*rates, i, p), 0);
    // Groups have no value of their own here, so each flagged entry writes a line of zeros. The
    // reader keeps only the second number of that line, as the group's MARG.
    for (const GroupResults* g : {&m.pumpingGroups, &m.diversionGroups, &m.flowGroups})
        for (int i = 1; i <= g->count; ++i)
            for (int p = 1; p <= m.nper; ++p)
                if (at(g->FLAG, i, p) > 0) pair(0, 0);
    for (int k = 0; k < 14; ++k) {
        const KindResults& r = m.kinds[static_cast<size_t>(k)];
        // Index 1 is written for every entry and period, whatever its flag. Each line starts with
        // the entry's two gradient point numbers, so gradientPoint1 and gradientPoint2 must hold
        // at least r.count entries.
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
    // Kind 15 has a single period: only column 1 is written, for entries whose flag is at least 1.
    const KindResults& user = m.kinds[14];
    for (int i = 1; i <= user.count; ++i)
        if (at(user.FLAG, i, 1) >= 1) pair(at(user.OBJ, i, 1), 0);
    f.close();
}

// Any number that is missing or does not parse goes to report with message 601. The second number
// of each pair becomes the marginal value, except for wells and diversions, whose second number is
// read into a discarded variable.
void readValtoSim(RunContext& s, ResultModel& m, const std::string& folder) {
    std::string text;
    if (!readWholeFile(joinPath(folder, "VALTO.SIM"), text))
        stopWith("Cannot open " + joinPath(folder, "VALTO.SIM") + ".", 1);
    Scanner in(text);
    auto fail = [&s] { report(s, 601, 0, 0, "VALTO.SIM"); };
    auto pair = [&](double& a, double& b) {
        if (!in.readDouble(a) || !in.readDouble(b)) fail();
    };
    // The status is read as an integer, matching the %10d the writer uses.
    if (!in.readInt(m.status) || !in.readDouble(m.objective)) fail();
    for (ObjectiveResult& o : m.objectives) pair(o.value, o.marginal);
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
                // The four numbers of an index-1 line are always consumed, which keeps the stream
                // aligned. They are stored only when their point pair matches a gradient pair of m
                // at any position and the entry is flagged.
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
    // Kind 15 uses the same single-period, flag-at-least-1 rule as writeValtoSim.
    KindResults& user = m.kinds[14];
    for (int i = 1; i <= user.count; ++i)
        if (at(user.FLAG, i, 1) >= 1) pair(user.OBJ(i, 1), user.MARG(i, 1));
}

}  // namespace valto
