#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorvel::os {

// Makes a write past the file-size limit (RLIMIT_FSIZE) fail as a full disk does, instead
// of the signal that would end the program without a word. Every program calls it first.
void ignoreFileSizeSignal();

// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount).
std::uint32_t tickCount();

// The operating system's name for this computer (GetComputerNameW).
std::string systemComputerName();

// systemComputerName, replaced by the registry's configured name when it has one
// ("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", value "ComputerName").
std::string computerName();

// The fixed drives' letters, upper case, in order; the stand-in always has C.
std::vector<char> fixedDrives();

// The stand-in's prefix: QORVEL_PREFIX, else ~/.local/share/qorvel. Windows: empty.
std::filesystem::path prefix();

// The stand-in's registry file: QORVEL_REGISTRY, else <prefix>/registry.reg.
std::filesystem::path registryFile();

// Where a Windows path that setup programs are given lives on this machine:
// "C:\\ZENTORA\\Qorvel8" -> <prefix>/drive_c/ZENTORA/Qorvel8 on Linux, unchanged on Windows.
// "." and ".." resolve within the drive as on Windows (DrivePath.h); nullopt for a path that
// is not absolute with a drive letter, holds a NUL or climbs above its drive.
std::optional<std::filesystem::path> mapWindowsPath(const std::string& windowsPath);

}  // namespace qorvel::os
