#include "platform/os/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <clocale>

#include <filesystem>
#include <functional>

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
    auto key = RegKey::create(uninstallKeyPath("ZENTORA Qorvel Stok 8_is1"));
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeString("DisplayVersion", "8.02.04"));
    const std::string text = readFile(prefix.registryFile());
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
    EXPECT_FALSE(std::filesystem::exists(prefix.registryFile()));
}

TEST(RegistryStandIn, OtherValueKindsSurviveARewrite) {
    ScopedPrefix prefix;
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
    EXPECT_EQ(key->readString(""), "default");
    ASSERT_TRUE(key->writeString("New", "v"));
    const std::string text = readFile(prefix.registryFile());
    EXPECT_NE(text.find("\"Count\"=dword:00000003\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Blob\"=hex:01,02,\\\r\n  03,04\r\n"), std::string::npos);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Other]\r\n\"X\"=\"y\""), std::string::npos);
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
        {"unterminated quote in an unrelated value",
         "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
         "\"Note\"=\"open\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n\"A\"=\"b\"\r\n"},
        {"UTF-16", std::string("\xff\xfeW\0i\0n\0d\0o\0w\0s\0", 16)},
        {"continuation at the end",
         "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n"
         "\"Blob\"=hex:01,02,\\\r\n"},
        {"key line of backslashes only",
         "Windows Registry Editor Version 5.00\r\n[\\]\r\n\"A\"=\"b\"\r\n"},
    };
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

