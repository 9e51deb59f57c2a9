#pragma once
// SA.DAT: the settings of simulated annealing (OP3), read at the start of a run and again after
// every trial so that a modeller can change them while the run goes on.
#include <string>

namespace valto {

struct RunContext;

struct SaSettings {
    int NT = 0;                 // moves (simulations) per trial
    int NTRIALS = 0;            // largest number of trials
    int temperatureChoice = 0;  // read and not used: T0 is always given
    double T0 = 0;              // initial temperature
    int coolingOption = 0;      // 1: T / k; 2: exp(-0.7 T / s) with the factor 0.5 at least
    double FMAX = 0;            // largest step as a fraction of a decision variable's range
    double S0 = 0;              // initial step of every decision variable
    double CSA = 0;             // penalty coefficient, divided by the temperature
    int CMIN = 0;               // smallest penalty coefficient
    int stoppingCriterion = 0;  // 1 final temperature, 2 five frozen stages, 3 acceptance < 0.01
    int tabuFlag = 0;           // 1: TS.DAT is read
};

// Settings that are not read from SA.DAT.
inline constexpr double kSaFinalTemperature = 0.001;
inline constexpr double kSaCoolingFactor = 0.7;
inline constexpr double kSaStepAdaptation = 0.1;

inline constexpr const char* kSaTableMessage =
    "Data is missing or you entered more than necessary in SA.DAT.";
inline constexpr const char* kSaCoolingMessage =
    "You did not select the right temperature cooling option. Enter 1 or 2.";

// Preprocesses SA.DAT into SA.001 and reads it. A value that is missing or not a number, values
// beyond the twelve unused integers or a missing "end" stop with the table message and the entry
// it concerns; a cooling option other than 1 or 2, NT or NTRIALS not above 0, T0 not above 0,
// FMAX outside (0, 1] and a stopping criterion other than 1, 2 or 3 are refused, each naming
// SA.DAT and the entry.
SaSettings readSaDat(RunContext& s);

// The settings of a reading during the run: NT and NTRIALS cannot grow beyond their values at
// the start; T0 and S0 are read but the run keeps its own temperature and steps.
SaSettings rereadSaSettings(const SaSettings& first, SaSettings reread);

}  // namespace valto
