#include <gtest/gtest.h>

#include "platform/os/System.h"

using namespace qorvel::os;

namespace {

// Windows uses a drive path as it stands, once resolved, with backslashes.
TEST(SystemWin32, MapsDrivePathsToThemselves) {
    const struct {
        std::string windows;
        std::wstring native;
    } cases[] = {
        {"C:\\ZENTORA\\Qorvel8", L"C:\\ZENTORA\\Qorvel8"},
        {"d:/ZENTORA/Qorvel8/", L"d:\\ZENTORA\\Qorvel8"},
        {"C:\\", L"C:\\"},
        {"C:\\ZENTORA\\..\\Qorvel8", L"C:\\Qorvel8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapWindowsPath(c.windows), std::filesystem::path(c.native)) << c.windows;
}

}  // namespace
