#pragma once

#include <vector>

#include "platform/os/Process.h"

namespace qorvel::test {

// Records every shell request of one scope instead of opening anything, answers each with
// `result`, and puts the previous hook back at the end.
class ScopedShellHook {
public:
    explicit ScopedShellHook(bool result = true)
        : previous_(qorvel::os::setShellHook([this, result](const qorvel::os::ShellRequest& r) {
              requests.push_back(r);
              return result;
          })) {}
    ~ScopedShellHook() { qorvel::os::setShellHook(std::move(previous_)); }
    ScopedShellHook(const ScopedShellHook&) = delete;
    ScopedShellHook& operator=(const ScopedShellHook&) = delete;

    std::vector<qorvel::os::ShellRequest> requests;

private:
    qorvel::os::ShellHook previous_;
};

}  // namespace qorvel::test
