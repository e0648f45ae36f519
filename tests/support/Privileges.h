#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace qorvel::test {

// Runs `body` in a child process as a user without write rights to files it does not own
// (root ignores file modes, so a root test drops to "nobody"). The child's exit code is the
// result: 0 when every check in `body` held. Returns -1 when the child could not be made.
int runAsUnprivileged(const std::function<bool()>& body, std::string* skipReason);

// Runs `probe` where the registry file may be read but not written and returns its
// result (a small number). As root the probe runs in a child that drops to "nobody";
// otherwise the file and its folder are made read-only for the call.
int RunWithoutWriteRights(const std::filesystem::path& registryFile,
                          const std::function<int()>& probe);

}  // namespace qorvel::test
