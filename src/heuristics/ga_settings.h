#pragma once
// GA.DAT: the settings of the genetic algorithm for OP2 and for the GA run of OP4.
namespace valto {

struct RunContext;

struct GaSettings {
    // 1: generation 1 starts from the strategies of STIR.DAT, completed with random ones up to
    // N1; 2: generation 1 is N1 random strategies. Read for OP2 only.
    int initialPopulationOption = 0;
    int N1 = 0;      // strategies of generation 1 (OP2)
    int POP = 0;     // population of the later generations, always even after reading
    int NELITE = 0;  // "ElitesNo"
    int L = 0;       // bits per decision variable
    double crossoverProbability = 0;
    double mutationProbability = 0;
    double C = 0;        // penalty coefficient
    int elitesOnly = 0;  // 1: only elites are parents

    // Periodic change of the probabilities (OP2).
    int changeFlag = 0;
    int crossoverChangeGeneration = 0;
    double changedCrossover = 0;
    int mutationChangeGeneration = 0;
    double changedMutation = 0;

    // Adaptive GA (OP2).
    int adaptiveFlag = 0;
    int adaptiveWindow = 0;
    double adaptiveThreshold = 0;
    double adaptiveCrossover = 0;
    double adaptiveMutation = 0;

    int maxGenerations = 0;  // OP4 only
    int tabuFlag = 0;        // 1: TS.DAT is read

    // The probabilities as read, to which the run returns after a tabu generation.
    double baseCrossover = 0;
    double baseMutation = 0;
    double sameParentProbability = 0;
};

// Preprocesses GA.DAT into GA.001 and reads it with the entries of the operation (2 or 4).
// Missing or surplus values, a bit size below 2, a crossover probability outside 0..1 and the
// elites-only option without elites end the run; an odd population is raised by one.
GaSettings readGaDat(RunContext& s, int operation);

}  // namespace valto
