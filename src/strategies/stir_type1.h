#pragma once
// STIR_Type1.OUT: the rows of the type 1 random strategies of STIR.OUT with every state variable
// given as its change from the background simulation ("background.$$$"), so that networks can
// learn how the system responds to one block pumping alone.
#include <string>

namespace valto {

struct RunContext;

inline constexpr const char* kStirType1 = "STIR_Type1.OUT";

// Whether a campaign writes STIR_Type1.OUT: the configuration asks for the type 1 simulations as
// network training examples.
bool wantsType1Differences(const RunContext& s);

// Writes STIR_Type1.OUT in the work folder anew from STIR.OUT and background.$$$ there: every
// row named as a type 1 strategy ("<n>_1"), its decision variables as they are and each state
// variable minus the background value of the same variable and stress period. A missing or
// short background.$$$ ends the run with a message naming it; STIR.OUT is left as it is.
// Returns the number of rows written.
int writeType1Differences(RunContext& s);

}  // namespace valto
