/*
 * Provides the Windows versions of a few small system queries: the tick count, the computer name,
 * the fixed drive letters, and turning a drive path into a native path. prefix and registryFile
 * return empty paths here.
 */
#include "platform/os/System.h"

#include "platform/os/DrivePath.h"
#include "platform/os/win32/Wide.h"

namespace qorvel::os {

void ignoreFileSizeSignal() {}  // Windows has no such signal

std::uint32_t tickCount() {
    return GetTickCount();
}

std::string systemComputerName() {
    wchar_t buffer[256] = {};
    // One unit is left for the terminator. On success, size holds the name's length without it; on
    // failure the name is empty.
    DWORD size = 255;
    if (!GetComputerNameW(buffer, &size))
        return {};
    return win32::narrow(std::wstring_view(buffer, size));
}

std::vector<char> fixedDrives() {
    std::vector<char> drives;
    const DWORD mask = GetLogicalDrives();
    // Bit 0 of the mask is drive A. A mask of 0b1100 gives C and D, and only the drives of type
    // DRIVE_FIXED are kept.
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', L'\0'};
        if (GetDriveTypeW(root) == DRIVE_FIXED)
            drives.push_back(static_cast<char>('A' + i));
    }
    return drives;
}

std::filesystem::path prefix() {
    return {};
}

std::filesystem::path registryFile() {
    return {};
}

std::optional<std::filesystem::path> mapWindowsPath(const std::string& windowsPath) {
    const auto resolved = resolveDrivePath(windowsPath);
    if (!resolved)
        return std::nullopt;
    // Drive 'C' with parts {"Users", "x"} gives "C:\Users\x".
    std::string path{resolved->drive, ':', '\\'};
    for (size_t i = 0; i < resolved->parts.size(); ++i)
        path += (i ? "\\" : "") + resolved->parts[i];
    return std::filesystem::path(win32::wide(path));
}

}  // namespace qorvel::os
