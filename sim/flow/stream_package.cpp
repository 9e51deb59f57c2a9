/*
 * Reads the stream package and routes water down its reaches. readStream reads the dimensions
 * once, and readStreamPeriod reads each period's reaches, channel data, tributaries and
 * diversions, then zeroes the per-reach arrays. route walks the reaches in file order, carrying
 * outflow from reach to reach within a segment and, at each segment end, handing water to
 * diversions and tributaries. streamTerms routes with the current heads to build the leakage terms
 * for formulation. finishStreamRouting routes again with those terms and the final heads, so that
 * inflow, outflow and leakage match the solved heads.
 */
#include "stream_package.h"

#include <cmath>

#include "common/fortran_format.h"
#include "list_packages.h"

namespace valto::flow {

using sim::FieldSpec;
using sim::RecordForm;

Stream readStream(PackageInput& input, Listing& listing) {
    static constexpr FieldSpec item1[] = {
        {"MXSTRM", 'I', 10}, {"NSS", 'I', 10},   {"NTRIB", 'I', 10},  {"NDIV", 'I', 10},
        {"ICALC", 'I', 10},  {"CONST", 'F', 10}, {"ISTCB1", 'I', 10}, {"ISTCB2", 'I', 10}};
    auto r = sim::readNumberRecord(input.in, RecordForm::Fixed, item1, "item 1");
    Stream str;
    str.maxReaches = r.integer(0);
    str.segments = r.integer(1);
    str.tributaryMax = r.integer(2);
    str.ndiv = r.integer(3);
    str.icalc = r.integer(4);
    str.manningConstant = r.real(5);
    str.cbUnit = r.integer(6);
    str.cbUnitFlow = r.integer(7);
    InputLocation at{input.in.name(), r.lineNumber, "item 1 (NSS NTRIB)"};
    // Checked only when the stream is used; an MXSTRM below 1 makes every period read return at
    // once.
    if (str.maxReaches >= 1) {
        if (str.segments < 1 || str.segments > 100000)
            throw InputError(at, "NSS between 1 and 100000", std::to_string(str.segments));
        if (str.tributaryMax < 0 || str.tributaryMax > str.segments) {
            throw InputError(at, "NTRIB between 0 and NSS", std::to_string(str.tributaryMax));
        }
        if (str.icalc > 0 && !(str.manningConstant > 0)) {
            throw InputError({input.in.name(), r.lineNumber, "item 1 (CONST)"},
                             "a positive Manning constant with ICALC > 0",
                             std::to_string(str.manningConstant));
        }
    }
    // The std::max keeps assign away from a negative size when NSS was left unchecked.
    str.tributaries.assign(std::max(0, str.segments), {});
    str.divertFrom.assign(std::max(0, str.segments), 0);
    listing.print(" STR: at most %d reaches, %d segments%s\n", str.maxReaches, str.segments,
                  str.icalc > 0 ? ", stage from Manning's equation" : "");
    return str;
}

void readStreamPeriod(Stream& str, PackageInput& input, const Grid& g, int kper, Listing& listing) {
    if (str.maxReaches < 1) return;
    static constexpr FieldSpec item2[] = {
        {"ITMP", 'I', 10}, {"IRDFLG", 'I', 10}, {"IPTFLG", 'I', 10}};
    std::string period = " of stress period " + std::to_string(kper);
    auto r2 = sim::readNumberRecord(input.in, RecordForm::Fixed, item2,
                                    "item 2 (ITMP IRDFLG IPTFLG)" + period);
    int itmp = r2.integer(0);
    if (itmp > str.maxReaches) {
        throw InputError({input.in.name(), r2.lineNumber, "item 2 (ITMP)" + period},
                         "at most MXSTRM = " + std::to_string(str.maxReaches) + " reaches",
                         "ITMP = " + std::to_string(itmp));
    }
    // A negative ITMP keeps the previous period's reaches and arrays unchanged.
    if (itmp < 0) return;
    str.reaches.assign(itmp, {});
    static constexpr FieldSpec item3[] = {{"Layer", 'I', 5},  {"Row", 'I', 5},   {"Column", 'I', 5},
                                          {"Seg", 'I', 5},    {"Reach", 'I', 5}, {"Flow", 'F', 15},
                                          {"Stage", 'F', 10}, {"Cond", 'F', 10}, {"Sbot", 'F', 10},
                                          {"Stop", 'F', 10}};
    int lastSegment = 0;
    for (int e = 0; e < itmp; ++e) {
        std::string item = "item 3, reach record " + std::to_string(e + 1) + period;
        auto r = sim::readNumberRecord(input.in, RecordForm::Fixed, item3, item);
        InputLocation at{input.in.name(), r.lineNumber, item};
        StreamReach& s = str.reaches[e];
        s.cell = checkedCell(g, r.integer(0), r.integer(1), r.integer(2), at);
        s.segment = r.integer(3);
        s.reach = r.integer(4);
        // Segment numbers must start at 1 and never decrease; repeats and gaps are allowed.
        // Example: 1, 1, 3 is accepted, but 1, 3, 2 fails on the 2.
        if (s.segment < 1 || s.segment > str.segments || s.segment < lastSegment ||
            (e == 0 && s.segment != 1)) {
            throw InputError(at,
                             "segment numbers 1-" + std::to_string(str.segments) +
                                 " in increasing order, starting with 1",
                             "segment " + std::to_string(s.segment));
        }
        lastSegment = s.segment;
        s.flow = r.real(5);
        s.stage = r.real(6);
        s.cond = r.real(7);
        s.sbot = r.real(8);
        s.stop = r.real(9);
    }
    // One channel record per reach, in the same order as item 3, only when stages come from
    // Manning's equation.
    if (str.icalc > 0) {
        static constexpr FieldSpec item4[] = {
            {"Width", 'F', 10}, {"Slope", 'F', 10}, {"Rough", 'F', 10}};
        for (int e = 0; e < itmp; ++e) {
            std::string item = "item 4, channel record " + std::to_string(e + 1) + period;
            auto r = sim::readNumberRecord(input.in, RecordForm::Fixed, item4, item);
            StreamReach& s = str.reaches[e];
            s.width = r.real(0);
            s.slope = r.real(1);
            s.rough = r.real(2);
            if (!(s.width > 0) || !(s.slope > 0) || !(s.rough > 0)) {
                throw InputError({input.in.name(), r.lineNumber, item},
                                 "positive Width, Slope and Rough",
                                 r.values.empty() ? "" : "a value of 0 or less");
            }
        }
    }
    if (str.tributaryMax > 0) {
        // Each segment gets one (10I5) record of NTRIB values; zeros are skipped, and a tributary
        // must have a lower number than its segment, so it is routed first.
        auto format = sim::FortranFormat::parse("(10I5)");
        std::vector<int> trib(str.tributaryMax);
        for (int s = 0; s < str.segments; ++s) {
            std::string item = "item 5, tributaries of segment " + std::to_string(s + 1) + period;
            sim::readFormatted(input.in, format, std::span<int>(trib), item);
            str.tributaries[s].clear();
            for (int t : trib) {
                if (t == 0) continue;
                if (t < 0 || t >= s + 1) {
                    throw InputError(input.in.at(item),
                                     "tributary segments numbered below " + std::to_string(s + 1),
                                     std::to_string(t));
                }
                str.tributaries[s].push_back(t);
            }
        }
    }
    if (str.ndiv > 0) {
        static constexpr FieldSpec item6[] = {{"IDIVAR", 'I', 10}};
        for (int s = 0; s < str.segments; ++s) {
            std::string item = "item 6, diversion of segment " + std::to_string(s + 1) + period;
            auto r = sim::readNumberRecord(input.in, RecordForm::Fixed, item6, item);
            int from = r.integer(0);
            // A diversion source must likewise be a lower-numbered segment; 0 means no diversion.
            if (from < 0 || from >= s + 1) {
                throw InputError({input.in.name(), r.lineNumber, item},
                                 "0 or a segment numbered below " + std::to_string(s + 1),
                                 std::to_string(from));
            }
            str.divertFrom[s] = from;
        }
    }
    // Zeroed outflow makes the first Manning pass of the period use half the reach inflow as its
    // mean flow.
    str.inflow.assign(itmp, 0.0);
    str.outflow.assign(itmp, 0.0);
    str.stage.assign(itmp, 0.0);
    str.leakage.assign(itmp, 0.0);
    listing.print(" STR: %d reaches in stress period %d\n", itmp, kper);
}

namespace {

// One routing pass. With terms == nullptr, new terms are made from the heads; otherwise
// the leakage of each reach is the flow of its given term.
std::vector<CellTerm> route(Stream& str, const FlowState& state,
                            const std::vector<CellTerm>* given) {
    std::size_t nr = str.reaches.size();
    std::vector<CellTerm> terms(nr);
    // These three are indexed by segment number, from 1 to NSS; index 0 is unused.
    std::vector<double> segmentOut(str.segments + 1, 0.0);
    std::vector<std::size_t> lastReach(str.segments + 1, 0);
    std::vector<double> diverted(str.segments + 1, 0.0);
    str.diversionShort.assign(str.segments + 1, 0);
    // Runs once the last reach of segment src is routed. Each later segment that diverts from src
    // asks for the Flow of its first reach (negative taken as 0). If src's outflow covers it, the
    // amount is taken from that outflow and from src's last reach. Otherwise nothing is diverted
    // and the shortfall flag is set. Example: outflow 5, want 3 leaves 2 and diverts 3; want 7
    // diverts 0.
    auto closeSegment = [&](int src) {
        for (int d = src + 1; d <= str.segments; ++d) {
            if (str.divertFrom[d - 1] != src) continue;
            double want = 0;
            for (const auto& r : str.reaches) {
                if (r.segment == d) {
                    want = std::max(0.0, r.flow);
                    break;
                }
            }
            if (segmentOut[src] >= want) {
                segmentOut[src] -= want;
                str.outflow[lastReach[src]] -= want;
                diverted[d] = want;
            } else {
                str.diversionShort[d] = 1;
            }
        }
    };
    for (std::size_t r = 0; r < nr; ++r) {
        const StreamReach& s = str.reaches[r];
        // A reach starts a segment when it is the first reach or its segment number differs from
        // the previous reach's.
        bool first = r == 0 || str.reaches[r - 1].segment != s.segment;
        double in;
        if (first) {
            // Sources always have lower numbers, so closing the previous segment here settles
            // every diversion that can feed this one.
            if (r > 0) closeSegment(str.reaches[r - 1].segment);
            // Inflow comes from the diversion, if the segment has one; otherwise from a Flow of 0
            // or more; otherwise (negative Flow) from the summed outflow of its tributaries.
            if (str.divertFrom[s.segment - 1] > 0) {
                in = diverted[s.segment];
            } else if (s.flow >= 0) {
                in = s.flow;
            } else {
                in = 0;
                for (int t : str.tributaries[s.segment - 1]) in += segmentOut[t];
            }
        } else {
            in = str.outflow[r - 1];
        }
        double stage = s.stage;
        if (given) {
            stage = str.stage[r];  // keep the stage the equations were formed with
        } else if (str.icalc > 0) {
            // str.outflow[r] still holds the previous pass's outflow (after any diversion).
            double mean = 0.5 * (in + str.outflow[r]);
            // Depth = (Q·Rough / (CONST·Width·√Slope))^0.6. Example: mean 10, Rough 0.03, CONST 1,
            // Width 10 and Slope 0.0001 give 10·0.03 / (1·10·0.01) = 3, and 3^0.6 ≈ 1.93.
            double depth = mean > 0
                               ? std::pow(mean * s.rough /
                                              (str.manningConstant * s.width * std::sqrt(s.slope)),
                                          0.6)
                               : 0.0;
            stage = s.stop + depth;
        }
        // A reach without inflow leaks with the water at its streambed top; the stage it
        // shows stays the one above (a Manning stage keeps the mean flow of the reach).
        double leakStage = in <= 0 ? s.stop : stage;
        CellTerm& t = terms[r];
        t.n = s.cell.n;
        t.layer = s.cell.layer;
        t.row = s.cell.row;
        t.column = s.cell.column;
        double leak = 0;
        if (given) {
            // The whole term, cell fields included, is the one the equations were formed with;
            // only its flow is re-evaluated with the final heads.
            t = (*given)[r];
            leak = t.flow(state.hnew);
        } else if (state.ibound[t.n] > 0) {
            double h = state.hnew[t.n];
            // While the head is above the streambed bottom, leakage follows the head; below it,
            // the bottom stands in for the head.
            bool headDependent = h > s.sbot;
            leak = s.cond * (leakStage - (headDependent ? h : s.sbot));
            // Loss to the aquifer cannot exceed the reach inflow; once capped, the leakage becomes
            // a fixed rate.
            if (leak > in) {
                leak = in;
                headDependent = false;
            }
            // A reach with no inflow may still gain water, but it cannot lose any.
            if (in <= 0 && leak >= 0) {
                leak = 0;
            } else if (headDependent) {
                t.active = true;
                // With these values, hcof·h − rhs equals cond·(leakStage − h), i.e. the leakage.
                t.hcof = -s.cond;
                t.rhs = -s.cond * leakStage;
            } else {
                t.active = true;
                // A fixed rate enters through the right-hand side only.
                t.rhs = -leak;
            }
        }
        str.inflow[r] = in;
        str.stage[r] = stage;
        str.leakage[r] = leak;
        // With the final heads a leakage limited to the inflow of the formulation can exceed
        // the reach's new inflow by round-off; the channel then carries nothing, not a
        // negative flow.
        str.outflow[r] = given ? std::max(0.0, in - leak) : in - leak;
        // Records the latest reach of each segment, whose outflow feeds tributaries and diversions
        // and is the one reduced by diversions.
        segmentOut[s.segment] = str.outflow[r];
        lastReach[s.segment] = r;
    }
    // The final segment is closed after the loop, since no following reach triggers it.
    if (nr > 0) closeSegment(str.reaches[nr - 1].segment);
    return terms;
}

}  // namespace

std::vector<CellTerm> streamTerms(Stream& str, const FlowState& state) {
    return route(str, state, nullptr);
}

void finishStreamRouting(Stream& str, const std::vector<CellTerm>& terms, const FlowState& state) {
    route(str, state, &terms);
}

}  // namespace valto::flow
