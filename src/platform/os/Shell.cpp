/*
 * Routes shell requests through a replaceable hook and failures to a replaceable sink, both
 * guarded by one mutex. Each caller copies the function under the lock and calls it after the lock
 * is released, so a hook or sink may call the setters without deadlocking.
 */
#include <mutex>

#include "platform/os/Process.h"
#include "platform/os/ShellBackend.h"

namespace qorvel::os {

namespace {
std::mutex hookMutex;
ShellHook shellHook;
ShellFailureSink failureSink;
}  // namespace

ShellFailureSink setShellFailureSink(ShellFailureSink sink) {
    std::lock_guard lock(hookMutex);
    // The swap leaves the previous sink in the parameter, which is then returned.
    std::swap(failureSink, sink);
    return sink;
}

void backend::reportShellFailure(const std::string& file, const std::string& why) {
    ShellFailureSink sink;
    {
        std::lock_guard lock(hookMutex);
        sink = failureSink;
    }
    if (sink)
        sink(file, why);
}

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