// Something other than a readable regular file where the registry should be is an error
// with its reason, never "nothing installed", never a wait and never an endless read.
TEST(RegistryStandIn, NoRegularFileIsAnErrorNotAnEmptyRegistry) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    } cases[] = {
        {"folder", [](const auto& f) { std::filesystem::create_directory(f); }, "folder"},
        {"fifo", [](const auto& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }, "regular"},
        {"link to /dev/zero",
         [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f); }, "regular"},
        {"oversized (sparse)",
         [](const auto& f) {
             writeFile(f, "Windows Registry Editor Version 5.00\r\n");
             ASSERT_EQ(truncate(f.c_str(), 65 * 1024 * 1024), 0);
         },
         "larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedPrefix prefix;
        c.make(prefix.registryFile());
        std::string why;
        EXPECT_FALSE(RegSnapshot::take(&why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        why.clear();
        EXPECT_FALSE(RegKey::open("SOFTWARE\\Q", RegAccess::Read, &why));
        EXPECT_EQ(why.find("does not exist"), std::string::npos) << why;
        EXPECT_FALSE(RegKey::create("SOFTWARE\\Q", &why));
    }
}

TEST(RegistryStandIn, FileWithoutReadRightIsAnError) {
    ScopedPrefix prefix;
    ASSERT_TRUE(RegKey::create("SOFTWARE\\Q"));
    chmod(prefix.path().c_str(), 0755);
    chmod(prefix.registryFile().c_str(), 0600);
    std::string skip;
    const int code = qorvel::test::runAsUnprivileged(
        [] {
            std::string why;
            return !RegSnapshot::take(&why) && why.find("Permission denied") != std::string::npos;
        },
        &skip);
    if (code == 77 || code < 0)
        GTEST_SKIP() << skip;
    EXPECT_EQ(code, 0);
}

// A rewrite changes only what it was asked to: comments, blank lines, unusual escapes, other
// hives and shadowed lines stay as they were read.
TEST(RegistryStandIn, RewriteKeepsWhatItDoesNotTouch) {
    const std::string original =
        "Windows Registry Editor Version 5.00\r\n"
        "; exported by hand\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n"
        "; a comment inside a key\r\n"
        "\"Path\"=\"a\\b\"\r\n"
        "\"Twice\"=\"first\"\r\n"
        "\"Twice\"=\"second\"\r\n"
        "\"Kept\"=\"x\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
        "\"Y\"=\"z\"\r\n";
    const struct {
        const char* name;
        std::function<bool()> change;
        std::string expected;
    } cases[] = {
        {"new key",
         [] {
             auto k = RegKey::create("SOFTWARE\\New");
             return k && k->writeString("V", "1");
         },
         original + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n\"V\"=\"1\"\r\n\r\n"},
        {"changed value",
         [] {
             auto k = RegKey::open("SOFTWARE\\Q", RegAccess::Full);
             return k && k->writeString("kept", "new\\value");
         },
         [&] {
             std::string t = original;
             t.replace(t.find("\"Kept\"=\"x\""), 10, "\"Kept\"=\"new\\\\value\"");
             return t;
         }()},
        {"the last of two lines of a name is the value",
         [] {
             auto k = RegKey::open("SOFTWARE\\Q", RegAccess::Full);
             return k && k->readString("Twice") == "second" && k->writeString("TWICE", "third");
         },
         [&] {
             std::string t = original;
             t.replace(t.find("\"Twice\"=\"second\""), 16, "\"Twice\"=\"third\"");
             return t;
         }()},
        {"deleted value",
         [] {
             auto k = RegKey::open("SOFTWARE\\Q", RegAccess::Full);
             return k && k->deleteValue("Kept");
         },
         [&] {
             std::string t = original;
             t.erase(t.find("\"Kept\"=\"x\"\r\n"), 12);
             return t;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedPrefix prefix;
        writeFile(prefix.registryFile(), original);
        ASSERT_TRUE(c.change());
        EXPECT_EQ(readFile(prefix.registryFile()), c.expected);
        auto key = RegKey::open("SOFTWARE\\Q", RegAccess::Read);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->readString("Path"), "a\\b") << "a backslash that escapes nothing is kept";
    }
}

// Key paths and names that would write a line the reader refuses, or a second key, are
// refused where they are made; the file stays as it was.
TEST(RegistryStandIn, RefusesWhatTheReaderWouldRefuse) {
    ScopedPrefix prefix;
    ASSERT_TRUE(RegKey::create("SOFTWARE\\Q"));
    const std::string before = readFile(prefix.registryFile());
    for (const std::string& path :
         {std::string(), std::string("\\"), std::string("\\\\\\"),
          std::string("SOFTWARE\\X\r\n[HKEY_LOCAL_MACHINE\\Injected]"),
          std::string("SOFTWARE\\X\rY"), std::string("SOFTWARE\\\\X"),
          std::string("SOFTWARE\\X\x01"), std::string("SOFTWARE\\X\0Y", 12)}) {
        SCOPED_TRACE(path);
        std::string why;
        EXPECT_FALSE(RegKey::create(path, &why));
        EXPECT_FALSE(why.empty());
    }
    auto key = RegKey::open("SOFTWARE\\Q", RegAccess::Full);
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->writeString("Name\r\n[HKEY_LOCAL_MACHINE\\Injected]", "x"));
    EXPECT_FALSE(key->writeStrings({{"A", "fine"}, {"B", std::string("nul\0", 4)}}));
    EXPECT_FALSE(key->readString("A")) << "nothing of a refused change is written";
    EXPECT_EQ(readFile(prefix.registryFile()), before);
}

TEST(RegistryStandIn, SnapshotReadsWhatKeysRead) {
    ScopedPrefix prefix;
    writeFile(prefix.registryFile(),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n"
              "\"Name\"=\"value\"\r\n\"Count\"=dword:00000003\r\n"
              // Expandable strings as regedit exports them: UTF-16LE bytes up to a NUL.
              "\"Dir\"=hex(2):43,00,3a,00,5c,00,51,00,00,00\r\n"
              "\"Wrapped\"=hex(2):43,00,3a,00,\\\r\n  5c,00,00,00\r\n"
              "\"Turkish\"=HEX(2):5e,01,00,00\r\n"
              "\"Pair\"=hex(2):3d,d8,00,de,00,00\r\n"
              "\"NoNul\"=hex(2):41,00\r\n"
              "\"Empty\"=hex(2):\r\n"
              "\"Odd\"=hex(2):43,00,3a\r\n"
              "\"Lone\"=hex(2):00,d8,41,00,00,00\r\n"
              "\"BadDigit\"=hex(2):4g,00\r\n"
              "\"Binary\"=hex:43,00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q\\Sub]\r\n");
    auto snapshot = RegSnapshot::take();
    ASSERT_TRUE(snapshot);
    const struct {
        const char *key, *name;
        RegRead read;
        const char* value;
    } cases[] = {
        {"SOFTWARE\\Q", "Name", RegRead::Found, "value"},
        {"software\\q\\", "NAME", RegRead::Found, "value"},
        {"SOFTWARE\\Q", "Count", RegRead::Missing, ""},  // not a string
        {"SOFTWARE\\Q", "Dir", RegRead::Found, "C:\\Q"},
        {"SOFTWARE\\Q", "Wrapped", RegRead::Found, "C:\\"},
        {"SOFTWARE\\Q", "Turkish", RegRead::Found, "\xC5\x9E"},
        {"SOFTWARE\\Q", "Pair", RegRead::Found, "\xF0\x9F\x98\x80"},
        {"SOFTWARE\\Q", "NoNul", RegRead::Found, "A"},
        {"SOFTWARE\\Q", "Empty", RegRead::Found, ""},
        {"SOFTWARE\\Q", "Odd", RegRead::Missing, ""},
        {"SOFTWARE\\Q", "Lone", RegRead::Missing, ""},
        {"SOFTWARE\\Q", "BadDigit", RegRead::Missing, ""},
        {"SOFTWARE\\Q", "Binary", RegRead::Missing, ""},
        {"SOFTWARE\\Q", "Other", RegRead::Missing, ""},
        {"SOFTWARE\\Q\\Sub", "Name", RegRead::Missing, ""},
        {"SOFTWARE\\None", "Name", RegRead::Missing, ""},
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(snapshot->readString(c.key, c.name, value), c.read) << c.key << " " << c.name;
        EXPECT_EQ(value, c.value);
        // A key opened on its own reads the same.
        auto key = RegKey::open(c.key, RegAccess::Read);
        const std::optional<std::string> direct = key ? key->readString(c.name) : std::nullopt;
        EXPECT_EQ(direct.has_value(), c.read == RegRead::Found) << c.key << " " << c.name;
        EXPECT_EQ(direct.value_or(""), c.value);
    }
    // A snapshot is what the file held when it was taken.
    ASSERT_TRUE(RegKey::open("SOFTWARE\\Q", RegAccess::Full)->writeString("Name", "changed"));
    std::string value;
    EXPECT_EQ(snapshot->readString("SOFTWARE\\Q", "Name", value), RegRead::Found);
    EXPECT_EQ(value, "value");
}

// Several values written in one change are seen together or not at all, by every process.
TEST(RegistryStandIn, SeveralValuesAreOneChange) {
    ScopedPrefix prefix;
    ASSERT_TRUE(RegKey::create("SOFTWARE\\Entry"));
    constexpr int kWriters = 4, kRounds = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kRounds && ok; ++i) {
                const std::string v = std::to_string(w) + "." + std::to_string(i);
                auto key = RegKey::open("SOFTWARE\\Entry", RegAccess::Full);
                ok = key && key->writeStrings({{"Version", v}, {"Name", v}, {"Location", v}});
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Meanwhile every snapshot sees one writer's whole entry.
    int mixed = 0, reads = 0;
    for (bool running = true; running;) {
        running = false;
        for (pid_t pid : children)
            running = running || waitpid(pid, nullptr, WNOHANG) == 0;
        auto snapshot = RegSnapshot::take();
        ASSERT_TRUE(snapshot);
        std::string version, name, location;
        if (snapshot->readString("SOFTWARE\\Entry", "Version", version) != RegRead::Found)
            continue;
        snapshot->readString("SOFTWARE\\Entry", "Name", name);
        snapshot->readString("SOFTWARE\\Entry", "Location", location);
        ++reads;
        mixed += version != name || version != location;
    }
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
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
    const int code = qorvel::test::runAsUnprivileged(
        [] {
            auto readOnly = RegKey::open(uninstallKeyPath("FBDBServer_2_1_is1"), RegAccess::Read);
            std::string why;
            auto full = RegKey::open(uninstallKeyPath("FBDBServer_2_1_is1"), RegAccess::Full, &why);
            auto created = RegKey::create("SOFTWARE\\Qorvel\\New");
            return readOnly && readOnly->readString("DisplayVersion") == "2.1.7" && !full &&
                   why.find("denied") != std::string::npos && !created;
        },
        &skip);
    if (code == 77 || code < 0)
        GTEST_SKIP() << skip;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(prefix.registryFile()), before);
}

