/*
 * Turns one step of flow results and the transport basic input into the geometry that transport
 * works on. That is wet cells with a thickness and volume, one face per pair of active neighbours
 * with an interpolated velocity, two step-length limits from pore volumes and cell flows, and the
 * boundary sources on active cells. buildDispersion then uses those faces to form one conductance
 * per face plus cross-derivative terms; the entries for face fi sit between crossStart[fi] and
 * crossStart[fi+1] in crossCell and crossCoef. buildFlowState must run first, because the operator
 * reads its faces, thicknesses and active flags.
 */
#include "transport/flow_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace valto::transport {

namespace {

// A saturated thickness at or above this value counts as dry.
constexpr double kDry = 1e29;

// Any label other than the seven listed, unknown ones included, maps to Stream.
SourceKind kindOfTerm(const std::string& term) {
    if (term == "CNH") return SourceKind::ConstantHead;
    if (term == "WEL") return SourceKind::Well;
    if (term == "DRN") return SourceKind::Drain;
    if (term == "RCH") return SourceKind::Recharge;
    if (term == "EVT") return SourceKind::Evapotranspiration;
    if (term == "RIV") return SourceKind::River;
    if (term == "GHB") return SourceKind::GeneralHead;
    return SourceKind::Stream;
}

}  // namespace

