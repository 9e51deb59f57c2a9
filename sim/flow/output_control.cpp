/*
 * Reads an output control file in either form and then answers, step by step, what to print and
 * save. readOutputControl peeks at the first keyword to choose a form. The word form becomes a
 * queue of PERIOD blocks, while the numeric form is expanded at read time into one OutputRequest
 * per time step of the run. requestForStep picks the request for each step: by index for the
 * numeric form, by taking the front block for the word form, and by fixed defaults when there is
 * no OC file. Because it pops blocks, it must be called once per step, in step order.
 */
#include "output_control.h"

#include "common/word_reader.h"
#include "fortran_output.h"

namespace valto::flow {

using sim::FieldSpec;
using sim::RecordForm;

namespace {

// Every per-layer vector is sized to nlay, so later code can index any layer without checks.
OutputRequest emptyRequest(int nlay) {
    OutputRequest r;
    r.printHead.assign(nlay, 0);
    r.printDrawdown.assign(nlay, 0);
    r.saveHead.assign(nlay, 0);
    r.saveDrawdown.assign(nlay, 0);
    return r;
}

// The layers named after a PRINT/SAVE keyword, or all layers when none are named.
void setLayers(std::vector<char>& layers, sim::WordReader& words, int nlay) {
    // Named layers add to those already set, so repeated lines for the same output accumulate.
    bool any = false;
    while (!words.atEnd()) {
        int k = words.integer("layer");
        if (k < 1 || k > nlay)
            throw InputError(words.at("layer"), "layer numbers 1-" + std::to_string(nlay),
                             std::to_string(k));
        layers[k - 1] = 1;
        any = true;
    }
    // A keyword with no layer numbers, such as PRINT HEAD alone, means every layer.
    if (!any) std::fill(layers.begin(), layers.end(), 1);
}

void readWordForm(OutputControl& oc, LineReader& in, int nlay) {
    std::string line;
    // Null until the first PERIOD line: lines before it are file-wide settings, and lines after it
    // belong to the latest block.
    OutputControl::Block* current = nullptr;
    while (in.next(line)) {
        sim::WordReader words(line, in.at("OC record"));
        std::string w1 = words.keyword();
        // A blank line gives no keyword and is skipped.
        if (w1.empty()) continue;
        std::string w2 = words.keyword();
        auto bad = [&](const std::string& expected) {
            throw InputError(in.at("OC record"), expected, sim::quoteInput(line));
        };
        if (w1 == "PERIOD") {
            // A fresh reader gives errors the PERIOD-specific location; word() then skips the
            // PERIOD keyword that was already read.
            words = sim::WordReader(line, in.at("OC record (PERIOD kper STEP kstp)"));
            words.word();
            int kper = words.integer("kper");
            if (words.keyword() != "STEP") bad("PERIOD kper STEP kstp");
            int kstp = words.integer("kstp");
            // Blocks are kept in file order, and the line number is kept for the notice
            // requestForStep prints when a block is late.
            oc.blocks.push_back({kper, kstp, in.lineNumber(), emptyRequest(nlay)});
            current = &oc.blocks.back();
            continue;
        }
        if (current == nullptr) {
            std::string w3 = words.keyword();
            if (w1 == "HEAD" || w1 == "DRAWDOWN") {
                bool head = w1 == "HEAD";
                if (w2 == "PRINT" && w3 == "FORMAT") {
                    (head ? oc.headPrintFormat : oc.drawdownPrintFormat) =
                        words.integer("format code");
                } else if (w2 == "SAVE" && w3 == "UNIT") {
                    (head ? oc.headUnit : oc.drawdownUnit) = words.integer("unit");
                } else if (w2 == "SAVE" && w3 == "FORMAT") {
                    std::string format = words.word();
                    // The format is parsed here only to reject a bad one while its line is known;
                    // the parsed result is not kept.
                    try {
                        OutputFormat::parse(format);
                    } catch (const std::invalid_argument& e) {
                        throw InputError(in.at(w1 + " SAVE FORMAT"),
                                         std::string("a Fortran output format (") + e.what() + ")",
                                         sim::quoteInput(format));
                    }
                    (head ? oc.headSaveFormat : oc.drawdownSaveFormat) = format;
                    (head ? oc.headLabel : oc.drawdownLabel) = words.keyword() == "LABEL";
                } else {
                    bad("HEAD/DRAWDOWN PRINT FORMAT, SAVE FORMAT or SAVE UNIT");
                }
            } else if (w1 == "COMPACT") {
                if (w2 != "BUDGET") bad("COMPACT BUDGET");
                oc.compactBudget = true;
            } else {
                bad("HEAD, DRAWDOWN, COMPACT or PERIOD");
            }
            continue;
        }
        OutputRequest& r = current->request;
        // Inside a block only PRINT and SAVE lines are accepted; HEAD, DRAWDOWN or COMPACT lines
        // there are errors.
        if (w1 == "PRINT" || w1 == "SAVE") {
            bool print = w1 == "PRINT";
            if (w2 == "HEAD")
                setLayers(print ? r.printHead : r.saveHead, words, nlay);
            else if (w2 == "DRAWDOWN")
                setLayers(print ? r.printDrawdown : r.saveDrawdown, words, nlay);
            else if (w2 == "BUDGET")
                (print ? r.printBudget : r.saveBudget) = true;
            else
                bad("PRINT or SAVE followed by HEAD, DRAWDOWN or BUDGET");
        } else {
            bad("PERIOD, PRINT or SAVE");
        }
    }
}

}  // namespace

OutputControl readOutputControl(PackageInput& input, const Basic& bas, Listing& listing) {
    OutputControl oc;
    oc.present = true;
    LineReader& in = input.in;
    int nlay = bas.grid.nlay;
    std::string first;
    // Leading blank lines are skipped so the peek sees the first keyword.
    while (in.next(first)) {
        if (first.find_first_not_of(" \t") != std::string::npos) break;
    }
    sim::WordReader peek(first, in.at("item 1"));
    std::string w = peek.keyword();
    // The peeked line is pushed back so that the chosen reader starts from it.
    in.unread();
    if (w == "PERIOD" || w == "HEAD" || w == "DRAWDOWN" || w == "COMPACT") {
        oc.wordForm = true;
        readWordForm(oc, in, nlay);
        listing.print(" OC: word form, %zu output times\n", oc.blocks.size());
        return oc;
    }
    static constexpr FieldSpec item1[] = {
        {"IHEDFM", 'I', 10}, {"IDDNFM", 'I', 10}, {"IHEDUN", 'I', 10}, {"IDDNUN", 'I', 10}};
    auto r1 = sim::readNumberRecord(in, input.form(RecordForm::Words), item1,
                                    "item 1 (IHEDFM IDDNFM IHEDUN IDDNUN)");
    oc.headPrintFormat = r1.integer(0);
    oc.drawdownPrintFormat = r1.integer(1);
    oc.headUnit = r1.integer(2);
    oc.drawdownUnit = r1.integer(3);
    static constexpr FieldSpec item2[] = {
        {"INCODE", 'I', 10}, {"IHDDFL", 'I', 10}, {"IBUDFL", 'I', 10}, {"ICBCFL", 'I', 10}};
    static constexpr FieldSpec item3[] = {
        {"Hdpr", 'I', 10}, {"Ddpr", 'I', 10}, {"Hdsv", 'I', 10}, {"Ddsv", 'I', 10}};
    std::vector<std::array<int, 4>> flags(nlay, {0, 0, 0, 0});
    bool haveFlags = false;
    // One item 2 is read per time step of every period, in order, so the index into numericSteps
    // is the run's step count from 0.
    for (std::size_t p = 0; p < bas.periods.size(); ++p) {
        for (int s = 0; s < bas.periods[p].nstp; ++s) {
            std::string when =
                " of step " + std::to_string(s + 1) + ", period " + std::to_string(p + 1);
            auto r2 = sim::readNumberRecord(in, input.form(RecordForm::ListDirected), item2,
                                            "item 2 (INCODE IHDDFL IBUDFL ICBCFL)" + when);
            int incode = r2.integer(0);
            // A negative INCODE reuses the previous flags, so it is rejected until some step has
            // read item 3.
            if (incode < 0 && !haveFlags) {
                throw InputError({in.name(), r2.lineNumber, "item 2 (INCODE)" + when},
                                 "INCODE >= 0 at the first time step", std::to_string(incode));
            }
            // No records are read for a reuse, one record shared by all layers for INCODE 0 or a
            // cross-section, and otherwise one per layer; for example, INCODE 2 with nlay 3 reads
            // three item 3 lines.
            int records = incode < 0 ? 0 : (incode == 0 || bas.xsection ? 1 : nlay);
            for (int k = 0; k < records; ++k) {
                auto r3 = sim::readNumberRecord(in, input.form(RecordForm::ListDirected), item3,
                                                "item 3 (Hdpr Ddpr Hdsv Ddsv)" + when);
                std::array<int, 4> f{r3.integer(0), r3.integer(1), r3.integer(2), r3.integer(3)};
                if (records == 1)
                    std::fill(flags.begin(), flags.end(), f);
                else
                    flags[k] = f;
            }
            // Once any item 3 has been read, later steps may reuse the flags.
            haveFlags = haveFlags || records > 0;
            OutputRequest req = emptyRequest(nlay);
            // When IHDDFL is zero the step gets no head or drawdown output, but the flags are
            // still kept for later reuse.
            if (r2.integer(1) != 0) {
                for (int k = 0; k < nlay; ++k) {
                    req.printHead[k] = flags[k][0] != 0;
                    req.printDrawdown[k] = flags[k][1] != 0;
                    req.saveHead[k] = flags[k][2] != 0;
                    req.saveDrawdown[k] = flags[k][3] != 0;
                }
            }
            req.printBudget = r2.integer(2) != 0;
            req.saveBudget = r2.integer(3) != 0;
            oc.numericSteps.push_back(std::move(req));
        }
    }
    listing.print(" OC: numeric form, head print format %d, head save unit %d\n",
                  oc.headPrintFormat, oc.headUnit);
    return oc;
}

OutputRequest requestForStep(OutputControl& oc, const Basic& bas, const StepClock& clock,
                             int stepIndex, bool lastStepOfPeriod, bool converged,
                             Listing& listing) {
    int nlay = bas.grid.nlay;
    OutputRequest r = emptyRequest(nlay);
    // Without an OC file, heads print at the end of each period and at a non-converged step, and
    // drawdown does too when ISTRT is nonzero.
    if (!oc.present) {
        if (lastStepOfPeriod || !converged) {
            std::fill(r.printHead.begin(), r.printHead.end(), 1);
            if (bas.istrt != 0) std::fill(r.printDrawdown.begin(), r.printDrawdown.end(), 1);
        }
    } else if (!oc.wordForm) {
        // A step beyond the steps read gets the empty request, apart from the budget rule below.
        if (stepIndex < static_cast<int>(oc.numericSteps.size())) r = oc.numericSteps[stepIndex];
    } else if (!oc.blocks.empty()) {
        auto& b = oc.blocks.front();
        // Only the front block is examined. A block for a later step waits, and blocks behind the
        // clock are applied one per call.
        bool now = b.kper == clock.kper && b.kstp == clock.kstp;
        bool behind = b.kper < clock.kper || (b.kper == clock.kper && b.kstp < clock.kstp);
        if (now || behind) {
            if (behind) {
                listing.print(
                    " OC: PERIOD %d STEP %d (line %d) is behind the simulation; applied to step %d "
                    "of period %d\n",
                    b.kper, b.kstp, b.line, clock.kstp, clock.kper);
            }
            r = b.request;
            // Popping the block makes it apply only once.
            oc.blocks.pop_front();
        }
    }
    // This holds for every form and overrides a request that left the budget off.
    if (lastStepOfPeriod || !converged) r.printBudget = true;
    return r;
}

}  // namespace valto::flow
