#include "core/stop_flag.h"

#include <unistd.h>

#include <csignal>

#include "core/process.h"
#include "core/stop.h"

namespace valto {

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void onStopSignal(int signalNumber) {
    if (requested != 0) {
        // A second request ends at once, and the simulator running now with it.
        const int group = runningProcessGroup();
        if (group > 0) kill(-group, SIGKILL);
        _exit(128 + signalNumber);
    }
    requested = signalNumber;
}

}  // namespace

int stopRequested() {
    return requested;
}
void requestStop(int signalNumber) {
    requested = signalNumber;
}
void clearStopRequest() {
    requested = 0;
}

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait for a simulator returns to look at the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void checkStopRequest() {
    const int signalNumber = requested;
    if (signalNumber != 0)
        throw Stop{kErrorCaption, kStoppedByUser, 128 + signalNumber, Icon::Error};
}

}  // namespace valto
