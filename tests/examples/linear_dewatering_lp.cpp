/*
 * Finds the least-cost pumping of a steady, linear dewatering problem by treating it as a linear
 * programme. readLinearProblem reads the problem files with the engine's readers, rejects any
 * problem that is not of the linear kind, and flattens the 1-based engine arrays into 0-based
 * vectors. simulateHeads writes a fresh run folder holding a generated well file and name file,
 * runs modflw96 there, and reads back the convergence flag and the control heads. responseModel
 * calls simulateHeads once with every block off and once per block to fill h0 and a. solveLp turns
 * these into a GLPK problem, and linearOptimum chains all the steps in one temporary folder.
 */
#include "examples/linear_dewatering_lp.h"

#include <glpk.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core/process.h"
#include "examples/example_problem.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto::test {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("linear programme: " + what);
}

// Compares the whole string ignoring case, so "WEL" matches "wel" but "WELL" does not; the length
// check comes first so that a prefix never matches.
bool sameWord(const std::string& a, const char* b) {
    if (a.size() != std::char_traits<char>::length(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(b[i])) return false;
    return true;
}

// The user's well file must list no wells: the blocks are then the only stresses it holds.
void checkEmptyWellFile(const fs::path& path) {
    std::ifstream in(path);
    int mxwell = 0, iwelcb = 0, itmp = -1;
    // A file that cannot be opened, or holds fewer than three integers, fails the extraction and
    // is rejected the same way as a nonzero ITMP.
    if (!(in >> mxwell >> iwelcb >> itmp) || itmp != 0)
        fail(path.string() + " must list no wells (ITMP 0)");
}

}  // namespace

LinearProblem readLinearProblem(const fs::path& dataFolder, const fs::path& programFolder,
                                const fs::path& scratch) {
    RecordingFrontEnd ui;
    Session s{ui};
    // Reader errors are rethrown with this file's prefix, so callers only need to handle one kind
    // of message.
    try {
        readExampleProblem(s, dataFolder, programFolder, scratch / "problem");
    } catch (const std::runtime_error& e) {
        fail(e.what());
    }
    const StimuliModel& st = s.problem.stimuli;
    const ConstraintsModel& cn = s.problem.constraints;
    const RhsModel& rhs = s.problem.rhs;
    const ObjectivesModel& obj = s.problem.objectives;
    if (st.NPER != 1) fail("only one stress period is supported");
    if (st.NDB != 0 || st.NWB < 1) fail("pumping blocks and no diversion blocks expected");
    if (!st.freeFormat) fail("the basic package must use free format");
    if (obj.NOBJ != 1 || obj.OBJTEST[1] != 1) fail("one objective of weighted rates expected");

    LinearProblem p;
    // The well file and the listing are left out of the name-file lines because simulateHeads
    // writes its own LIST line and its own WEL line; the well unit is kept so that the generated
    // well file is read on the same unit.
    for (long f = 1; f <= st.modflowFileCount; ++f) {
        const ModelFile& m = st.modelFiles[f];
        if (sameWord(m.type, "wel")) {
            checkEmptyWellFile(dataFolder / m.name);
            p.wellUnit = m.unit;
            continue;
        }
        if (sameWord(m.type, "LIST")) continue;
        p.nameFileLines.push_back(m.type + " " + std::to_string(m.unit) + " " +
                                  (dataFolder / m.name).string());
    }
    if (p.wellUnit == 0) fail("no well package in the model file list");
    // Block b of the engine arrays goes to index b-1 here. Rate bounds and costs come from period
    // 1, and each weight multiplies the single objective weight by the block's coefficient.
    for (int b = 1; b <= st.NWB; ++b) {
        std::vector<ModelCell> cells;
        std::vector<double> shares;
        for (int c = 1; c <= st.NINWB[b]; ++c) {
            cells.push_back({st.WBLAY(b, c), st.WBROW(b, c), st.WBCOL(b, c)});
            shares.push_back(st.UNITWB(b, c));
        }
        p.blockCells.push_back(cells);
        p.blockShares.push_back(shares);
        p.rateLower.push_back(rhs.WBLO(b, 1));
        p.rateUpper.push_back(rhs.WBUP(b, 1));
        p.weight.push_back(obj.OBJWT[1] * obj.CWB(b, 1));
    }
    for (int k = 1; k <= cn.NHD; ++k) {
        p.heads.push_back({cn.HDLAY[k], cn.HDROW[k], cn.HDCOL[k]});
        // Only a flag of 1 makes a location constrained; unconstrained locations are still
        // simulated and kept in h0 and a, but they get no row in the programme.
        p.headConstrained.push_back(rhs.HDFLAG(k, 1) == 1);
        p.headLower.push_back(rhs.HDLO(k, 1));
        p.headUpper.push_back(rhs.HDUP(k, 1));
    }
    if (p.heads.empty()) fail("no head control locations");
    return p;
}

