/*
 * Reads the genetic-algorithm settings from GA.001, the preprocessed copy of GA.DAT, in a fixed
 * order that depends on the operation. OP2 reads the initial-population option, N1 and the change
 * and adaptive blocks, while OP4 reads a maximum generation count in their place. After reading,
 * the function adjusts the population and generation count, ends the run on values it cannot use,
 * and keeps the probabilities as read so that a run can later return to them.
 */
#include "heuristics/ga_settings.h"

#include "core/messages.h"
#include "core/preprocess.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "input/run_context.h"
#include "input/table_reader.h"

namespace valto {

namespace {

// The table number that every read failure reports through tableEndMessage.
constexpr int kGaTable = 220;

// Every missing or malformed value of GA.DAT gives the file's table message.
void gaItemFailure(int) {
    // Stops with code -1 whatever item failed, so a missing value and a malformed one give the
    // same message.
    stopWith(tableEndMessage(kGaTable), -1);
}

}  // namespace

GaSettings readGaDat(RunContext& s, int operation) {
    const bool op4 = operation == 4;
    GaSettings g;
    announceOpening(s, "GA.001");
    preprocess(s, "GA.DAT", "GA.001");
    TableReader r = TableReader::open(s, "GA.001", 1, gaItemFailure);
    r.table(kGaTable);

    r.readInt();  // not used
    // OP4 files have no initial-population option and no N1, so the next value read is POP for
    // both operations.
    if (!op4) {
        g.initialPopulationOption = r.readInt();
        g.N1 = r.readInt();
    }
    g.POP = r.readInt();
    g.NELITE = r.readInt();
    r.readInt();  // not used
    g.L = r.readInt();
    g.crossoverProbability = r.readDouble();
    g.mutationProbability = r.readDouble();
    g.C = r.readDouble();
    g.elitesOnly = r.readInt();
    if (!op4) {
        g.changeFlag = r.readInt();
        // The four change values are present in the file only when the change flag is 1; with any
        // other flag the next value read is the adaptive flag.
        if (g.changeFlag == 1) {
            g.crossoverChangeGeneration = r.readInt();
            g.changedCrossover = r.readDouble();
            g.mutationChangeGeneration = r.readInt();
            g.changedMutation = r.readDouble();
        }
        g.adaptiveFlag = r.readInt();
        // The same applies here: the window, threshold and the two adaptive probabilities are read
        // only when the adaptive flag is 1.
        if (g.adaptiveFlag == 1) {
            g.adaptiveWindow = r.readInt();
            g.adaptiveThreshold = r.readDouble();
            g.adaptiveCrossover = r.readDouble();
            g.adaptiveMutation = r.readDouble();
        }
    } else {
        g.maxGenerations = r.readInt();
    }
    g.tabuFlag = r.readInt();
    // Twelve trailing integers are skipped before the table must end; any text after it is
    // reported, not treated as an error.
    r.skipInts(12);
    r.end();
    r.reportTrailingText(s, "GA.DAT");

    // An odd population is raised by one, for example 51 becomes 52; for OP4 a value still below 2
    // (0 or negative) is replaced by 300 and the change is reported.
    if (g.POP % 2 != 0) g.POP += 1;
    if (op4 && g.POP < 2) {
        valueChanged(s, "Changed population size (in Genetic Algorithm)", g.POP, 300);
        g.POP = 300;
    }
    if (op4 && g.maxGenerations <= 0) {
        valueChanged(s, "Changed maximum number of generations (in Genetic Algorithm)",
                     g.maxGenerations, 1000);
        g.maxGenerations = 1000;
    }

    if (g.elitesOnly == 1 && g.NELITE == 0)
        errorAndEnd("You cannot use the option - only using elites as parents - if ElitesNo = 0.");
    if (g.L < 2)
        errorAndEnd(
            "The bit size cannot be smaller than 2 (data table 7 in GA.DAT). Make sure you "
            "have entered all the data tables in GA.DAT.");
    if (g.crossoverProbability < 0 || g.crossoverProbability > 1)
        errorAndEnd(
            "Crossover probability must be between 0 and 1 (data table 8 in GA.DAT). Make "
            "sure you have entered all the data tables in GA.DAT.");
    // Unlike the crossover check, this only shows a notice and the run goes on with the value as
    // read.
    if (g.mutationProbability < 0 || g.mutationProbability > 1)
        s.ui().notice(kErrorCaption,
                      "Mutation probability must be between 0 and 1 (data table 9 in GA.DAT). "
                      "Make sure you have entered all the data tables in GA.DAT.");

    // The probabilities as read are kept as the base that tabu generations return to; the
    // same-parent probability always starts at 0.
    g.baseCrossover = g.crossoverProbability;
    g.baseMutation = g.mutationProbability;
    g.sameParentProbability = 0;
    return g;
}

}  // namespace valto
