#pragma once

#include <functional>
#include <string>

namespace qorvel::test {

// Runs `body` in a child process as a user without write rights to files it does not own
// (root ignores file modes, so a root test drops to "nobody"). The child's exit code is the
// result: 0 when every check in `body` held. Returns -1 when the child could not be made.
int runAsUnprivileged(const std::function<bool()>& body, std::string* skipReason);

}  // namespace qorvel::test
