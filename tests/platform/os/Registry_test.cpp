/*
 * Tests RegKey against the registry of a ScopedPrefix, which each test makes before touching any
 * key. Values written through one key come back through a fresh open, and key and value names
 * match regardless of case. Creating a key makes its parents, and trailing backslashes in a path
 * are tolerated. A key that was never created fails to open and fills the reason string. A key
 * opened for reading refuses both writes and deletes.
 */
#include "platform/os/Registry.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

using namespace qorvel::os;
using qorvel::test::ScopedPrefix;

namespace {

TEST(Registry, RoundTrip) {
    ScopedPrefix prefix;
    auto key = RegKey::create(uninstallKeyPath("ZENTORA Qorvel Stok 8_is1"));
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeString("DisplayVersion", "8.02.04"));
    ASSERT_TRUE(key->writeString("InstallLocation", "C:\\ZENTORA\\Qorvel8\\"));
    // Embedded quotes and backslashes must come back exactly as written.
    ASSERT_TRUE(key->writeString("Quoted", "say \"hi\" \\ bye"));
    // The name and value are non-ASCII UTF-8 text, and both must survive the round trip.
    ASSERT_TRUE(key->writeString("Türkçe", "İşleme Başla"));

    // A fresh open reads what the file holds; names compare without case.
    auto again = RegKey::open(uninstallKeyPath("zentora qorvel stok 8_IS1"), RegAccess::Read);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->readString("displayversion"), "8.02.04");
    EXPECT_EQ(again->readString("InstallLocation"), "C:\\ZENTORA\\Qorvel8\\");
    EXPECT_EQ(again->readString("Quoted"), "say \"hi\" \\ bye");
    EXPECT_EQ(again->readString("Türkçe"), "İşleme Başla");
    EXPECT_FALSE(again->valueExists("Missing"));
    EXPECT_EQ(again->readString("Missing"), std::nullopt);
}

TEST(Registry, ParentsExistAndTrailingBackslashesAreIgnored) {
    ScopedPrefix prefix;
    // Creating A_is1 also brings the uninstall list key into being, which the open below relies
    // on.
    ASSERT_TRUE(RegKey::create(uninstallKeyPath("A_is1")));
    // An empty key name opens the uninstall list itself, which has no version value.
    auto list = RegKey::open(uninstallKeyPath(""), RegAccess::Read);
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->valueExists("DisplayVersion"));
    EXPECT_TRUE(RegKey::open("SOFTWARE\\Microsoft\\", RegAccess::Read));
    std::string why;
    // B_is1 was never created, so the open fails and must say why.
    EXPECT_FALSE(RegKey::open(uninstallKeyPath("B_is1"), RegAccess::Read, &why));
    EXPECT_FALSE(why.empty());
}

TEST(Registry, ReadOnlyKeyRefusesWrites) {
    ScopedPrefix prefix;
    ASSERT_TRUE(RegKey::create("SOFTWARE\\Qorvel"));
    auto key = RegKey::open("SOFTWARE\\Qorvel", RegAccess::Read);
    ASSERT_TRUE(key);
    // The key was opened with RegAccess::Read, so both changes return false.
    EXPECT_FALSE(key->writeString("A", "1"));
    EXPECT_FALSE(key->deleteValue("A"));
}

}  // namespace
