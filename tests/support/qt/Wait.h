#pragma once

#include <functional>

namespace qorvel::test {

// Waits for `condition` while the event loop runs; false after `ms`.
bool WaitFor(const std::function<bool()>& condition, int ms = 5000);

// Runs `act` once `condition` holds, checked every 10 ms by whatever event loop runs (the
// list load's fetches run their own); a condition that never holds within 10 s fails.
void WhenTrue(std::function<bool()> condition, std::function<void()> act);

}  // namespace qorvel::test
