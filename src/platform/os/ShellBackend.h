#pragma once

#include "platform/os/Process.h"

// What each backend provides behind the shared shell hook.
namespace qorvel::os::backend {

bool shellExecute(const ShellRequest& request);

}  // namespace qorvel::os::backend
