/*
 * Tests the file-backed registry under a ScopedPrefix. Writes produce regedit export text, and a
 * missing file reads as an empty registry. Other value kinds and other hives survive a rewrite,
 * while damaged files are refused and left untouched. Write rights and concurrent writers are
 * honoured, strings with line breaks are refused, and key names match case-insensitively whatever
 * the locale.
 */
#include "platform/os/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <clocale>

#include "support/Privileges.h"
#include "support/TempDir.h"

// The stand-in's own promises: the file format, damage, rights and concurrent writers.
using namespace qorvel::os;
using qorvel::test::readFile;
using qorvel::test::ScopedPrefix;
using qorvel::test::writeFile;

namespace {

TEST(RegistryStandIn, WritesRegeditExportText) {
    ScopedPrefix prefix;
    // uninstallKeyPath puts the name under the local machine's Uninstall key, the path the export
    // text below must show.
    auto key = RegKey::create(uninstallKeyPath("ZENTORA Qorvel Stok 8_is1"));
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeString("DisplayVersion", "8.02.04"));
    const std::string text = readFile(prefix.registryFile());
    // rfind from position 0 can only match at the start, so the header must be the file's first
    // line.
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
                        "Uninstall\\ZENTORA Qorvel Stok 8_is1]\r\n"
                        "\"DisplayVersion\"=\"8.02.04\"\r\n"),
              std::string::npos)
        << text;
}

TEST(RegistryStandIn, MissingFileIsAnEmptyRegistry) {
    ScopedPrefix prefix;
    EXPECT_FALSE(RegKey::open(uninstallKeyPath("X_is1"), RegAccess::Read));
    // Opening for reading finds nothing and does not create the file.
    EXPECT_FALSE(std::filesystem::exists(prefix.registryFile()));
}

TEST(RegistryStandIn, OtherValueKindsSurviveARewrite) {
    ScopedPrefix prefix;
    // The file holds a dword, a hex value continued over two lines, a default value written as @
    // and a current-user key. All of these must come back byte for byte after a string is written.
    const std::string original =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n"
        "\"Count\"=dword:00000003\r\n"
        "\"Blob\"=hex:01,02,\\\r\n  03,04\r\n"
        "@=\"default\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
        "\"X\"=\"y\"\r\n";
    writeFile(prefix.registryFile(), original);
    auto key = RegKey::open("SOFTWARE\\Q", RegAccess::Full);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readString("Count"), std::nullopt) << "a number is not a string";
    // The empty name reads the @ default value.
    EXPECT_EQ(key->readString(""), "default");
    ASSERT_TRUE(key->writeString("New", "v"));
    const std::string text = readFile(prefix.registryFile());
    EXPECT_NE(text.find("\"Count\"=dword:00000003\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Blob\"=hex:01,02,\\\r\n  03,04\r\n"), std::string::npos);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Other]\r\n\"X\"=\"y\""), std::string::npos);
    // The current-user key stays in the file but cannot be reached, since keys open under the
    // local machine only.
    EXPECT_FALSE(RegKey::open("Software\\Other", RegAccess::Read)) << "only the local machine";
}

TEST(RegistryStandIn, MalformedFileIsReportedAndLeftAlone) {
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"no header", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n"},
        {"old header", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n"},
        {"unclosed key",
         "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q\r\n"},
        {"value before key", "Windows Registry Editor Version 5.00\r\n\"A\"=\"b\"\r\n"},
        {"unterminated string",
         "Windows Registry Editor Version "
         "5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n\"A\"=\"b\r\n"},
        {"no equals",
         "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n\"A\"\r\n"},
        {"binary junk", std::string("\x00\xff\xfe garbage", 11)},
        {"key without a name", "Windows Registry Editor Version 5.00\r\n[\\]\r\n\"A\"=\"b\"\r\n"},
    };
    // Each case gets a fresh prefix. Both reading and creating must fail with "damaged" in the
    // reason and leave the file's bytes unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedPrefix prefix;
        writeFile(prefix.registryFile(), c.content);
        std::string why;
        EXPECT_FALSE(RegKey::open("SOFTWARE\\Q", RegAccess::Read, &why));
        EXPECT_NE(why.find("damaged"), std::string::npos) << why;
        why.clear();
        EXPECT_FALSE(RegKey::create("SOFTWARE\\Q\\New", &why));
        EXPECT_NE(why.find("damaged"), std::string::npos) << why;
        EXPECT_EQ(readFile(prefix.registryFile()), c.content) << "the file must stay as it was";
    }
}

