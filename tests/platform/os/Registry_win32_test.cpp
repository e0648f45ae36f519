#include <windows.h>

#include <gtest/gtest.h>

#include "platform/os/Registry.h"

using namespace qorvel::os;

namespace {

bool existsInView(const wchar_t* path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Setup programs are 32-bit and record themselves in the 32-bit view; a 64-bit build of the
// installer must read the same view, not the native one.
TEST(RegistryWin32, UsesThe32BitView) {
    auto key = RegKey::create(uninstallKeyPath("QorvelViewTest_is1"));
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeString("DisplayVersion", "8.02.04"));
    const wchar_t* path =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QorvelViewTest_is1";
    EXPECT_TRUE(existsInView(path, KEY_WOW64_32KEY));
    EXPECT_FALSE(existsInView(path, KEY_WOW64_64KEY));
    auto again = RegKey::open(uninstallKeyPath("QorvelViewTest_is1"), RegAccess::Read);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->readString("DisplayVersion"), "8.02.04");
}

}  // namespace
