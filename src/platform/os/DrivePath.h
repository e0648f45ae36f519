#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorvel::os {

// A Windows drive path taken apart as Windows resolves it: "." dropped, ".." steps back one
// folder within the drive. Both backends map paths from outside input (an uninstall entry's
// "InstallLocation", a setup's /DIR=) through it, so they refuse and accept the same texts.
struct DrivePath {
    char drive = 'C';                // as written
    std::vector<std::string> parts;  // the folders below the drive's root
};

// nullopt for a text that is not absolute with a drive letter ("C:\" or "C:/"), holds a NUL,
// or climbs above its drive.
std::optional<DrivePath> resolveDrivePath(std::string_view windowsPath);

}  // namespace qorvel::os
