#include "platform/os/StopRequest.h"

#include <windows.h>

#include <atomic>

namespace qorvel::os {

namespace {

std::atomic<bool> stopFlag{false};

BOOL WINAPI onConsoleControl(DWORD) {
    stopFlag = true;
    return TRUE;  // handled: the program ends at its own checkpoint
}

}  // namespace

void catchStopRequests() {
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool stopRequested() {
    return stopFlag;
}

}  // namespace qorvel::os
