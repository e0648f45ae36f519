/*
 * Tests that hold on every backend. computerName must honour a ComputerName value written to the
 * registry. mapWindowsPath must resolve "." and ".." inside the drive and refuse any path that
 * climbs above it. tickCount must advance in milliseconds.
 */
#include "platform/os/System.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/os/Registry.h"
#include "support/TempDir.h"

using namespace qorvel::os;
using qorvel::test::ScopedPrefix;

namespace {

TEST(System, ComputerNameHonoursTheRegistryOverride) {
    ScopedPrefix prefix;
    EXPECT_FALSE(systemComputerName().empty());
    // The previous value is read first so that it can be put back afterwards, or removed if there
    // was none, leaving the key as it was found.
    auto key = RegKey::create("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName");
    ASSERT_TRUE(key);
    const auto saved = key->readString("ComputerName");  // Windows has one already
    ASSERT_TRUE(key->writeString("ComputerName", "DevHost36"));
    // The value must come back with the same case it was written in.
    EXPECT_EQ(computerName(), "DevHost36") << "returned unchanged in case";
    if (saved)
        key->writeString("ComputerName", *saved);
    else
        key->deleteValue("ComputerName");
}

// Paths from outside input (an uninstall entry's "InstallLocation") resolve the same way on
// both backends: "." and ".." within the drive as Windows does, never above the drive. Each
// accepted text maps to what its resolved form maps to.
TEST(System, DrivePathsResolveWithinTheDrive) {
    ScopedPrefix prefix;
    // Each accepted text is compared with the mapping of its resolved form rather than with a
    // fixed native path, so the same table works on both backends.
    const struct {
        std::string windows;
        // nullopt means the text must be refused. The 11-byte string holds an embedded NUL and
        // must be refused rather than cut short at the NUL. "..b" is an ordinary name, not a step
        // up.
        std::optional<std::string> resolved;
    } cases[] = {
        {"C:\\ZENTORA\\Qorvel8", "C:\\ZENTORA\\Qorvel8"},
        {"C:/ZENTORA/Qorvel8/", "C:\\ZENTORA\\Qorvel8"},
        {"C:\\ZENTORA\\..\\Qorvel8", "C:\\Qorvel8"},
        {"C:\\ZENTORA\\Qorvel8\\..", "C:\\ZENTORA"},
        {"C:\\a\\.\\b\\\\c", "C:\\a\\b\\c"},
        {"D:\\a\\b\\..\\..\\x", "D:\\x"},
        {"C:\\a\\..", "C:\\"},
        {"C:\\..\\x", std::nullopt},
        {"C:\\a\\..\\..\\Windows", std::nullopt},
        {"C:/..", std::nullopt},
        {"C:\\..b\\x", "C:\\..b\\x"},
        {std::string("C:\\a\0\\..\\..", 11), std::nullopt},
        {"C:relative\\..", std::nullopt},
        {"\\\\server\\share\\..", std::nullopt},
        {"..\\x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows);
        const auto mapped = mapWindowsPath(c.windows);
        if (!c.resolved) {
            EXPECT_EQ(mapped, std::nullopt);
            continue;
        }
        // The resolved form must itself be accepted, or the comparison would pass with two
        // nullopts.
        const auto expected = mapWindowsPath(*c.resolved);
        ASSERT_TRUE(expected);
        EXPECT_EQ(mapped, expected);
    }
}

TEST(System, TickCountAdvancesInMilliseconds) {
    const std::uint32_t a = tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Worked wrap: if a is 0xFFFFFFF0 and the later tick is 0x00000022, the unsigned difference is
    // 0x32, which is 50.
    const std::uint32_t elapsed = tickCount() - a;  // unsigned: survives the wrap
    EXPECT_GE(elapsed, 50u);
    // The upper bound catches a wrong unit: microseconds would give about 50000.
    EXPECT_LT(elapsed, 5000u);
}

}  // namespace
