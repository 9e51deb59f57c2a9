/*
 * Writes the summary of input data to the run log before an OP2 or OP3 search. Both writers run in
 * the same fixed order: the opening block from echoOperation, a line with the number of
 * simulations, the problem size from echoProblemSize, the block for their own algorithm, and then
 * echoEnd. The OP2 writer gets its GA settings already read and works out the number of
 * generations with gaGenerations. The OP3 writer reads the head of SA.DAT itself and returns the
 * number of simulations it worked out. A null ts gives the line that says tabu search is not used.
 */
#include "heuristics/input_echo.h"

#include <algorithm>

#include "core/folders.h"
#include "core/preprocess.h"
#include "core/scanner.h"
#include "heuristics/ga_settings.h"
#include "heuristics/ts_settings.h"
#include "input/run_context.h"

namespace valto {

// The result is integer arithmetic on the arguments as given; the division truncates. Example:
// nsims 100, first 1, N1 20, POP 10 gives (100 - 1 - 20 + 1) / 10 + 1 = 8 + 1 = 9. With nsims 95
// it is 75 / 10 + 1 = 8. A POP of 0 returns 0 before the division is reached.
int gaGenerations(int nsims, int first, const GaSettings& ga) {
    if (ga.POP == 0) return 0;
    return (nsims - first - ga.N1 + 1) / ga.POP + 1;
}

namespace {

// The opening lines, up to the number of simulations.
void echoOperation(RunContext& s) {
    RunLog& log = s.log;
    const StimuliModel& st = s.problem.stimuli;
    log.printf("\n\n*** Echo of some of the input data ***");
    log.printf("\nOPERATION:                                     %3d", st.OP);
    log.printf("\nNumber of Modflow files:                       %3d", st.modflowFileCount);
    log.printf("\nNumber of MT3DMS files:                        %3d", st.mt3dmsFileCount);
}

// The problem size after the number of simulations: periods, blocks, control locations and
// objective types.
void echoProblemSize(RunContext& s) {
    RunLog& log = s.log;
    const StimuliModel& st = s.problem.stimuli;
    const ConstraintsModel& c = s.problem.constraints;
    const ObjectivesModel& o = s.problem.objectives;
    log.printf("\nNumber of stress periods:                      %3d", st.NPER);
    // The pumping lines appear only when there are pumping blocks, and the diversion lines only
    // when there are diversion blocks. A problem with neither prints neither pair.
    if (st.NWB > 0) {
        log.printf("\nNumber of pumping blocks:                      %3d", st.NWB);
        log.printf("\nNumber of pumping groups:                      %3d", st.NGROUPS);
    }
    if (st.NDB > 0) {
        log.printf("\nNumber of diversion blocks:                    %3d", st.NDB);
        log.printf("\nNumber of pumping groups:                      %3d", c.NDGROUPS);
    }
    // Prints a count only when it is above zero, so a control type the problem does not use leaves
    // no line in the log.
    const auto line = [&](const char* text, int count) {
        if (count > 0) log.printf(text, count);
    };
    line("\nNumber of head control locations:              %3d", c.NHD);
    line("\nNumber of HGV constraints locations:           %3d", c.NGRD);
    line("\nNumber of ouflow reaches control locations:    %3d", c.NSFL);
    line("\nNumber of stream stage control locations:      %3d", c.NSTG);
    if (c.NSTI > 0) {
        log.printf("\nNumber of stream-aquifer seepage");
        log.printf("\ncontrol reaches:                               %3d", c.NSTI);
    }
    if (c.NSTIGROUPS > 0) {
        log.printf("\nNumber of groups of stream cells at which the");
        log.printf("\nsum of stream-aquifer seepage is constrained:  %3d", c.NSTIGROUPS);
    }
    line("\nNumber of maximum conc. control locations:     %3d", c.NCMAX);
    line("\nNumber of contaminant mass control locations:  %3d", c.NRESMAS);
    line("\nNumber of contaminant conc. control locations: %3d", c.NCR);
    line("\nNumber of mass removal control locations:      %3d", c.NMassRemoval);
    line("\nNumber of user-defined control variables:      %3d", c.NUserDefinedVariable);
    // OBJTYPE is read from index 1 to NOBJ. The count line is printed once, before the first type,
    // so an NOBJ of 0 or less prints nothing at all.
    for (int i = 1; i <= o.NOBJ; ++i) {
        if (i == 1) log.printf("\nNumber of objective types:                     %3d", o.NOBJ);
        log.printf("\nObjective type %d:                              %3d", i, o.OBJTYPE[i]);
    }
}

// The tabu block: the automatic mode alone, the settings of TS.DAT, or the line that says
// tabu search is not used.
void echoEnd(RunContext& s, const TabuSettings* ts, bool op2) {
    RunLog& log = s.log;
    // There are three cases. A ts with autoGaTs above 0 prints only that flag. Any other ts prints
    // the full settings. A null ts prints the not-used line. The end marker below is printed in
    // all three cases.
    if (ts && ts->autoGaTs > 0) {
        log.printf("\n**TS DATA:");
        log.printf("\nAutoGA-TS Flag:                               %3d", ts->autoGaTs);
    } else if (ts) {
        log.printf("\n**TS DATA:");
        log.printf("\nNumber of TS elites:                          %3d", ts->NTOP);
        // With NTOP 0 the lines for activation, the TS probabilities, W and TSFAC1 to TSFAC4 are
        // left out. The lines from TSFAC5 onwards are still printed.
        if (ts->NTOP > 0) {
            // A positive activation is printed divided by 100, so 50 shows as 0.500. Zero or a
            // negative value is printed as it stands.
            log.printf("\nTS Activation flag   :                       %2.3f",
                       ts->activation > 0 ? ts->activation / 100.0 : ts->activation);
            // Only the OP2 caller passes true. The OP3 echo therefore never shows the TS crossover
            // and mutation probabilities.
            if (op2) {
                log.printf("\nTS crossover probability:                    %2.3f", ts->tsCrossover);
                log.printf("\nTS mutation probability:                     %2.3f", ts->tsMutation);
            }
            log.printf("\nPerc. strategies counted towards tabu list:  %3.2f", ts->W);
            log.printf("\nTSFAC1:                                      %2.6f", ts->TSFAC1);
            log.printf("\nTSFAC2:                                      %2.6f", ts->TSFAC2);
            log.printf("\nTSFAC3:                                      %2.6f", ts->TSFAC3);
            log.printf("\nTSFAC4:                                      %2.6f", ts->TSFAC4);
        }
        log.printf("\nTSFAC5:                                      %2.6f", ts->TSFAC5);
        // A TSFAC6 at or above 1.0e25 is printed as the integer 0 rather than as its value.
        if (ts->TSFAC6 >= 1.0e25)
            log.printf("\nTSFAC6:                                       %3d", 0);
        else
            log.printf("\nTSFAC6:                                      %2.6f", ts->TSFAC6);
        log.printf("\nPerform subset optimization:                  %3d", ts->subsetOption);
        if (ts->subsetOption == 1) {
            log.printf("\nMultiple stress periods flag:                 %3d", ts->multiPeriodFlag);
            log.printf("\nGen. no. at which subset opt. starts:\t      %3d",
                       ts->subsetStartGeneration);
            log.printf("\nNumber of subsets ranked on feasibility:      %3d",
                       ts->feasibilitySubsets);
            log.printf("\nNumber of subsets ranked on obj. value:       %3d", ts->objectiveSubsets);
        }
        log.printf("\nMinRelaxFactor:                              %2.6f", ts->minRelaxFactor);
        log.printf("\nMiddel bound for pumping blocks:             %6.2f", ts->MMRP);
        // The middle bound for diversion blocks is printed only when the problem has diversion
        // blocks.
        if (s.problem.stimuli.NDB > 0)
            log.printf("\nMiddel bound for diversion blocks:           %6.2f", ts->MMRD);
    } else {
        log.printf("\n***TS types 1 - 5 are not used");
    }
    log.printf("\n*** End echo of input data ***\n");
}

}  // namespace

// The first simulation is clamped to at least 1 for the generation count, so a firstSimulation of
// 0 or below counts as 1. The run driver uses the same clamp when it reads TS.DAT, so both give
// the same number.
void writeInputEchoOp2(RunContext& s, const GaSettings& ga, const TabuSettings* ts) {
    RunLog& log = s.log;
    const StimuliModel& st = s.problem.stimuli;
    echoOperation(s);
    log.printf("\nNumber of simulations (NSIMS)                  %3d", st.NSIMS);
    echoProblemSize(s);
    log.printf("\n**GA DATA:");
    log.printf("\nNumber of generations:                        %3d",
               gaGenerations(st.NSIMS, std::max(1, st.firstSimulation), ga));
    log.printf("\nUse of initial pop.:                          %3d", ga.initialPopulationOption);
    log.printf("\nPop. size generation 1:                       %3d", ga.N1);
    log.printf("\nPop. size later generation:                   %3d", ga.POP);
    log.printf("\nNumber of elites:                             %3d", ga.NELITE);
    log.printf("\nCrossover probability:                      %2.3f", ga.crossoverProbability);
    log.printf("\nMutation probability:                       %2.3f", ga.mutationProbability);
    log.printf("\nPenalty coefficient:                        %10.2f", ga.C);
    log.printf("\nTS_Flag:                                      %3d", ga.tabuFlag);
    log.printf("\nInvoke user-defined GA changes:               %3d", ga.changeFlag);
    // The generations and probabilities for the change are printed only when changeFlag is exactly
    // 1. Any other value prints just the flag.
    if (ga.changeFlag == 1) {
        log.printf("\nGen. in which crossover prob. is changed:     %3d",
                   ga.crossoverChangeGeneration);
        log.printf("\nNew crossover prob.:                        %2.3f", ga.changedCrossover);
        log.printf("\nGen. in which mutation prob. is changed:      %3d",
                   ga.mutationChangeGeneration);
        log.printf("\nNew mutation prob.:                         %2.3f", ga.changedMutation);
    }
    echoEnd(s, ts, true);
}

// SA.DAT is preprocessed into SA.001 on every call, and the values are read from that copy.
int writeInputEchoOp3(RunContext& s, const TabuSettings* ts) {
    RunLog& log = s.log;
    preprocess(s, "SA.DAT", "SA.001");
    File file = openOrStop(s.folders.work, "SA.001", "rt");
    Scanner in = Scanner::fromFile(file.path());
    file.close();
    // The head of the file as it stands; SA.DAT itself is checked by its reader.
    const auto integer = [&in] {
        int v = 0;
        in.readInt(v);
        return v;
    };
    const auto real = [&in] {
        double v = 0;
        in.readDouble(v);
        return v;
    };
    // The first integer is read only to move past it. The next two are the moves and the trials,
    // and their product is the number of simulations. For example, 50 moves and 20 trials give
    // 1000.
    integer();
    const int moves = integer();
    const int trials = integer();
    const int simulations = moves * trials;

    echoOperation(s);
    log.printf("\n      Number of simulations:                   %3d", simulations);
    echoProblemSize(s);
    log.printf("\n**SA DATA:");
    log.printf("\nTotal number of moves:                         %3d", moves);
    log.printf("\nTotal number of trials:                        %3d", trials);
    // Another integer between the trials and the initial temperature is skipped in the same way.
    integer();
    const double T0 = real();
    log.printf("\nInitial temperature:                         %4.2lf", T0);
    // Each printf from here on reads exactly one value, in its own statement, so the reads happen
    // in file order. Two reads among the arguments of a single call would have no defined order
    // between them.
    log.printf("\nTemperature annealing option:                  %3d", integer());
    log.printf("\nAdjustment parameter:                      %10.2lf", real());
    log.printf("\nInitial step length:                       %10.2lf", real());
    const double CSA = real();
    log.printf("\nInitial penalty coefficient:               %10.2lf", CSA);
    log.printf("\nMinimum penalty coefficient:                   %4d", integer());
    log.printf("\nStopping criterion:                            %3d", integer());
    log.printf("\nTS_Flag:                                       %3d", integer());
    echoEnd(s, ts, false);
    // The caller gets the moves x trials product, the same number that was printed as the number
    // of simulations.
    return simulations;
}

}  // namespace valto
