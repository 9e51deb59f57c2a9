#pragma once
// The operations a front end can start, each taking nothing but the session (whose data folder
// is set) and the run driver they hand over to.
#include <ctime>
#include <string>

namespace valto {

struct Session;

void runOp0Op1(Session& s);
void runOp2Op3(Session& s);
void runOp4(Session& s);
void runAnalysis(Session& s);
void runAutomated(Session& s);
enum class StochasticEntry { Op0Robustness, Op2Stochastic, Op4Stochastic };
void runStochastic(Session& s, StochasticEntry which);
void runStirCreation(Session& s);

// The driver of OP0 to OP3; also called by the automated operations, the stochastic model and
// the cycle procedure with the data folder, run log and configuration in place.
void runDriver(Session& s);

// The standard calendar text of a time, "Www Mmm dd hh:mm:ss yyyy\n".
std::string calendarText(std::time_t t);

// The duration lines of the run log for a run of the given length.
std::string durationText(double seconds);

// Reads the six integers of data table 1 of STIMULI.001 into their fields of the STIMULI model;
// a value that cannot be read leaves its field 0 (which no check accepts).
struct RunServices;
struct StimuliModel;
void readRunHeader(RunServices& s, StimuliModel& header);

// Turns AllocationFailure into message code -1 around an operation.
template <typename F>
void withArrayMessages(Session& s, F&& operation);

}  // namespace valto

#include "engine/operations_impl.h"
