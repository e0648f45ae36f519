/*
 * Checks that computerName follows the ComputerName value in the registry, read through RegKey,
 * and that tickCount counts in milliseconds.
 */
#include "platform/os/System.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/os/Registry.h"
#include "support/TempDir.h"

using namespace qorvel::os;
using qorvel::test::ScopedPrefix;

namespace {

// The value is written through RegKey and then put back as it was, or deleted when it did not
// exist before, so later tests see the registry unchanged. The mixed-case name checks that no case
// folding happens.
TEST(System, ComputerNameHonoursTheRegistryOverride) {
    ScopedPrefix prefix;
    EXPECT_FALSE(systemComputerName().empty());
    auto key = RegKey::create("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName");
    ASSERT_TRUE(key);
    const auto saved = key->readString("ComputerName");  // Windows has one already
    ASSERT_TRUE(key->writeString("ComputerName", "DevHost36"));
    EXPECT_EQ(computerName(), "DevHost36") << "returned unchanged in case";
    if (saved)
        key->writeString("ComputerName", *saved);
    else
        key->deleteValue("ComputerName");
}

TEST(System, TickCountAdvancesInMilliseconds) {
    const std::uint32_t a = tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::uint32_t elapsed = tickCount() - a;  // unsigned: survives the wrap
    // The bounds also catch a wrong unit: seconds would give 0 for a 50 ms sleep and microseconds
    // about 50000, so both fail.
    EXPECT_GE(elapsed, 50u);
    EXPECT_LT(elapsed, 5000u);
}

}  // namespace