TEST(RegistryStandIn, FullAccessNeedsTheRightToWrite) {
    ScopedPrefix prefix;
    auto key = RegKey::create(uninstallKeyPath("FBDBServer_2_1_is1"));
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeString("DisplayVersion", "2.1.7"));
    const std::string before = readFile(prefix.registryFile());
    // Let the unprivileged user reach the file but not change it or its folder.
    chmod(prefix.path().c_str(), 0755);
    chmod(prefix.registryFile().c_str(), 0644);

    std::string skip;
    // The lambda runs as an unprivileged user; returning true is expected to show as exit code 0.
    const int code = qorvel::test::runAsUnprivileged(
        [] {
            auto readOnly = RegKey::open(uninstallKeyPath("FBDBServer_2_1_is1"), RegAccess::Read);
            std::string why;
            auto full = RegKey::open(uninstallKeyPath("FBDBServer_2_1_is1"), RegAccess::Full, &why);
            auto created = RegKey::create("SOFTWARE\\Qorvel\\New");
            // Reading must work, while full access is refused with "denied" and creating a key is
            // refused.
            return readOnly && readOnly->readString("DisplayVersion") == "2.1.7" && !full &&
                   why.find("denied") != std::string::npos && !created;
        },
        &skip);
    // Codes 77 and negative skip the test, with the reason left in skip; any other code is checked
    // as a pass or a fail.
    if (code == 77 || code < 0)
        GTEST_SKIP() << skip;
    EXPECT_EQ(code, 0);
    // The refused attempts leave the file byte for byte as it was.
    EXPECT_EQ(readFile(prefix.registryFile()), before);
}

TEST(RegistryStandIn, ConcurrentWritersLoseNothing) {
    ScopedPrefix prefix;
    // Three processes each write 40 values into their own key, 120 in all. A writer that overwrote
    // the file with a stale copy would show up as missing values.
    constexpr int kWriters = 3, kValues = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kValues; ++i) {
                const std::string path = "SOFTWARE\\W" + std::to_string(w);
                // Each value is its own create and write, so the writers interleave on the same
                // file many times.
                auto key = RegKey::create(path);
                ok = ok && key && key->writeString("V" + std::to_string(i), std::to_string(i));
            }
            // _exit ends the child without running atexit handlers or flushing the stdio buffers
            // inherited from the test process.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w) {
        auto key = RegKey::open("SOFTWARE\\W" + std::to_string(w), RegAccess::Read);
        ASSERT_TRUE(key);
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(key->readString("V" + std::to_string(i)), std::to_string(i));
    }
}

TEST(RegistryStandIn, StringsWithLineBreaksAreRefused) {
    ScopedPrefix prefix;
    auto key = RegKey::create("SOFTWARE\\Q");
    ASSERT_TRUE(key);
    // The refused write leaves the file readable: the key still opens.
    EXPECT_FALSE(key->writeString("A", "two\r\nlines"));
    EXPECT_TRUE(RegKey::open("SOFTWARE\\Q", RegAccess::Read));
}

// Key names fold like Windows folds them, whatever the user's locale: under Turkish rules
// 'I' would otherwise fold to a dotless i and "_IS1" would miss "_is1".
TEST(RegistryStandIn, NamesFoldTheSameUnderATurkishLocale) {
    ScopedPrefix prefix;
    ASSERT_TRUE(RegKey::create(uninstallKeyPath("ZENTORA Qorvel Stok 8_is1")));
    // The locale is restored right after the open, so only the lookup runs under Turkish rules.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "tr_TR.UTF-8"))
        GTEST_SKIP() << "no tr_TR.UTF-8 locale here (scripts/deps makes one)";
    // The upper-case name, "_IS1" included, must find the key created in lower case.
    auto key = RegKey::open(uninstallKeyPath("ZENTORA QORVEL STOK 8_IS1"), RegAccess::Read);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(key);
}

}  // namespace
