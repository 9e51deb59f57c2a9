/*
 * Reads the basic package: titles, dimensions and options, IBOUND, HNOFLO, starting heads and the
 * stress periods, checking limits along the way. The options line is read before the dimension
 * line is parsed, because FREE decides whether the dimensions are words or fixed columns. For that
 * reason the dimension line is kept as text and parsed afterwards from a string reader. Later
 * records take their form from PackageInput::form, and every array read is echoed to the listing.
 */
#include "basic_package.h"

#include <cmath>

#include "common/list_directed.h"
#include "common/word_reader.h"

namespace valto::flow {

using sim::FieldSpec;
using sim::RecordForm;

namespace {

constexpr std::size_t maxCells = 20'000'000;  // guards memory against a damaged dimension line
// This caps both NPER and the total of NSTP over all periods.
constexpr int maxSteps = 1'000'000;

const char* sourceName(const sim::ArrayOrigin& o) {
    using S = sim::ArrayOrigin::Source;
    switch (o.source) {
        case S::Constant:
            return "constant";
        case S::Formatted:
            return "formatted";
        case S::ListDirected:
            return "free format";
        case S::Unformatted:
            return "unformatted";
    }
    // Reached only for a Source value outside the listed cases.
    return "";
}

}  // namespace

// A constant array lists only its value; any other names its source kind, file, format and
// multiplier.
void echoArray(Listing& listing, const std::string& name, const sim::ArrayOrigin& origin) {
    if (origin.source == sim::ArrayOrigin::Source::Constant) {
        listing.print(" %24s = %.10g\n", name.c_str(), origin.constant);
    } else {
        listing.print(" %24s read %s from '%s' (format %s, multiplier %.10g)\n", name.c_str(),
                      sourceName(origin), origin.file.c_str(), origin.format.c_str(),
                      origin.constant);
    }
}

// With multiplier m the steps grow geometrically and sum to PERLEN, first = PERLEN(1 - m)/(1 -
// m^NSTP): PERLEN 7, NSTP 3, m 2 gives 1, 2, 4. With m 1 the period is split evenly.
std::vector<double> stepLengths(const StressPeriod& p) {
    std::vector<double> d(p.nstp);
    double first = p.perlen / p.nstp;
    if (p.tsmult != 1.0) first = p.perlen * (1.0 - p.tsmult) / (1.0 - std::pow(p.tsmult, p.nstp));
    for (int s = 0; s < p.nstp; ++s) d[s] = s == 0 ? first : d[s - 1] * p.tsmult;
    return d;
}

std::vector<double> readLayeredReals(const Basic& bas, PackageInput& input, const std::string& name,
                                     Listing& listing) {
    const Grid& g = bas.grid;
    sim::ArrayOrigin origin;
    if (bas.xsection) {
        auto a = sim::readRealArray(input.units, input.in, g.ncol, g.nlay, name, &origin);
        echoArray(listing, name, origin);
        return a;  // NROW is 1: (layer, column) is the same order as (layer, row, column)
    }
    // Otherwise one NCOL by NROW array is read per layer and appended, so the result is in (layer,
    // row, column) order.
    std::vector<double> all;
    all.reserve(g.cells());
    for (int k = 0; k < g.nlay; ++k) {
        std::string label = name + " layer " + std::to_string(k + 1);
        auto a = sim::readRealArray(input.units, input.in, g.ncol, g.nrow, label, &origin);
        echoArray(listing, label, origin);
        all.insert(all.end(), a.begin(), a.end());
    }
    return all;
}

Basic readBasic(LineReader& in, sim::UnitTable& units, Listing& listing) {
    Basic bas;
    bas.title1 = in.require("item 1 (title)", "two title lines");
    bas.title2 = in.require("item 2 (title)", "the second title line");
    listing.print(" %s\n %s\n", bas.title1.c_str(), bas.title2.c_str());

    std::string dimensionLine =
        in.require("item 3 (NLAY NROW NCOL NPER ITMUNI)", "the dimension line");
    // Kept so that errors from the string reader below can name this line of the real file.
    int dimensionLineNumber = in.lineNumber();
    std::string optionLine = in.require("item 4 (options)", "the options or IUNIT line");
    sim::WordReader options(optionLine, in.at("item 4"));
    // Reads keywords until the line has no more words; words other than the three options are
    // ignored.
    for (std::string w = options.keyword(); !w.empty(); w = options.keyword()) {
        if (w == "XSECTION") bas.xsection = true;
        if (w == "CHTOCH") bas.chtoch = true;
        if (w == "FREE") bas.freeFormat = true;
    }

    static constexpr FieldSpec dims[] = {{"NLAY", 'I', 10},
                                         {"NROW", 'I', 10},
                                         {"NCOL", 'I', 10},
                                         {"NPER", 'I', 10},
                                         {"ITMUNI", 'I', 10}};
    // The saved line is parsed now that FREE is known, through a reader of its own.
    auto dimReader = LineReader::fromString(dimensionLine, in.name());
    std::vector<double> v;
    try {
        v = sim::readNumberRecord(dimReader, bas.freeFormat ? RecordForm::Words : RecordForm::Fixed,
                                  dims, "item 3")
                .values;
    } catch (const InputError& e) {
        InputLocation w = e.where();
        w.line = dimensionLineNumber;
        throw InputError(w, e.expected(), e.found());
    }
    Grid& g = bas.grid;
    g.nlay = static_cast<int>(v[0]);
    g.nrow = static_cast<int>(v[1]);
    g.ncol = static_cast<int>(v[2]);
    bas.nper = static_cast<int>(v[3]);
    bas.itmuni = static_cast<int>(v[4]);
    InputLocation dimAt{in.name(), dimensionLineNumber, "item 3 (NLAY NROW NCOL NPER)"};
    if (g.nlay < 1 || g.nrow < 1 || g.ncol < 1 || bas.nper < 1) {
        throw InputError(dimAt, "positive NLAY, NROW, NCOL and NPER",
                         std::to_string(g.nlay) + " " + std::to_string(g.nrow) + " " +
                             std::to_string(g.ncol) + " " + std::to_string(bas.nper));
    }
    if (g.nlay > 200) throw InputError(dimAt, "at most 200 layers", std::to_string(g.nlay));
    // The product is taken in double, so a large NLAY * NROW * NCOL cannot overflow int before the
    // comparison.
    if (static_cast<double>(g.nlay) * g.nrow * g.ncol > maxCells || bas.nper > maxSteps) {
        throw InputError(dimAt,
                         "at most " + std::to_string(maxCells) + " cells and " +
                             std::to_string(maxSteps) + " stress periods",
                         std::to_string(g.nlay) + " x " + std::to_string(g.nrow) + " x " +
                             std::to_string(g.ncol) + " cells, " + std::to_string(bas.nper) +
                             " periods");
    }
    if (bas.xsection && g.nrow != 1)
        throw InputError(dimAt, "NROW = 1 for a cross-section (XSECTION)", std::to_string(g.nrow));
    // An ITMUNI outside 0 to 5 is reset to 0 rather than refused.
    if (bas.itmuni < 0 || bas.itmuni > 5) bas.itmuni = 0;
    listing.print(" %d layers, %d rows, %d columns, %d stress periods%s%s%s\n", g.nlay, g.nrow,
                  g.ncol, bas.nper, bas.xsection ? ", cross-section" : "",
                  bas.chtoch ? ", CHTOCH" : "", bas.freeFormat ? ", free-format input" : "");

    // Carries FREE to the later reads, so form() can choose list-directed input over fixed
    // columns.
    PackageInput input{in, units, bas.freeFormat};
    static constexpr FieldSpec item5[] = {{"IAPART", 'I', 10}, {"ISTRT", 'I', 10}};
    auto r5 = sim::readNumberRecord(in, input.form(RecordForm::ListDirected), item5,
                                    "item 5 (IAPART ISTRT)");
    bas.iapart = r5.integer(0);
    bas.istrt = r5.integer(1);

    sim::ArrayOrigin origin;
    // A cross-section reads IBOUND as one NCOL by NLAY array, just as readLayeredReals does for
    // real arrays.
    if (bas.xsection) {
        bas.ibound = sim::readIntArray(units, in, g.ncol, g.nlay, "IBOUND", &origin);
        echoArray(listing, "IBOUND", origin);
    } else {
        bas.ibound.reserve(g.cells());
        for (int k = 0; k < g.nlay; ++k) {
            std::string label = "IBOUND layer " + std::to_string(k + 1);
            auto a = sim::readIntArray(units, in, g.ncol, g.nrow, label, &origin);
            echoArray(listing, label, origin);
            bas.ibound.insert(bas.ibound.end(), a.begin(), a.end());
        }
    }
    static constexpr FieldSpec item7[] = {{"HNOFLO", 'F', 10}};
    bas.hnoflo =
        sim::readNumberRecord(in, input.form(RecordForm::ListDirected), item7, "item 7 (HNOFLO)")
            .real(0);
    listing.print(" HNOFLO = %.10g\n", bas.hnoflo);
    bas.start = readLayeredReals(bas, input, "STARTING HEAD", listing);

    static constexpr FieldSpec item9[] = {
        {"PERLEN", 'F', 10}, {"NSTP", 'I', 10}, {"TSMULT", 'F', 10}};
    long long totalSteps = 0;
    for (int p = 0; p < bas.nper; ++p) {
        std::string item = "item 9 (PERLEN NSTP TSMULT) of stress period " + std::to_string(p + 1);
        auto r = sim::readNumberRecord(in, input.form(RecordForm::ListDirected), item9, item);
        StressPeriod sp{r.real(0), r.integer(1), r.real(2)};
        InputLocation at{in.name(), r.lineNumber, item};
        // Written as !(x > 0), so a NaN PERLEN or TSMULT is refused as well.
        if (!(sp.perlen > 0) || sp.nstp <= 0 || !(sp.tsmult > 0)) {
            char found[128];
            std::snprintf(found, sizeof found, "PERLEN %g, NSTP %d, TSMULT %g", sp.perlen, sp.nstp,
                          sp.tsmult);
            throw InputError(at, "PERLEN > 0, NSTP > 0 and TSMULT > 0", found);
        }
        // The running total is a long long, checked after each period, so it cannot overflow while
        // periods are added.
        totalSteps += sp.nstp;
        if (totalSteps > maxSteps)
            throw InputError(at, "at most " + std::to_string(maxSteps) + " time steps in all",
                             std::to_string(totalSteps));
        auto d = stepLengths(sp);
        // The formula can still fail: when TSMULT^NSTP overflows to infinity, the first step
        // becomes zero, and that is refused here.
        if (!std::isfinite(d.front()) || d.front() <= 0) {
            throw InputError(at, "time steps of positive finite length",
                             "a first step of " + std::to_string(d.front()));
        }
        listing.print(" stress period %d: length %.10g, %d time steps, multiplier %.10g\n", p + 1,
                      sp.perlen, sp.nstp, sp.tsmult);
        bas.periods.push_back(sp);
    }
    return bas;
}

}  // namespace valto::flow