FlowState buildFlowState(const BtnInput& btn, const LinkHeader& header, const LinkStep& step) {
    const Grid& g = btn.grid;
    const int n = g.cells();
    FlowState f;
    f.thk.assign(static_cast<std::size_t>(n), 0.0);
    f.volume.assign(static_cast<std::size_t>(n), 0.0);
    f.active.assign(static_cast<std::size_t>(n), 0);
    f.sto = step.sto;
    for (int c = 0; c < n; ++c) {
        const auto u = static_cast<std::size_t>(c);
        if (btn.icbund[u] == 0) continue;
        const int k = g.layerOf(c);
        double t = step.thksat[u];
        // With LAYCON 0, or a saturated thickness of -111, the layer thickness DZ is used in place
        // of the flow result.
        if (btn.laycon[static_cast<std::size_t>(k)] == 0 || t == -111.0) t = g.dz[u];
        // Cells with no usable thickness, or a thickness not above THKMIN times DZ, stay inactive
        // with zero thickness and volume.
        if (!(t > 0) || t >= kDry || t <= btn.thkmin * g.dz[u]) continue;  // dry
        f.thk[u] = t;
        f.volume[u] = g.delr[static_cast<std::size_t>(g.columnOf(c))] *
                      g.delc[static_cast<std::size_t>(g.rowOf(c))] * t;
        f.active[u] = 1;
    }
    // Cell-centred seepage velocities, for the transverse components at faces.
    std::vector<double> vc(3 * static_cast<std::size_t>(n), 0.0);
    const int nrc = g.nrow * g.ncol;
    for (int c = 0; c < n; ++c) {
        const auto u = static_cast<std::size_t>(c);
        if (!f.active[u]) continue;
        const int k = g.layerOf(c), i = g.rowOf(c), j = g.columnOf(c);
        const double th = btn.prsity[u];
        const double dr = g.delr[static_cast<std::size_t>(j)],
                     dc = g.delc[static_cast<std::size_t>(i)];
        // Each component is half the sum of the flows through the cell's two faces in that
        // direction, divided by porosity and the cross-section. With flows 4 and 2 on the x faces,
        // porosity 0.25, DELC 10 and thickness 5, this gives 3/12.5 = 0.24. The first column, row
        // or layer has no lower face, so only its upper flow counts.
        double qx = step.qxx[u] + (j > 0 ? step.qxx[u - 1] : 0.0);
        double qy = step.qyy[u] + (i > 0 ? step.qyy[u - static_cast<std::size_t>(g.ncol)] : 0.0);
        double qz = step.qzz[u] + (k > 0 ? step.qzz[u - static_cast<std::size_t>(nrc)] : 0.0);
        vc[3 * u] = 0.5 * qx / (th * dc * f.thk[u]);
        vc[3 * u + 1] = 0.5 * qy / (th * dr * f.thk[u]);
        vc[3 * u + 2] = 0.5 * qz / (th * dr * dc);
    }
    // Only the +x, +y and +z neighbours are visited, so each face shared by two active cells is
    // built once, with a as the lower-index cell.
    for (int c = 0; c < n; ++c) {
        const auto u = static_cast<std::size_t>(c);
        if (!f.active[u]) continue;
        const int k = g.layerOf(c), i = g.rowOf(c), j = g.columnOf(c);
        const double dr = g.delr[static_cast<std::size_t>(j)],
                     dc = g.delc[static_cast<std::size_t>(i)];
        for (int dir = 0; dir < 3; ++dir) {
            int b = -1;
            if (dir == 0 && j + 1 < g.ncol) b = c + 1;
            if (dir == 1 && i + 1 < g.nrow) b = c + g.ncol;
            if (dir == 2 && k + 1 < g.nlay) b = c + nrc;
            if (b < 0 || !f.active[static_cast<std::size_t>(b)]) continue;
            const auto ub = static_cast<std::size_t>(b);
            Face face{};
            face.a = c;
            face.b = b;
            face.dir = dir;
            double la, lb;  // cell extents across the face
            if (dir == 0) {
                la = dr;
                lb = g.delr[static_cast<std::size_t>(j + 1)];
                face.q = step.qxx[u];
            } else if (dir == 1) {
                la = dc;
                lb = g.delc[static_cast<std::size_t>(i + 1)];
                face.q = step.qyy[u];
            } else {
                la = f.thk[u];
                lb = f.thk[ub];
                face.q = step.qzz[u];
            }
            face.dist = 0.5 * (la + lb);
            // The weights interpolate linearly between the two centres: extents 10 and 30 give
            // dist 20, wa 0.75 and wb 0.25, so the nearer centre weighs more.
            face.wa = lb / (la + lb);
            face.wb = la / (la + lb);
            const double thkFace = face.wa * f.thk[u] + face.wb * f.thk[ub];
            face.area = dir == 0 ? dc * thkFace : dir == 1 ? dr * thkFace : dr * dc;
            face.theta = face.wa * btn.prsity[u] + face.wb * btn.prsity[ub];
            double v[3];
            for (int d = 0; d < 3; ++d)
                v[d] = face.wa * vc[3 * u + static_cast<std::size_t>(d)] +
                       face.wb * vc[3 * ub + static_cast<std::size_t>(d)];
            // The normal component comes from the face flow itself rather than from the
            // interpolated centre velocities.
            v[dir] = face.q / (face.theta * face.area);
            face.vx = v[0];
            face.vy = v[1];
            face.vz = v[2];
            f.faces.push_back(face);
        }
    }
    // Both limits start at infinity and stay there when no active cell has any flow.
    f.meanFlowTime = f.outflowTime = std::numeric_limits<double>::infinity();
    const std::vector<double>* q[3] = {&step.qxx, &step.qyy, &step.qzz};
    const int strides[3] = {1, g.ncol, nrc};
    for (int c = 0; c < n; ++c) {
        const auto u = static_cast<std::size_t>(c);
        if (!f.active[u]) continue;
        const int positions[3] = {g.columnOf(c), g.rowOf(c), g.layerOf(c)};
        const double pore = f.volume[u] * btn.prsity[u];
        double largest = 0;
        for (int dir = 0; dir < 3; ++dir) {
            // A direction is skipped where the cell is first in the grid, since it has no lower
            // face entry there.
            if (positions[dir] == 0) continue;
            const double in = (*q[dir])[u - static_cast<std::size_t>(strides[dir])];
            const double out = (*q[dir])[u];
            const double mean = 0.5 * (in + out);
            // meanFlowTime is the shortest pore volume over the mean through-flow in one
            // direction. outflowTime divides the pore volume by the sum, over the directions, of
            // the larger face flow.
            if (mean != 0) f.meanFlowTime = std::min(f.meanFlowTime, std::fabs(pore / mean));
            largest += std::max(std::fabs(in), std::fabs(out));
        }
        if (largest > 0) f.outflowTime = std::min(f.outflowTime, pore / largest);
    }
    // Boundary lists are matched to term labels by position. Entries use 1-based layer, row and
    // column, and cells inactive here or with zero flow are dropped.
    for (std::size_t t = 0; t < header.terms.size() && t < step.lists.size(); ++t) {
        SourceKind kind = kindOfTerm(header.terms[t]);
        for (const BoundaryEntry& e : step.lists[t]) {
            int c = g.index(e.layer - 1, e.row - 1, e.column - 1);
            if (!f.active[static_cast<std::size_t>(c)] || e.flow == 0.0) continue;
            f.sources.push_back({c, e.flow, kind});
        }
    }
    return f;
}

