#include "platform/os/StopRequest.h"

#include <csignal>

namespace qorvel::os {

namespace {

volatile std::sig_atomic_t stopFlag = 0;

extern "C" void onStopSignal(int) {
    stopFlag = 1;
}

}  // namespace

void catchStopRequests() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: the waits in progress see the flag at their next turn.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal or session asks the run to end too, not to die mid-way.
    sigaction(SIGHUP, &action, nullptr);
}

bool stopRequested() {
    return stopFlag != 0;
}

}  // namespace qorvel::os
