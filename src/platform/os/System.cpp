#include "platform/os/System.h"

#include "platform/os/Registry.h"

namespace qorvel::os {

std::string computerName() {
    std::string name = systemComputerName();
    // A rename that awaits a restart is already in the registry.
    if (auto key = RegKey::open("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                                RegAccess::Read))
        if (auto configured = key->readString("ComputerName"))
            name = *configured;
    return name;
}

}  // namespace qorvel::os
