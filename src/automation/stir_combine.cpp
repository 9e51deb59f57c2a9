/*
 * Joins STIR_temp files row by row into one target. Every source is first scanned with forEachRow
 * and each row's value count is checked against the layout of the problem. Only then is the old
 * target copied aside, the rows rewritten into a partial file and that file renamed over the
 * target. An exception while writing drops the partial file and is rethrown, so the target keeps
 * its earlier content.
 */
#include "automation/stir_combine.h"

#include <cstdlib>
#include <functional>

#include "automation/replace_file.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "formats/stir_file.h"
#include "input/run_context.h"

namespace valto {

namespace {

// A token that is a number as a whole; a name may begin with digits ("12_1").
bool numberToken(const std::string& token, double& value) {
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    // strtod must consume the whole token: "1e3" counts as a number, while "12_1" stops at '_' and
    // is taken as a name; an empty token is never a number.
    return !token.empty() && *end == '\0';
}

// Calls row(name, values) for every row of a STIR file with names. A row ends where the next
// token that is not a number begins, so a row of the wrong length shows as such instead of
// shifting every later row.
void forEachRow(const std::string& path,
                const std::function<void(const std::string&, const std::vector<double>&)>& row) {
    Scanner in = Scanner::fromFile(path);
    std::string token, name;
    std::vector<double> values;
    bool started = false;
    while (in.readWord(token)) {
        double v = 0;
        // The first token always starts a row, even when it is numeric, because started is still
        // false; "A 1 2 B 3" gives rows A{1,2} and B{3}.
        if (started && numberToken(token, v)) {
            values.push_back(v);
            continue;
        }
        if (started) row(name, values);
        name = token;
        values.clear();
        started = true;
    }
    // No later name closes the last row, so it is passed on after the loop.
    if (started) row(name, values);
}

void checkSource(RunContext& s, const std::string& name, const StirLayout& layout) {
    const std::string& work = s.folders.work;
    if (!fileExists(work, name)) stopWith(format("%s does not exist", name.c_str()), 0);
    const size_t width = static_cast<size_t>(layout.valuesPerRow());
    forEachRow(joinPath(work, name), [&](const std::string& row, const std::vector<double>& v) {
        // A row with more or fewer values than valuesPerRow stops the whole combine before the
        // target or its backup is touched.
        if (v.size() == width) return;
        stopWith(format("%s cannot be combined: its row %s holds %zu values, where a strategy of "
                        "this problem holds %zu (%d stress periods of %d values). The files to "
                        "be combined must come from runs of the same problem.",
                        name.c_str(), row.c_str(), v.size(), width, layout.nper,
                        layout.valuesPerPeriod()),
                 -1);
    });
}

}  // namespace

std::string stirTempName(int k) {
    return format("STIR_temp%d.$$$", k);
}

void combineStirFiles(RunContext& s, const std::string& target, int first, int last,
                      bool progress) {
    const std::string& work = s.folders.work;
    const StirLayout layout = stirLayout(s.problem);
    for (int k = first; k <= last; ++k) checkSource(s, stirTempName(k), layout);

    // The previous target is copied aside before any row is written.
    if (fileExists(work, target)) copyFile(work, target, work, kStirBeforeMerge);
    const std::string partial = partialName(target);
    File out = openOrStop(work, partial, "wt");
    if (progress) {
        // Progress counts files from 1: first 3 and last 5 give range 1..3 and positions 1, 2 and
        // 3.
        s.ui().setProgressRange(1, last - first + 1);
        s.ui().setProgressPosition(1);
    }
    try {
        for (int k = first; k <= last; ++k) {
            if (progress) {
                s.ui().setProgressPosition(k - first + 1);
                s.ui().refresh();
            }
            forEachRow(joinPath(work, stirTempName(k)),
                       [&](const std::string& name, const std::vector<double>& values) {
                           out.printf("%9s", name.c_str());
                           LineFeeder feeder(out);
                           writeRowValues(feeder, layout, values, StirFormat{});
                           out.printf("\n");
                       });
        }
        out.close();
    } catch (...) {
        // out is reset before the partial file is deleted, and the exception is rethrown so the
        // caller still sees the failure.
        out = File{};
        deleteFile(work, partial);
        throw;
    }
    replaceByRename(work, target);
}

}  // namespace valto
