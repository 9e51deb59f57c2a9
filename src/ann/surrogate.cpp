/*
 * Builds and trains the neural-network surrogate that predicts a strategy's state variables from
 * its decision variables. neededColumns picks the STIR-row positions that an objective or
 * constraint needs. The Surrogate constructor gives each position a fresh network and derives one
 * input scale per decision variable and period. trainNetworks reads the STIR strategies, rotates
 * the learning-rate files, loads a weight file when the call allows it, and trains every network
 * that still lacks weights. After that, predict overwrites the needed positions of a row, and
 * writeWeightFile and readWeightFile save and restore scales and weights in a record layout the
 * two must share.
 */
#include "ann/surrogate.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "core/folders.h"
#include "core/format.h"
#include "core/run_services.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "formats/sv_kinds.h"
#include "input/problem.h"

namespace valto {

namespace {

// Kinds 1..10 hold one value per location and stress period; higher kinds hold one value per
// location only.
constexpr int kPerPeriodKinds = 10;

// Indexed by kind - 1, so the entry order must match the kind numbering 1..15 of SvColumn.
const char* const kProgressText[15] = {
    "(Head Control %3d)....",
    "(Gradient Control %3d)....",
    "(Stream Flow Control %3d)....",
    "(Stream Stage Control %3d)....",
    "(Drain/Aquifer Interflow Control %3d)....",
    "(Drain/Aquifer Interflow Group %3d)....",
    "(River/Aquifer Interflow Control %3d)....",
    "(River/Aquifer Interflow Group %3d)....",
    "(Stream/Aquifer Interflow Control %3d)....",
    "(Stream/Aquifer Interflow Group %3d)....",
    "(Maximum Concentration Control %3d)....",
    "(Residual Contaminant Mass Control %3d)....",
    "(Concentration Control %3d)....",
    "(Mass Removal Control %3d)....",
    "(User Defined Variable %3d)....",
};

// Maps kinds 1..14 to their constraint switch matrix and returns nullptr for higher kinds; callers
// pass kinds from 1 up.
const Mat<int>* constraintFlags(const RhsModel& r, int kind) {
    const Mat<int>* flags[14] = {&r.HDFLAG,   &r.GRDFLAG,        &r.SFLFLAG,  &r.STGFLAG,
                                 &r.DRIFLAG,  &r.DRIGRPFLAG,     &r.RVIFLAG,  &r.RVIGRPFLAG,
                                 &r.STIFLAG,  &r.STIGRPFLAG,     &r.CMAXFLAG, &r.RESMASFLAG,
                                 &r.CONCFLAG, &r.MassRemovalFlag};
    return kind <= 14 ? flags[kind - 1] : nullptr;
}

bool constrained(const RhsModel& r, int kind, int location, int period) {
    // Kind 15 keeps its switches in a vector by location only. It is handled before the matrix
    // lookup, which would dereference the null pointer.
    if (kind == 15) {
        const Vec<int>& f = r.UserDefinedVariableFlag;
        return f.allocated() && location >= f.lo() && location <= f.hi() && f[location] != 0;
    }
    const Mat<int>& f = *constraintFlags(r, kind);
    // A location or period outside an allocated matrix counts as unconstrained instead of being
    // indexed.
    return f.allocated() && location >= f.rowLo() && location <= f.rowHi() && period >= f.colLo() &&
           period <= f.colHi() && f(location, period) != 0;
}

// Objective type codes that use kind k (the networks an objective needs).
bool objectiveUsesKind(int code, int kind) {
    // Worked codes: kind 1 gives a = 13 and accepts only 13, 14 and 113. Kind 3 gives a = 17 and
    // also accepts 317 and 318.
    if (kind <= kPerPeriodKinds) {
        const int a = 11 + 2 * kind;
        return code == a || code == a + 1 || code == 100 + a ||
               (kind > 1 && (code == 300 + a || code == 301 + a));
    }
    if (kind <= 14) {
        // Kind 11 gives a = 71 and accepts 71, 72, 171, 371, 372 and 601. Kind 14 gives a = 77 and
        // accepts up to 604.
        const int a = 71 + 2 * (kind - 11);
        return code == a || code == a + 1 || code == 100 + a || code == 300 + a ||
               code == 301 + a || code == 601 + (kind - 11);
    }
    // Any kind above 14 is handled as the user-defined kind.
    return code == 79 || code == 80 || code == 179 || code == 379 || code == 380 || code == 700;
}

std::vector<std::vector<double>> readRows(const std::string& path, const StirLayout& layout) {
    std::vector<std::vector<double>> rows;
    StirReader reader(path, layout, true);
    StirRow row;
    for (;;) {
        const StirReader::Next n = reader.next(row);
        if (n == StirReader::Next::End) break;
        // A cut-off or non-numeric strategy ends the run. Its 1-based number is rows.size() + 1
        // because it has not been pushed yet.
        if (n == StirReader::Next::Short)
            stopWith(format("Something wrong with the data in %s: strategy %d (%s) is cut off or "
                            "holds a value that is not a number.",
                            std::filesystem::path(path).filename().c_str(),
                            static_cast<int>(rows.size()) + 1, row.name.c_str()),
                     -1);
        // Only the values are kept and the names are dropped, so strategies are referred to by
        // position from here on.
        rows.push_back(row.values);
    }
    return rows;
}

std::map<std::pair<int, int>, std::vector<double>> readPreviousRates(const std::string& path,
                                                                     bool& exists) {
    std::map<std::pair<int, int>, std::vector<double>> records;
    std::string text;
    // A missing file gives an empty map with exists false, which trainNetworks uses to choose its
    // log message.
    exists = readWholeFile(path, text);
    if (!exists) return records;
    Scanner in(text);
    std::vector<double>* current = nullptr;
    std::string word;
    while (in.readWord(word)) {
        // A record starts with two integers (kind, location); a rate always holds a point.
        if (word.find('.') == std::string::npos) {
            std::string second;
            // A record header cut off at the end of the text stops reading; records already parsed
            // are kept. Words before the first header are ignored, and clearing makes a repeated
            // kind and location replace the earlier rates.
            if (!in.readWord(second)) break;
            current = &records[{std::atoi(word.c_str()), std::atoi(second.c_str())}];
            current->clear();
        } else if (current) {
            current->push_back(std::atof(word.c_str()));
        }
    }
    return records;
}

}  // namespace

std::vector<SvColumn> neededColumns(const ProblemModel& problem, const StirLayout& layout) {
    const ObjectivesModel& o = problem.objectives;
    std::vector<SvColumn> columns;
    for (int kind = 1; kind <= kSvKinds; ++kind) {
        const SvKind k = static_cast<SvKind>(kind - 1);
        // One objective that uses the kind selects every location and period of that kind,
        // whatever the constraint switches say.
        bool byObjective = false;
        for (int i = 1; i <= o.NOBJ; ++i)
            byObjective = byObjective || objectiveUsesKind(o.OBJTYPE[i], kind);
        // Kinds above 10 get only period 1, and no column at all when nper is 0.
        const int periods = kind <= kPerPeriodKinds ? layout.nper : std::min(1, layout.nper);
        for (int j = 1; j <= layout.count(k); ++j)
            for (int p = 1; p <= periods; ++p)
                if (byObjective || constrained(problem.rhs, kind, j, p))
                    columns.push_back(
                        {kind, j, p, layout.svIndex(p, k) + static_cast<size_t>(j - 1)});
    }
    return columns;
}

Surrogate::Surrogate(const StirLayout& layout, std::vector<SvColumn> columns, const Mat<int>& links,
                     const DecisionRanges& ranges, bool differences)
    : layout_(layout), differences_(differences) {
    // One input scale per network input, that is per decision variable and period, taken from the
    // matching range.
    for (size_t i = 0; i < ranges.lo.size(); ++i) {
        const double w = ranges.up[i] - ranges.lo[i];
        // With differences the inputs are rate changes from the background, which can go either
        // way by up to the range width. A range of 100..400 is therefore scaled as -300..300.
        inputScale_.push_back(differences ? scaleFor(-std::fabs(w), std::fabs(w))
                                          : scaleFor(ranges.lo[i], ranges.up[i]));
    }
    for (const SvColumn& c : columns) {
        Entry e;
        e.column = c;
        // Each entry starts with an untrained network of the shared link structure.
        e.net = Network(links);
        entries_.push_back(std::move(e));
    }
}

Eigen::RowVectorXd Surrogate::inputsOf(const std::vector<double>& row, bool checked) const {
    Eigen::RowVectorXd x;
    fillInputs(row, checked, x);
    return x;
}

void Surrogate::fillInputs(const std::vector<double>& row, bool checked,
                           Eigen::RowVectorXd& x) const {
    const int D = layout_.dvPerPeriod();
    const int N = D * layout_.nper;
    // Within a period the decision variables fill the first D places of the row. With D = 3, 2
    // periods and 10 values per period, period 2 decision 1 is row[10] and input 3, and x holds 7
    // values.
    const size_t perPeriod = static_cast<size_t>(layout_.valuesPerPeriod());
    x.resize(N + 1);
    for (int p = 1; p <= layout_.nper; ++p)
        for (int d = 1; d <= D; ++d) {
            const size_t at = static_cast<size_t>(p - 1) * perPeriod + static_cast<size_t>(d - 1);
            double v = row[at];
            // The background is subtracted only once it has been set. Before that, raw rates feed
            // the networks even in difference mode.
            if (differences_ && !background_.empty()) v -= background_[at];
            const int input = (p - 1) * D + d - 1;
            x(input) = inputScale_[static_cast<size_t>(input)].scale(v);
            // The check is on the absolute scaled value against 0.85.
            if (checked && std::fabs(x(input)) > 0.85)
                stopWith("Scaled value for ANN training is outside of the -0.80 to 0.80 range", -1);
        }
    // The constant 1 is the bias input, which the weight layout expects last.
    x(N) = 1.0;
}

void Surrogate::predict(std::vector<double>& row) const {
    // The inputs of a prediction reuse one buffer per thread: the genetic algorithm asks for
    // predictions by the ten thousand.
    thread_local Eigen::RowVectorXd x;
    fillInputs(row, false, x);
    for (const Entry& e : entries_) {
        // A network that was neither trained nor loaded leaves the row's existing value in place.
        if (!e.trained && !e.stored) continue;
        double v = e.out.unscale(e.net.output(x));
        // In difference mode the network predicts a change, so the background value is added back.
        if (differences_ && !background_.empty()) v += background_[e.column.position];
        row[e.column.position] = v;
        // The transport and user-defined values are the same in every period.
        if (e.column.kind > kPerPeriodKinds)
            for (int p = 2; p <= layout_.nper; ++p)
                row[e.column.position + static_cast<size_t>((p - 1) * layout_.valuesPerPeriod())] =
                    v;
    }
}

void trainNetworks(RunServices& s, Surrogate& sur, const AnnSettings& a,
                   const std::string& stirPath, const TrainingCall& call) {
    const std::string& work = s.folders.work;
    s.ui().setTitle("VALTO: Assign ANN Architecure");
    s.ui().setTitle("VALTO: Determine Scale Factors");
    s.ui().refresh();
    const StirLayout& layout = sur.layout();
    std::vector<std::vector<double>> rows = readRows(stirPath, layout);
    if (rows.empty())
        stopWith(format("%s holds no strategy to train the networks on.",
                        std::filesystem::path(stirPath).filename().c_str()),
                 -1);
    const int T = static_cast<int>(rows.size());
    const int N = layout.dvPerPeriod() * layout.nper;
    ExampleSet all;
    // The input matrix is built once, one checked row per strategy, and every network reuses it;
    // only the targets change per network.
    all.inputs.resize(T, N + 1);
    for (int r = 0; r < T; ++r)
        all.inputs.row(r) = sur.inputsOf(rows[static_cast<size_t>(r)], true);

    s.ui().setTitle("VALTO: Mark ANNs Training");
    // The trained flags come back only through a successful weight-file read below. That read
    // marks every stored network, including one stored by an earlier call; otherwise every network
    // is trained again.
    for (Surrogate::Entry& e : sur.entries()) e.trained = false;
    const std::string previousPath = joinPath(work, kPreviousLearningRates);
    // The old previous file is deleted and the current rates file becomes the previous one, so the
    // append below starts a new file. Without previousRates nothing is rotated and new records are
    // appended to the existing file.
    if (a.previousRates && fileExists(work, kLearningRates)) {
        deleteFile(work, kPreviousLearningRates);
        std::filesystem::rename(joinPath(work, kLearningRates), previousPath);
    }
    bool previousExists = false;
    const auto previous = a.previousRates ? readPreviousRates(previousPath, previousExists)
                                          : std::map<std::pair<int, int>, std::vector<double>>{};

    s.ui().setTitle("VALTO: Read Training Weights");
    // Weight files are consulted only in the initial training and in the first cycle: mode 1 reads
    // kWeightFile and mode 3 reads the local-optima file. A file written for another hidden-node
    // count is ignored.
    if (call.mode == 1 || (call.mode == 3 && call.cycle <= 1)) {
        const char* name = call.mode == 1 ? kWeightFile : kLocalOptimaWeightFile;
        if (fileExists(work, name) && readWeightFile(joinPath(work, name), sur, a))
            for (Surrogate::Entry& e : sur.entries()) e.trained = e.trained || e.stored;
    }

    TrainingSettings t;
    t.kappa = a.kappa;
    t.phi = a.phi;
    t.theta = a.theta;
    t.iterations = a.iterations;
    t.smallestChange = a.smallestChange;
    t.sessions = a.sessions;
    t.acceptableTestRms = a.acceptableTestRms;
    t.epochSize = a.epochSize;
    t.trainingPercent = a.trainingPercent;

    s.log.printf("\n ANN training starts:");
    File rateFile = File::open(joinPath(work, kLearningRates), "at");
    for (Surrogate::Entry& e : sur.entries()) {
        if (e.trained && !a.trainAgain) continue;
        s.ui().setTitle("VALTO: Determining Training and Testing Sets ....");
        s.ui().setTitle("VALTO: Training Neural Networks ");
        const SvColumn& c = e.column;
        // Output scale from the smallest and largest value among the strategies.
        double lo = 1e307, hi = -1e307;
        for (const std::vector<double>& row : rows) {
            double v = row[c.position];
            if (sur.differences() && !sur.background().empty()) v -= sur.background()[c.position];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        e.out = scaleFor(lo, hi);
        // targets is shared across networks, so it is refilled for each one.
        all.targets.resize(T);
        for (int r = 0; r < T; ++r) {
            double v = rows[static_cast<size_t>(r)][c.position];
            if (sur.differences() && !sur.background().empty()) v -= sur.background()[c.position];
            all.targets(r) = e.out.scale(v);
        }

        // Each progress text has one %3d for the location.
        const std::string label = format(kProgressText[c.kind - 1], c.location);
        s.ui().setStatus(1, label);
        s.log.printf("\n%s", label.c_str());
        if (layout.nper > 1) s.log.printf(" stress period %d", c.period);

        // Learning rates.
        const int P = e.net.parameters();
        // One rate per network parameter, all starting at the ANN.DAT learning rate.
        e.rates = Eigen::VectorXd::Constant(P, a.learningRate);
        if (a.previousRates) {
            // Previous rates are keyed by kind and location only, so networks of one location in
            // several periods find the same record, the last one in the file. The rates are used
            // only when their count equals the weight count.
            const auto found = previous.find({c.kind, c.location});
            if (found != previous.end() &&
                static_cast<int>(found->second.size()) == e.net.weightCount()) {
                e.rates = e.net.unpack(found->second);
                s.log.printf(
                    "\n-- Learning rates were initialized using the previous learning rates. \n");
            } else if (!previousExists) {
                s.log.printf("\n-- Learning rates were initialized using the standard setting. \n");
            } else {
                s.log.printf(
                    "\n-- There are no previous learning rates. Therefore the standard "
                    "setting is used. \n");
            }
        }

        // Worked through, the old weights are kept only when the entry is stored and
        // startFromPrevious is 1. The mode-3 clause cannot keep weights that do not exist, so
        // every other case starts from random weights.
        const bool reuse =
            (e.stored || (call.mode == 3 && call.cycle > 1)) && a.startFromPrevious == 1;
        if (!reuse || !e.stored) e.net.randomWeights(s.random, sur.decisionsPerPeriod());

        if (call.mode == 3) {
            const double learn = rmsError(e.net, all, e.out);
            // Before the first split the whole set stands for both RMS values.
            s.log.printf("\nStart of ANN training");
            s.log.printf("\n START LEARNING RMS 1 %6.5lf START TEST RMS %6.5lf", learn, learn);
        }
        const auto progress = [&](int iteration, int session) {
            // The status line is refreshed only on every hundredth iteration.
            if (iteration % 100 != 0) return;
            if (call.mode == 3)
                s.ui().setStatus(
                    2, format("Iteration %5ld of %5ld; Training session%4ld of %4ld "
                              "(Cycle #%d of %d)",
                              static_cast<long>(iteration), static_cast<long>(t.iterations),
                              static_cast<long>(session), static_cast<long>(t.sessions), call.cycle,
                              call.cycles));
            else
                s.ui().setStatus(
                    2, format("Iteration %5ld of %5ld, ANN training session %5ld of %5ld",
                              static_cast<long>(iteration), static_cast<long>(t.iterations),
                              static_cast<long>(session), static_cast<long>(t.sessions)));
            s.ui().refresh();
        };
        const TrainingReport report =
            trainNetwork(e.net, all, e.out, t, s.random, e.rates, sur.decisionsPerPeriod(), c.kind,
                         c.location, progress);
        for (const std::string& line : report.lines) s.log.printf("%s", line.c_str());
        s.log.printf("\nFinal Trainning Result: LearnRMS:%9.6G TestRMS:%9.6G", report.learnRms,
                     report.testRms);
        s.log.printf("%s", errorListing(report).c_str());
        // The warning fires when the test RMS exceeds the learning RMS by more than 30%, e.g.
        // learn 0.010 and test 0.014, which is above 0.013.
        if (report.learnRms * 1.3 < report.testRms)
            s.log.printf(
                "\n *The ANN may be over-trained!"
                " with best learning RMS: %15.7lf and best testing RMS: %15.7lf",
                report.learnRms, report.testRms);
        // Marking the network both trained and stored makes predict use it and writeWeightFile
        // write it.
        e.trained = true;
        e.stored = true;
        // Each record is the kind and location, then the packed rates one per line, the layout
        // readPreviousRates parses in the next call. The record is skipped when the rates file did
        // not open.
        if (rateFile) {
            rateFile.printf("\n%10d %10d", c.kind, c.location);
            for (double r : e.net.pack(e.rates)) rateFile.printf("\n%20.15lf", r);
        }
    }
    s.log.flush();
}

void writeWeightFile(const std::string& path, const Surrogate& sur, const AnnSettings& a) {
    File out = File::open(path, "wt");
    if (!out) stopWith("Cannot open " + path + ".", 1);
    out.printf("%3d %20.10lf %20.10lf %20.10lf", a.hidden, a.kappa, a.phi, a.theta);
    out.printf("\n%20d %20.10lf %15d", a.iterations, a.smallestChange, a.epochSize);
    out.printf("\n%15d %35.10lf", a.sessions, a.acceptableTestRms);
    // Only the first D input scales, those of period 1, are written. readWeightFile reads them
    // only to skip them.
    const int D = sur.decisionsPerPeriod();
    for (int d = 0; d < D; ++d)
        out.printf("\n%30.21E %30.21E", sur.inputScales()[static_cast<size_t>(d)].factor,
                   sur.inputScales()[static_cast<size_t>(d)].offset);
    const bool periods = sur.layout().nper > 1;
    for (const Surrogate::Entry& e : sur.entries()) {
        // Networks without weights are not written, so a later read leaves them untrained.
        if (!e.trained && !e.stored) continue;
        const SvColumn& c = e.column;
        // Kind 1 writes both scale numbers with 20 decimals, kind 2 only its factor, and the other
        // kinds use 16. The reader accepts any width.
        if (c.kind == 1)
            out.printf("\n%10d %10d %30.20lf %30.20lf", c.kind, c.location, e.out.factor,
                       e.out.offset);
        else if (c.kind == 2)
            out.printf("\n%10d %10d %30.20lf %30.16lf", c.kind, c.location, e.out.factor,
                       e.out.offset);
        else
            out.printf("\n%10d %10d %30.16lf %30.16lf", c.kind, c.location, e.out.factor,
                       e.out.offset);
        // The period is written only when there are several stress periods, and readWeightFile
        // expects it under the same condition, so a file fits only problems with the same setting.
        if (periods) out.printf(" %10d", c.period);
        for (double w : e.net.packed()) out.printf("\n%30.16lf", w);
    }
    out.close();
}

bool readWeightFile(const std::string& path, Surrogate& sur, const AnnSettings& a) {
    const std::string name = std::filesystem::path(path).filename().string();
    std::string text;
    // An unreadable file returns false without touching any network.
    if (!readWholeFile(path, text)) return false;
    Scanner in(text, name);
    const auto damaged = [&](const std::string& what) {
        stopWith(format("The weight file %s is damaged: %s (line %d). Delete it or write it "
                        "again; the networks are not trained from it.",
                        name.c_str(), what.c_str(), in.line()),
                 -1);
    };
    const auto number = [&](double& v, const std::string& what) {
        if (!in.readDouble(v) || !std::isfinite(v)) damaged(what);
    };
    int H = 0;
    if (!in.readInt(H)) damaged("the number of hidden nodes cannot be read");
    // A different hidden-node count returns false before any network changes, so the caller trains
    // from scratch.
    if (H != a.hidden) return false;
    double skip = 0;
    // The eight training settings and the 2D input scales are parsed only to advance the scanner.
    // Their values are not applied, and the networks keep the scales built by the constructor.
    for (int k = 0; k < 3; ++k) number(skip, "the training settings of the first line are cut off");
    for (int k = 0; k < 3; ++k)
        number(skip, "the training settings of the second line are cut off");
    for (int k = 0; k < 2; ++k) number(skip, "the training settings of the third line are cut off");
    for (int d = 1; d <= sur.decisionsPerPeriod(); ++d)
        for (int k = 0; k < 2; ++k)
            number(skip, format("the scale factors of decision variable %d are cut off", d));
    const bool periods = sur.layout().nper > 1;
    std::vector<Surrogate::Entry*> read;
    for (int record = 1; !in.atEnd(); ++record) {
        // The period defaults to 1, so records from a single-period file match the period-1
        // columns.
        int kind = 0, location = 0, period = 1;
        Scale out;
        if (!in.readInt(kind) || !in.readInt(location))
            damaged(format("network record %d does not start with a kind and a location", record));
        number(out.factor, format("network record %d (kind %d, location %d): output scale", record,
                                  kind, location));
        number(out.offset, format("network record %d (kind %d, location %d): output offset", record,
                                  kind, location));
        if (periods && !in.readInt(period))
            damaged(format("network record %d (kind %d, location %d) has no stress period", record,
                           kind, location));
        Surrogate::Entry* entry = nullptr;
        // The loop has no break, so when columns repeat, the last matching entry receives the
        // record.
        for (Surrogate::Entry& e : sur.entries())
            if (e.column.kind == kind && e.column.location == location && e.column.period == period)
                entry = &e;
        if (!entry)
            stopWith(format("The weight file %s names a network (kind %d, location %d, stress "
                            "period %d) that this problem does not have (record %d).",
                            name.c_str(), kind, location, period, record),
                     -1);
        std::vector<double> wt(static_cast<size_t>(entry->net.weightCount()));
        for (size_t k = 0; k < wt.size(); ++k)
            number(wt[k], format("network record %d (kind %d, location %d) ends after %d of %d "
                                 "weights",
                                 record, kind, location, static_cast<int>(k),
                                 static_cast<int>(wt.size())));
        // A zero output scale is rejected only after the weights have been read, so the reported
        // line lies past the record.
        if (out.factor == 0) damaged(format("network record %d has an output scale of 0", record));
        entry->net.setWeights(entry->net.unpack(wt));
        entry->out = out;
        read.push_back(entry);
    }
    // stored is set only after the whole file has parsed, and only for the networks it named;
    // weights were already set record by record.
    for (Surrogate::Entry* e : read) e->stored = true;
    return true;
}

}  // namespace valto
