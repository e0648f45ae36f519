/*
 * Checks registry key paths before they are created and builds the path of an uninstall entry.
 */
#include "platform/os/Registry.h"

namespace qorvel::os {

std::string keyPathProblem(std::string_view path) {
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    // A path made only of backslashes is empty once trimmed.
    if (path.empty())
        return "a registry key needs a name";
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return "a registry key name cannot hold control characters";
    }
    // A leading backslash, or two in a row, leaves an empty part; trailing ones were trimmed
    // above.
    if (path.front() == '\\' || path.find("\\\\") != std::string_view::npos)
        return "a registry key path cannot have an empty part";
    return {};
}

std::string uninstallKeyPath(const std::string& keyName) {
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + keyName;
}

}  // namespace qorvel::os
