/*
 * Takes a drive path apart after checking its "X:\" or "X:/" head and refusing any NUL. Either
 * slash separates folders, empty parts and "." vanish, and ".." drops the last folder kept.
 */
#include "platform/os/DrivePath.h"

#include <algorithm>

#include "platform/os/Ascii.h"

namespace qorvel::os {

std::optional<DrivePath> resolveDrivePath(std::string_view windowsPath) {
    if (windowsPath.size() < 3 || !ascii::isAlpha(windowsPath[0]) || windowsPath[1] != ':' ||
        (windowsPath[2] != '\\' && windowsPath[2] != '/'))
        return std::nullopt;
    DrivePath result{windowsPath[0], {}};
    std::string_view rest = windowsPath.substr(3);
    if (rest.find('\0') != std::string_view::npos)
        return std::nullopt;
    while (!rest.empty()) {
        const size_t end = std::min(rest.find_first_of("\\/"), rest.size());
        const std::string_view part = rest.substr(0, end);
        // Steps past the separator as well, unless the part ran to the end of the text.
        rest.remove_prefix(end == rest.size() ? end : end + 1);
        if (part == "..") {
            // A ".." at the root would climb above the drive, so the path is refused: "C:\a\..\.."
            // gives nullopt.
            if (result.parts.empty())
                return std::nullopt;
            result.parts.pop_back();
        } else if (!part.empty() && part != ".") {
            result.parts.emplace_back(part);
        }
    }
    return result;
}

}  // namespace qorvel::os