namespace {

// Finite-difference weights of dC/d(dir) at cell c from its active neighbours, scaled by weight.
void addGradient(const FlowState& f, const Grid& g, int c, int dir, double weight,
                 std::vector<int>& cells, std::vector<double>& coefs) {
    const int strides[3] = {1, g.ncol, g.nrow * g.ncol};
    const int positions[3] = {g.columnOf(c), g.rowOf(c), g.layerOf(c)};
    const int counts[3] = {g.ncol, g.nrow, g.nlay};
    const int stride = strides[dir], pos = positions[dir];
    auto extent = [&](int cell) {
        if (dir == 0) return g.delr[static_cast<std::size_t>(g.columnOf(cell))];
        if (dir == 1) return g.delc[static_cast<std::size_t>(g.rowOf(cell))];
        return f.thk[static_cast<std::size_t>(cell)];
    };
    // Uses a central difference across both neighbours when both are active and a one-sided
    // difference otherwise, with the length taken centre to centre. With extents 10, 20 and 30 for
    // lo, c and hi the length is 5+15+20 = 40; with only hi active it is 10+15 = 25. With no
    // active neighbour nothing is added.
    int lo = (pos > 0 && f.active[static_cast<std::size_t>(c - stride)]) ? c - stride : -1;
    int hi =
        (pos + 1 < counts[dir] && f.active[static_cast<std::size_t>(c + stride)]) ? c + stride : -1;
    if (lo < 0 && hi < 0) return;
    int from = lo < 0 ? c : lo;
    int to = hi < 0 ? c : hi;
    double length =
        0.5 * extent(from) + 0.5 * extent(to) + ((from != c && to != c) ? extent(c) : 0.0);
    // Each call adds two entries: +weight/length on the far cell and -weight/length on the near
    // one.
    cells.push_back(to);
    coefs.push_back(weight / length);
    cells.push_back(from);
    coefs.push_back(-weight / length);
}

}  // namespace

// Each face gets Dnn = Dm + al*vp^2/|v|, plus the transverse dispersivity times each other
// component squared over |v|. It also gets a cross coefficient (al - at)*vp*vo/|v| for each of the
// other directions.
DispersionOperator buildDispersion(const FlowState& f, const BtnInput& btn, const DspInput& dsp,
                                   const std::vector<double>& dmcoef) {
    const Grid& g = btn.grid;
    DispersionOperator d;
    d.conductance.resize(f.faces.size());
    d.crossStart.push_back(0);
    for (std::size_t fi = 0; fi < f.faces.size(); ++fi) {
        const Face& face = f.faces[fi];
        const auto ua = static_cast<std::size_t>(face.a), ub = static_cast<std::size_t>(face.b);
        const auto ka = static_cast<std::size_t>(g.layerOf(face.a)),
                   kb = static_cast<std::size_t>(g.layerOf(face.b));
        const double al = face.wa * dsp.al[ua] + face.wb * dsp.al[ub];
        // The transverse dispersivities are the face's longitudinal dispersivity times the
        // per-layer ratios TRPT and TRPV.
        const double ath = al * (face.wa * dsp.trpt[ka] + face.wb * dsp.trpt[kb]);
        const double atv = al * (face.wa * dsp.trpv[ka] + face.wb * dsp.trpv[kb]);
        const double dm = face.wa * dmcoef[ua] + face.wb * dmcoef[ub];
        const double v[3] = {face.vx, face.vy, face.vz};
        const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const int p = face.dir;
        double dnn = dm;
        double cross[3] = {0, 0, 0};
        // With zero velocity only molecular diffusion remains, and no cross terms are added.
        if (speed > 0) {
            // Transverse dispersivity toward each direction: horizontal for x/y, vertical for z.
            auto transverse = [&](int along, int other) {
                return (along == 2 || other == 2) ? atv : ath;
            };
            dnn += al * v[p] * v[p] / speed;
            for (int o = 0; o < 3; ++o) {
                if (o == p) continue;
                dnn += transverse(p, o) * v[o] * v[o] / speed;
                cross[o] = (al - transverse(p, o)) * v[p] * v[o] / speed;
            }
        }
        const double scale = face.theta * face.area;
        // The normal conductance is theta*A*Dnn divided by the centre distance.
        d.conductance[fi] = scale * dnn / face.dist;
        // Flux a->b also carries -theta A D_po dC/do, with dC/do averaged over the two cells.
        for (int o = 0; o < 3; ++o) {
            if (o == p || cross[o] == 0.0) continue;
            // Each cross gradient is averaged over the two cells with the face weights, so each
            // cross direction adds up to four entries.
            addGradient(f, g, face.a, o, -scale * cross[o] * face.wa, d.crossCell, d.crossCoef);
            addGradient(f, g, face.b, o, -scale * cross[o] * face.wb, d.crossCell, d.crossCoef);
        }
        // The running size is recorded after every face, even one with no cross terms, which keeps
        // crossStart one longer than the face list.
        d.crossStart.push_back(static_cast<int>(d.crossCell.size()));
    }
    return d;
}

}  // namespace valto::transport
