#pragma once
// The stop request of a run: set by SIGINT/SIGTERM (or a window's Stop button) and checked
// between simulations, so that a stop never leaves a half-written row or archive behind.
#include <atomic>

namespace valto {

// 0: go on; otherwise the signal number that asked for the stop (SIGTERM for a button).
int stopRequested();
void requestStop(int signalNumber);
void clearStopRequest();

// Installs handlers for SIGINT and SIGTERM: the first signal sets the stop request, a second
// one ends the program at once.
void installStopHandlers();

inline constexpr const char* kStoppedByUser = "Run stopped by the user.";

// Ends the run with kStoppedByUser (exit status 128 + the signal, 130 for SIGINT) when a stop
// was requested.
void checkStopRequest();

}  // namespace valto
