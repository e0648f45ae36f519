#include <mutex>

#include "platform/os/Process.h"
#include "platform/os/ShellBackend.h"

namespace qorvel::os {

namespace {
std::mutex hookMutex;
ShellHook shellHook;
}  // namespace

ShellHook setShellHook(ShellHook hook) {
    std::lock_guard lock(hookMutex);
    std::swap(shellHook, hook);
    return hook;
}

bool shellExecute(const ShellRequest& request) {
    ShellHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = shellHook;
    }
    if (hook)
        return hook(request);
    return backend::shellExecute(request);
}

}  // namespace qorvel::os
