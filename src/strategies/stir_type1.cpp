/*
 * Builds STIR_Type1.OUT from STIR.OUT and the background values. The background file is read
 * first, then every STIR.OUT row is read in turn. Rows named as digits followed by "_1" are kept,
 * and each of their state-variable fields has the background value at the same index subtracted.
 * All kept rows are held in memory and written only after the whole read has succeeded, each under
 * its name right-aligned in 11 characters. A missing background file, a missing or non-numeric
 * background value, or a short STIR.OUT row stops the run.
 */
#include "strategies/stir_type1.h"

#include <algorithm>
#include <cctype>

#include "core/folders.h"
#include "core/format.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "formats/stir_file.h"
#include "input/problem.h"
#include "input/run_context.h"
#include "strategies/stir_writer.h"

namespace valto {

namespace {

// "<digits>_1": the row of a type 1 strategy.
bool isType1Name(const std::string& name) {
    // rfind takes the last underscore, so "12_3_1" gives the suffix "_1" but then fails the digit
    // check on "12_3", and "7_10" fails the suffix test; bar == 0 rejects a bare "_1" that has no
    // digits.
    const size_t bar = name.rfind('_');
    if (bar == std::string::npos || bar == 0 || name.substr(bar) != "_1") return false;
    return std::all_of(name.begin(), name.begin() + static_cast<long>(bar),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The NPER x NV values of background.$$$ in row order (its decision-variable fields are 0).
std::vector<double> readBackground(const RunContext& s, const StirLayout& l) {
    const std::string& work = s.folders.work;
    const char* missing =
        "STIR_Type1.OUT needs the state variables of the background simulation (background.$$$ "
        "in the work folder), which this run did not write. Switch the background simulation "
        "on in the configuration and run the campaign again.";
    if (!fileExists(work, kBackgroundValues)) stopWith(missing, -1);
    Scanner in = Scanner::fromFile(joinPath(work, kBackgroundValues));
    // The count is valuesPerRow(), the NPER x NV fields of one row, so index i here is the same
    // field as l.index(p, k) in a STIR.OUT row.
    std::vector<double> values(static_cast<size_t>(l.valuesPerRow()));
    for (size_t i = 0; i < values.size(); ++i)
        if (!in.readDouble(values[i]))
            stopWith(format("Error while reading background.$$$ for STIR_Type1.OUT: value %zu of "
                            "%zu is missing or not a number.",
                            i + 1, values.size()),
                     -1);
    return values;
}

}  // namespace

// Both configuration switches must be nonzero; either one at 0 turns the file off.
bool wantsType1Differences(const RunContext& s) {
    return s.config.type1a != 0 && s.config.type1ForAnn != 0;
}

int writeType1Differences(RunContext& s) {
    const std::string& work = s.folders.work;
    const StirLayout l = stirLayout(s.problem);
    const std::vector<double> background = readBackground(s, l);
    StirReader reader(joinPath(work, kStirOut), l, true);
    // Everything is read before the file is written, so that a failed read leaves no
    // half-written STIR_Type1.OUT behind.
    std::vector<StirRow> type1;
    StirRow row;
    for (;;) {
        const StirReader::Next next = reader.next(row);
        if (next == StirReader::Next::End) break;
        if (next == StirReader::Next::Short)
            stopWith(format("Error occurs while reading %s in STIR.OUT for STIR_Type1.OUT.",
                            row.name.c_str()),
                     -1);
        if (!isType1Name(row.name)) continue;
        // Only fields dvPerPeriod()+1 to valuesPerPeriod() of each period are state variables;
        // with 2 decision variables and 5 values per period, k runs from 3 to 5 and fields 1 and 2
        // keep their STIR.OUT values.
        for (int p = 1; p <= l.nper; ++p)
            for (int k = l.dvPerPeriod() + 1; k <= l.valuesPerPeriod(); ++k) {
                const size_t i = l.index(p, k);
                row.values[i] -= background[i];
            }
        type1.push_back(row);
    }
    File out = openOrStop(work, kStirType1, "wt");
    for (const StirRow& r : type1) {
        out.printf("%11s ", r.name.c_str());
        LineFeeder feeder(out);
        writeRowValues(feeder, l, r.values, {});
        out.printf("\n");
    }
    out.close();
    const int rows = static_cast<int>(type1.size());
    return rows;
}

}  // namespace valto
