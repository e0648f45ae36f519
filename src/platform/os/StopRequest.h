#pragma once

namespace qorvel::os {

// A console program's stop request: SIGINT, SIGTERM and SIGHUP (Ctrl+C, Ctrl+Break and closing the
// console on Windows) no longer end the program at once but are remembered, so that a run
// can stop cleanly at its next checkpoint. Call once at the start.
void catchStopRequests();

// True once a stop was requested.
bool stopRequested();

}  // namespace qorvel::os