TEST(RegistryStandIn, ConcurrentWritersLoseNothing) {
    ScopedPrefix prefix;
    constexpr int kWriters = 3, kValues = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kValues; ++i) {
                const std::string path = "SOFTWARE\\W" + std::to_string(w);
                auto key = RegKey::create(path);
                ok = ok && key && key->writeString("V" + std::to_string(i), std::to_string(i));
            }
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
    EXPECT_FALSE(key->writeString("A", "two\r\nlines"));
    EXPECT_TRUE(RegKey::open("SOFTWARE\\Q", RegAccess::Read));
}

// Key names fold like Windows folds them, whatever the user's locale: under Turkish rules
// 'I' would otherwise fold to a dotless i and "_IS1" would miss "_is1".
TEST(RegistryStandIn, NamesFoldTheSameUnderATurkishLocale) {
    ScopedPrefix prefix;
    ASSERT_TRUE(RegKey::create(uninstallKeyPath("ZENTORA Qorvel Stok 8_is1")));
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "tr_TR.UTF-8"))
        GTEST_SKIP() << "no tr_TR.UTF-8 locale here (scripts/deps makes one)";
    auto key = RegKey::open(uninstallKeyPath("ZENTORA QORVEL STOK 8_IS1"), RegAccess::Read);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(key);
}

}  // namespace

