#pragma once

namespace qorvel {

// Runs the Qt event loop for one short turn: pending events, due timers, repaints. Every
// wait that must keep the windows alive (an HTTP request, a running setup, unpacking) calls
// it between its own slices.
//
// False when the application is ending (QCoreApplication::quit or exit): a new event loop
// then refuses to start, and the wait should stop. Without an application object it does
// nothing and returns true.
bool PumpEvents();

}  // namespace qorvel
