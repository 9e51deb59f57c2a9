#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "transport/text_input.h"

namespace valto::transport {

// Cells are numbered layer by layer, row by row, column fastest, from 0.
struct Grid {
    int nlay = 0, nrow = 0, ncol = 0;
    std::vector<double> delr;  // NCOL
    std::vector<double> delc;  // NROW
    std::vector<double> htop;  // NROW*NCOL
    std::vector<double> dz;    // cells

    int cells() const { return nlay * nrow * ncol; }
    int index(int k, int i, int j) const { return (k * nrow + i) * ncol + j; }
    int layerOf(int n) const { return n / (nrow * ncol); }
    int rowOf(int n) const { return (n / ncol) % nrow; }
    int columnOf(int n) const { return n % ncol; }
};

struct TransportPeriod {
    double perlen = 0;
    int nstp = 0;
    double tsmult = 1;
    std::vector<double> tslngh;  // only when TSMULT <= 0
    bool steadyState = false;    // SSTATE
    double dt0 = 0;
    int mxstrn = 0;
    double ttsmult = 1, ttsmax = 0;
    int line = 0;      // line of item 21, for messages
    int stepLine = 0;  // line of item 23
};

struct ObservationPoint {
    int layer, row, column;  // 1-based
};

// Basic transport file (BTN).
struct BtnInput {
    std::string file;
    std::array<std::string, 2> title;
    Grid grid;
    int ncomp = 1, mcomp = 1;
    std::string tunit, lunit, munit;
    std::array<bool, 10> trnop{};
    std::vector<int> laycon;                 // NLAY
    std::vector<double> prsity;              // cells
    std::vector<int> icbund;                 // cells
    std::vector<std::vector<double>> sconc;  // species x cells
    double cinact = 0, thkmin = 0;
    int ifmtcn = 0, ifmtnp = 0, ifmtrf = 0, ifmtdp = 0;
    bool savucn = false;
    int nprs = 0;
    std::vector<double> timprs;
    std::vector<ObservationPoint> observations;
    int nprobs = 1;
    bool chkmas = false;
    int nprmas = 1;
    std::vector<TransportPeriod> periods;
};

enum class Mixing { FiniteDifference = 0, Moc = 1, Mmoc = 2, Hmoc = 3, Tvd = -1 };

struct AdvInput {
    int mixelm = 0;
    double percel = 1;
    int mxpart = 0;
    int nadvfd = 1;  // 0/1 upstream, 2 central
};

struct DspInput {
    std::vector<double> al;                   // cells
    std::vector<double> trpt;                 // NLAY
    std::vector<double> trpv;                 // NLAY
    std::vector<std::vector<double>> dmcoef;  // species x cells (one entry when not MULTIDIFFUSION)
};

struct RctInput {
    int isothm = 0, ireact = 0, irctop = 1, igetsc = 0;
    std::vector<double> rhob;                             // cells
    std::vector<double> prsity2;                          // cells
    std::vector<std::vector<double>> srconc;              // species x cells
    std::vector<std::vector<double>> sp1, sp2, rc1, rc2;  // species x cells
};

struct GcgInput {
    int mxiter = 1, iter1 = 50, isolve = 3, ncrs = 0;
    double accl = 1, cclose = 1e-6;
    int iprgcg = 999;
};

// Kinds of sink and source, with the SSM ITYPE codes.
enum class SourceKind {
    ConstantConcentration = -1,
    ConstantHead = 1,
    Well = 2,
    Drain = 3,
    River = 4,
    GeneralHead = 5,
    MassLoading = 15,
    Stream = 21,
    Recharge = 100,
    Evapotranspiration = 101,
};

struct SsmEntry {
    int layer, row, column;  // 1-based
    SourceKind kind;
    std::vector<double> conc;  // per species; negative skips a species for ITYPE -1
};

struct SsmPeriod {
    bool newRecharge = false, newEt = false, newList = false;
    std::vector<std::vector<double>> crch, cevt;  // species x (NROW*NCOL)
    std::vector<SsmEntry> entries;
};

struct SsmInput {
    int mxss = 0;
    std::vector<SsmPeriod> periods;
};

struct TransportInput {
    BtnInput btn;
    AdvInput adv;
    DspInput dsp;
    SsmInput ssm;
    RctInput rct;
    GcgInput gcg;
    bool hasAdv = false, hasDsp = false, hasSsm = false, hasRct = false, hasGcg = false;
};

// onGrid, when given, sees the grid as soon as item 3 is read (before any array is sized by it).
BtnInput readBtn(TextFile& file, const std::function<void(const Grid&)>& onGrid = {});
AdvInput readAdv(TextFile& file);
DspInput readDsp(TextFile& file, const BtnInput& btn);
RctInput readRct(TextFile& file, const BtnInput& btn);
GcgInput readGcg(TextFile& file);
// Which recharge/ET records to expect comes from the flow model (the link-file header).
SsmInput readSsm(TextFile& file, const BtnInput& btn, bool rechargeActive, bool etActive);

}  // namespace valto::transport