// A key of 40 values goes past the scan that small keys use: the last line of a name still
// wins, whether its earlier line sits among the first 32 values or after them, and a write
// changes that last line alone.
TEST(RegistryStandIn, LastLineOfANameWinsInALargeKey) {
    const struct {
        const char* name;
        int first, second;  // the places of the two lines of "Twice" among 40 values
    } cases[] = {
        {"both among the first 32", 3, 20},
        {"the first among 32, the second after", 3, 38},
        {"both after the first 32", 34, 39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text =
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Large]\r\n";
        for (int i = 0; i < 40; ++i) {
            if (i == c.first)
                text += "\"Twice\"=\"first\"\r\n";
            else if (i == c.second)
                text += "\"TWICE\"=\"second\"\r\n";
            else
                text += "\"V" + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\r\n";
        }
        ScopedPrefix prefix;
        writeFile(prefix.registryFile(), text);
        {
            auto key = RegKey::open("SOFTWARE\\Large", RegAccess::Full);
            ASSERT_TRUE(key);
            EXPECT_EQ(key->readString("twice"), "second");
            ASSERT_TRUE(key->writeString("Twice", "third"));
        }
        std::string expected = text;
        expected.replace(expected.find("\"TWICE\"=\"second\""), 16, "\"TWICE\"=\"third\"");
        EXPECT_EQ(readFile(prefix.registryFile()), expected);
        auto again = RegKey::open("SOFTWARE\\Large", RegAccess::Read);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->readString("Twice"), "third");
    }
}
