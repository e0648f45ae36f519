/*
 * Supplies the POSIX side of the platform layer: a 32-bit millisecond tick, the host name, and a
 * data prefix chosen from the environment. The registry file and the per-drive folders both live
 * under that prefix. Windows drive paths map onto folders named drive_ plus the lower-case letter,
 * and fixedDrives lists C plus each such folder it finds there, so the two agree on naming.
 */
#include "platform/os/System.h"

#include "platform/os/Ascii.h"
#include "platform/os/DrivePath.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace qorvel::os {

namespace fs = std::filesystem;

// With SIGXFSZ ignored, a write past the file size limit fails with an error instead of ending the
// process.
void ignoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

std::uint32_t tickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds from a monotonic start point; for example, 5 s and 250000000 ns give 5250.
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);  // wraps like GetTickCount
}

std::string systemComputerName() {
    char buffer[256] = {};
    // Passing one less than the buffer size keeps the last byte zero, even when a truncated name
    // comes back without a terminator.
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return buffer;
}

// The order of choice is QORVEL_PREFIX as given, then $XDG_DATA_HOME/qorvel, then
// $HOME/.local/share/qorvel, with /tmp used when HOME is unset; an empty variable counts as unset.
fs::path prefix() {
    if (const char* p = std::getenv("QORVEL_PREFIX"); p && *p)
        return p;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "qorvel";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local/share/qorvel";
}

fs::path registryFile() {
    if (const char* p = std::getenv("QORVEL_REGISTRY"); p && *p)
        return p;
    return prefix() / "registry.reg";
}

std::vector<char> fixedDrives() {
    std::vector<char> drives{'C'};
    std::error_code ec;
    // Errors go to ec rather than throwing, so a missing prefix yields just C.
    for (const auto& entry : fs::directory_iterator(prefix(), ec)) {
        const std::string name = entry.path().filename().string();
        // Only seven-character names such as drive_d count; the letter is upper-cased, so drive_d
        // and drive_D give one entry.
        if (name.size() == 7 && name.starts_with("drive_") && ascii::isAlpha(name[6]) &&
            entry.is_directory(ec)) {
            const char letter = ascii::toUpper(name[6]);
            if (std::find(drives.begin(), drives.end(), letter) == drives.end())
                drives.push_back(letter);
        }
    }
    std::sort(drives.begin(), drives.end());
    return drives;
}

std::optional<fs::path> mapWindowsPath(const std::string& windowsPath) {
    const auto resolved = resolveDrivePath(windowsPath);
    if (!resolved)
        return std::nullopt;
    fs::path result = prefix() / (std::string("drive_") + ascii::toLower(resolved->drive));
    for (const auto& part : resolved->parts)
        result /= part;
    return result;
}

}  // namespace qorvel::os
