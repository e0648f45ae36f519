#pragma once

#include <QTimer>
#include <functional>
#include <string>
#include "support/QStringPrinter.h"

namespace qorvel::test {

// Waits for `condition` while the event loop runs; false after `ms`.
bool WaitFor(const std::function<bool()>& condition, int ms = 5000);

// Runs `act` once `condition` holds, checked every 10 ms by whatever event loop runs (the
// list load's fetches run their own); a condition that never holds within 10 s fails.
void WhenTrue(std::function<bool()> condition, std::function<void()> act);

// A failure must not hang the run: after `ms` the watchdog adds a test failure saying
// `what` and runs `end` (none: ends the running event loop with 1). Disarmed when destroyed.
class Watchdog {
public:
    explicit Watchdog(int ms, std::string what = "the step did not end",
                      std::function<void()> end = {});
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    QTimer timer_;
};

}  // namespace qorvel::test
