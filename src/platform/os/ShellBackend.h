#pragma once

#include "platform/os/Process.h"

// What each backend provides behind the shared shell hook.
namespace qorvel::os::backend {

bool shellExecute(const ShellRequest& request);

// Tells the failure sink, if one is set, that `file` opened nothing and why.
void reportShellFailure(const std::string& file, const std::string& why);

}  // namespace qorvel::os::backend