std::vector<double> simulateHeads(const LinearProblem& problem, const fs::path& programFolder,
                                  const fs::path& scratch, const std::vector<double>& rates) {
    if (rates.size() != problem.blockCells.size()) fail("one rate per block expected");
    fs::path folder;
    // Tries run1, run2, ... until create_directory reports that it made a new folder, so every
    // call gets an unused folder even though all runs share scratch.
    for (int n = 1; folder.empty(); ++n)
        if (fs::create_directory(scratch / ("run" + std::to_string(n))))
            folder = scratch / ("run" + std::to_string(n));

    std::ostringstream wel;
    size_t cells = 0;
    for (const auto& c : problem.blockCells) cells += c.size();
    // The header is the cell count followed by a 0, then the cell count again for the single
    // period; for example, blocks of 2 and 3 cells give "5 0" and then "5".
    wel << cells << " 0\n" << cells << "\n";
    // Seventeen significant digits let each rate read back as the same double.
    wel.precision(17);
    for (size_t b = 0; b < rates.size(); ++b)
        for (size_t c = 0; c < problem.blockCells[b].size(); ++c) {
            const ModelCell& m = problem.blockCells[b][c];
            // Each cell pumps its share of the block rate; for example, a share of 0.5 at a rate
            // of -1000 writes -500.
            wel << m.layer << " " << m.row << " " << m.column << " "
                << problem.blockShares[b][c] * rates[b] << "\n";
        }
    writeText(folder / "strategy.wel", wel.str());

    std::string names = "LIST 6 run.lst\n";
    for (const std::string& line : problem.nameFileLines) names += line + "\n";
    names += "WEL " + std::to_string(problem.wellUnit) + " strategy.wel\n";
    // The convergence flag and the heads at the listed locations, as the engine reads them.
    names += "DATA 100 conv.out\nDATA 101 heads.out\n";
    writeText(folder / "modfname.nam", names);
    // The simulator reads the name of its name file from standard input.
    writeText(folder / "modflw96.dat", "modfname.nam");
    std::string locations;
    for (const ModelCell& h : problem.heads)
        locations += std::to_string(h.layer) + " " + std::to_string(h.row) + " " +
                     std::to_string(h.column) + "\n";
    // Locations are written in layer, row, column order, but heads.out lists them in row, column,
    // layer order, as the check below expects.
    writeText(folder / "modflobs.$$$", locations);

    const ProcessResult r = runProgram(
        (programFolder / "modflw96").string(), {}, folder.string(),
        {.stdinPath = "modflw96.dat", .stdoutPath = "modflw96.out", .stderrPath = "modflw96.err"});
    if (!r.started || r.status != 0)
        fail("modflw96 failed in " + folder.string() + ": " + r.error +
             readText(folder / "modflw96.err"));
    int converged = 0;
    // If conv.out is empty or unreadable, converged stays 0 and the run counts as not converged.
    std::istringstream(readText(folder / "conv.out")) >> converged;
    if (converged != 1) fail("modflw96 did not converge in " + folder.string());

    std::istringstream in(readText(folder / "heads.out"));
    std::vector<double> heads;
    for (const ModelCell& h : problem.heads) {
        int row = 0, column = 0, layer = 0;
        double head = 0;
        // Lines must come in the same order as problem.heads; a short or reordered file throws.
        if (!(in >> row >> column >> layer >> head) || row != h.row || column != h.column ||
            layer != h.layer)
            fail("unexpected line in " + (folder / "heads.out").string());
        heads.push_back(head);
    }
    return heads;
}

// Assumes rates has as many entries as each row of a.
std::vector<double> ResponseModel::heads(const std::vector<double>& rates) const {
    std::vector<double> h = h0;
    for (size_t k = 0; k < h.size(); ++k)
        for (size_t j = 0; j < rates.size(); ++j) h[k] += a[k][j] * rates[j];
    return h;
}

