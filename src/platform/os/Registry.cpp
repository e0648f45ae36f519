#include "platform/os/Registry.h"

namespace qorvel::os {

std::string uninstallKeyPath(const std::string& keyName) {
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + keyName;
}

}  // namespace qorvel::os
