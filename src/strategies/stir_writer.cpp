#include "strategies/stir_writer.h"

#include <filesystem>

#include "core/folders.h"
#include "core/session.h"
#include "core/stop.h"
#include "models/atf_reader.h"

namespace valto {

namespace {

[[noreturn]] void notAvailable(const char* what) {
    throw Stop{kErrorCaption, std::string(what) + " is not available in this version of VALTO.", 1,
               Icon::Error};
}

// Sum of the members' values of a group of locations.
double groupTotal(Session& s, const std::string& folder, StateKind kind, const Vec<int>& counts,
                  const Mat<int>& members, int g, int q, int p) {
    double sum = 0;
    for (int m = 1; m <= counts[g]; ++m)
        sum += readStateVariable(s, folder, kind, members(g, m), q, p);
    return sum;
}

}  // namespace

std::vector<double> simulatedRow(Session& s, const std::string& folder, const StirLayout& l,
                                 int q) {
    const ConstraintsModel& c = s.problem.constraints;
    if (l.count(SvKind::Cmax) + l.count(SvKind::ResidualMass) + l.count(SvKind::Concentration) +
            l.count(SvKind::MassRemoval) >
        0)
        notAvailable("Writing transport state variables to the STIR file");
    if (l.count(SvKind::UserDefined) > 0)
        notAvailable("Writing user-defined state variables to the STIR file");

    std::vector<double> row;
    row.reserve(static_cast<size_t>(l.valuesPerRow()));
    for (int p = 1; p <= l.nper; ++p) {
        for (int b = 1; b <= l.pumpingBlocks; ++b)
            row.push_back(readDecisionVariable(s, folder, DecisionKind::PumpingBlock, b, q, p));
        for (int b = 1; b <= l.diversionBlocks; ++b)
            row.push_back(readDecisionVariable(s, folder, DecisionKind::DiversionBlock, b, q, p));
        auto each = [&](StateKind kind, int count) {
            for (int i = 1; i <= count; ++i)
                row.push_back(readStateVariable(s, folder, kind, i, q, p));
        };
        each(StateKind::Head, l.count(SvKind::Head));
        for (int i = 1; i <= l.count(SvKind::Gradient); ++i)
            row.push_back(readStateVariable(s, folder, StateKind::Head, c.HDGRD1[i], q, p) -
                          readStateVariable(s, folder, StateKind::Head, c.HDGRD2[i], q, p));
        each(StateKind::StreamFlow, l.count(SvKind::StreamFlow));
        each(StateKind::StreamStage, l.count(SvKind::StreamStage));
        each(StateKind::Drain, l.count(SvKind::Drain));
        for (int g = 1; g <= l.count(SvKind::DrainGroup); ++g)
            row.push_back(groupTotal(s, folder, StateKind::Drain, c.NINDRIGRP, c.DDRIGRP, g, q, p));
        each(StateKind::River, l.count(SvKind::River));
        for (int g = 1; g <= l.count(SvKind::RiverGroup); ++g)
            row.push_back(groupTotal(s, folder, StateKind::River, c.NRVIGRP, c.RRVIGRP, g, q, p));
        each(StateKind::StreamSeepage, l.count(SvKind::StreamSeepage));
        for (int g = 1; g <= l.count(SvKind::StreamGroup); ++g)
            row.push_back(
                groupTotal(s, folder, StateKind::StreamSeepage, c.NSTIGRP, c.SSTIGRP, g, q, p));
    }
    return row;
}

void appendCampaignRow(Session& s, const std::string& folder, const std::string& stirName, int q) {
    const StirLayout l = stirLayout(s.problem);
    s.ui().setTitle("Writing Blocks Info");
    const std::vector<double> row = simulatedRow(s, folder, l, q);
    const std::string name = campaignRowName(q, readTypeBoundaries(folder));
    const std::string path = joinPath(folder, stirName);
    std::error_code ec;
    const bool follows = std::filesystem::file_size(path, ec) > 0 && !ec;
    File out = File::open(path, "at");
    if (!out) stopWith("Cannot open " + path + ".", 1);
    if (follows) out.printf("\n");
    out.printf("%s", name.c_str());
    LineFeeder feeder(out);
    writeRowValues(feeder, l, row, {kStirFirstRowWidth, kStirFirstRowPrecision});
    out.close();
    s.ui().setTitle("VALTO");
}

}  // namespace valto