ResponseModel responseModel(const LinearProblem& problem, const fs::path& programFolder,
                            const fs::path& scratch) {
    const size_t nb = problem.blockCells.size();
    ResponseModel m;
    std::vector<double> rates(nb, 0.0);
    m.h0 = simulateHeads(problem, programFolder, scratch, rates);
    m.simulations = 1;
    m.a.assign(m.h0.size(), std::vector<double>(nb, 0.0));
    for (size_t j = 0; j < nb; ++j) {
        // Half the bound of larger magnitude: a rate the block may pump, large enough that the
        // head changes stand far above the solver's closure.
        const double lo = problem.rateLower[j], up = problem.rateUpper[j];
        // Bounds of -2000 and 0 give a unit of -1000; bounds of -500 and 300 give -250. When the
        // two magnitudes are equal, the upper bound is used.
        const double unit = 0.5 * (std::fabs(lo) > std::fabs(up) ? lo : up);
        if (unit == 0) fail("block " + std::to_string(j + 1) + " has bounds 0 and 0");
        rates.assign(nb, 0.0);
        rates[j] = unit;
        const std::vector<double> h = simulateHeads(problem, programFolder, scratch, rates);
        ++m.simulations;
        // Finite-difference slope. For example, h0 of 100 and a head of 98 at a unit of -1000 give
        // a = 0.002. It is exact only if heads respond linearly.
        for (size_t k = 0; k < h.size(); ++k) m.a[k][j] = (h[k] - m.h0[k]) / unit;
        // Records only the first block's unit; other blocks may have run with a different rate.
        if (j == 0) m.unitRate = unit;
    }
    return m;
}

LpOptimum solveLp(const LinearProblem& problem, const ResponseModel& response) {
    const int nb = static_cast<int>(problem.blockCells.size());
    std::unique_ptr<glp_prob, void (*)(glp_prob*)> lp(glp_create_prob(), glp_delete_prob);
    glp_prob* P = lp.get();
    glp_set_obj_dir(P, GLP_MIN);
    glp_add_cols(P, nb);
    for (int j = 1; j <= nb; ++j) {
        const double lo = problem.rateLower[static_cast<size_t>(j - 1)];
        const double up = problem.rateUpper[static_cast<size_t>(j - 1)];
        // GLPK columns are 1-based, so column j is block j-1; equal bounds make a fixed column.
        glp_set_col_bnds(P, j, lo == up ? GLP_FX : GLP_DB, lo, up);
        glp_set_obj_coef(P, j, problem.weight[static_cast<size_t>(j - 1)]);
    }
    // One row per constrained head location: lower - h0 <= a q <= upper - h0.
    std::vector<int> index(static_cast<size_t>(nb) + 1);
    std::vector<double> value(static_cast<size_t>(nb) + 1);
    for (int j = 1; j <= nb; ++j) index[static_cast<size_t>(j)] = j;
    for (size_t k = 0; k < problem.heads.size(); ++k) {
        if (!problem.headConstrained[k]) continue;
        const int row = glp_add_rows(P, 1);
        // Subtracting h0 leaves a·q alone in the row; for example, an upper bound of 95 with h0 of
        // 100 gives a·q ≤ -5.
        const double lo = problem.headLower[k] - response.h0[k];
        const double up = problem.headUpper[k] - response.h0[k];
        glp_set_row_bnds(P, row, lo == up ? GLP_FX : GLP_DB, lo, up);
        for (int j = 1; j <= nb; ++j)
            value[static_cast<size_t>(j)] = response.a[k][static_cast<size_t>(j - 1)];
        glp_set_mat_row(P, row, nb, index.data(), value.data());
    }
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.presolve = GLP_ON;
    LpOptimum o;
    const int ret = glp_simplex(P, &parm);
    // A nonzero return leaves no solution status to read, so it maps to GLP_UNDEF and the default
    // branch reports the return code.
    const int status = ret == 0 ? glp_get_status(P) : GLP_UNDEF;
    switch (status) {
        case GLP_OPT:
            o.status = "optimal";
            break;
        case GLP_NOFEAS:
            o.status = "infeasible";
            break;
        case GLP_UNBND:
            o.status = "unbounded";
            break;
        default:
            o.status = "not solved (glp_simplex " + std::to_string(ret) + ")";
            break;
    }
    // With presolve on, an infeasible or unbounded problem ends glp_simplex with an error code.
    if (ret == GLP_ENOPFS) o.status = "infeasible";
    if (ret == GLP_ENODFS) o.status = "unbounded";
    // Optimality is judged from the status alone, so the cases presolve detects stay non-optimal
    // even after their text is changed.
    o.optimal = status == GLP_OPT;
    if (!o.optimal) return o;
    o.objective = glp_get_obj_val(P);
    for (int j = 1; j <= nb; ++j) o.rates.push_back(glp_get_col_prim(P, j));
    // Heads are predicted by the response model, not simulated.
    o.heads = response.heads(o.rates);
    return o;
}

LpOptimum linearOptimum(const fs::path& dataFolder, const fs::path& programFolder) {
    // The scratch folder lives until the function returns, and the response-model runs share it
    // with the problem's work folder.
    TempDir scratch;
    const LinearProblem problem = readLinearProblem(dataFolder, programFolder, scratch.path());
    return solveLp(problem, responseModel(problem, programFolder, scratch.path()));
}

}  // namespace valto::test
