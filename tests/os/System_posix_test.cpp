/*
 * Checks the POSIX side of the system helpers inside a temporary prefix made by ScopedPrefix.
 * computerName is compared with systemComputerName, fixedDrives is read from drive_<letter>
 * folders in the prefix, and mapWindowsPath turns Windows paths into paths under those folders or
 * refuses them.
 */
#include <gtest/gtest.h>

#include "platform/os/System.h"
#include "support/TempDir.h"

using namespace qorvel::os;
using qorvel::test::ScopedPrefix;

namespace {

TEST(System, StandInNameIsTheHostName) {
    ScopedPrefix prefix;
    EXPECT_EQ(computerName(), systemComputerName());
}

// A fresh prefix already reports C. Only drive_ entries with one letter that are folders count, so
// drive_xx and the plain file drive_e are skipped. D is created before C, yet the list reads C
// then D, so the result is in letter order.
TEST(System, FixedDrivesComeFromThePrefix) {
    ScopedPrefix prefix;
    EXPECT_EQ(fixedDrives(), std::vector<char>{'C'});
    std::filesystem::create_directories(prefix.path() / "drive_d");
    std::filesystem::create_directories(prefix.path() / "drive_c");
    std::filesystem::create_directories(prefix.path() / "drive_xx");
    qorvel::test::writeFile(prefix.path() / "drive_e", "not a folder");
    EXPECT_EQ(fixedDrives(), (std::vector<char>{'C', 'D'}));
}

// The cases cover several rules. The drive letter may be lower case, and a trailing backslash is
// dropped. "." is removed and ".." is resolved, as long as it stays at or below the drive root. A
// path that climbs above the root, has no backslash after the colon, is a share name, has no
// drive, or is empty maps to nullopt.
TEST(System, MapsWindowsPathsIntoThePrefix) {
    ScopedPrefix prefix;
    const auto p = prefix.path();
    const struct {
        std::string windows;
        std::optional<std::filesystem::path> native;
    } cases[] = {
        {"C:\\ZENTORA\\Qorvel8", p / "drive_c/ZENTORA/Qorvel8"},
        {"d:\\ZENTORA\\Qorvel8\\", p / "drive_d/ZENTORA/Qorvel8"},
        {"C:\\a\\.\\b", p / "drive_c/a/b"},
        {"C:\\", p / "drive_c"},
        {"C:\\ZENTORA\\..\\Qorvel8", p / "drive_c/Qorvel8"},
        {"C:\\a\\..\\..\\etc", std::nullopt},
        {"C:\\..", std::nullopt},
        {"C:relative", std::nullopt},
        {"\\\\server\\share", std::nullopt},
        {"ZENTORA", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapWindowsPath(c.windows), c.native) << c.windows;
}

}  // namespace
