/*
 * Checks that ServerConfig::load reads WebAddress and HomePage from the [Server] section of
 * settings.ini, falling back to the build defaults when the file, the section or a value is
 * missing or empty. Section and key names are matched regardless of case, values are trimmed and a
 * trailing slash is dropped. A path that is a directory, a FIFO, a link to a device or an
 * oversized file gives the defaults along with an error reason. parseTrustedKeys turns a
 * comma-separated text into key byte strings.
 */
#include "installer/ServerConfig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <filesystem>
#include <string>

#include "BuildConfig.h"
#include "support/PathString.h"
#include "support/TempDir.h"
#include "ztlib/ZtStorage.h"

namespace {

namespace fs = std::filesystem;
using qorvel::test::Q;
using qorvel::test::TempDir;
using qorvel::test::writeFile;

struct ServerCase {
    const char* name;
    // Written as given, including \r\n line ends.
    const char* file;  // settings.ini content; nullptr: no file
    const char* webAddress;
    const char* homePage;
};
void PrintTo(const ServerCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerConfigTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerConfigTest, ReadsServerSectionOrDefaults) {
    const ServerCase& c = GetParam();
    TempDir dir;
    if (c.file != nullptr) {
        writeFile(dir / "settings.ini", c.file);
    }
    QString error;
    const auto config = qorvel::ServerConfig::load(Q(dir / "settings.ini"), &error);
    // Each of these cases must load without any error reason.
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(config.WebAddress, c.webAddress);
    EXPECT_EQ(config.HomePage, c.homePage);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerConfigTest,
    ::testing::Values(
        ServerCase{"no_file", nullptr, QORVEL_DEFAULT_WEB_ADDRESS, QORVEL_DEFAULT_HOME_PAGE},
        ServerCase{"no_section", "[ZtStored]\r\nKPIP=1\r\n", QORVEL_DEFAULT_WEB_ADDRESS,
                   QORVEL_DEFAULT_HOME_PAGE},
        ServerCase{"both_keys_trailing_slash_dropped",
                   "\xEF\xBB\xBF[server]\r\nwebaddress = http://127.0.0.1:8080/ \r\n"
                   "HomePage=127.0.0.1\r\n",
                   "http://127.0.0.1:8080", "127.0.0.1"},
        ServerCase{"empty_value_uses_default", "[Server]\r\nWebAddress=\r\nHomePage=local\r\n",
                   QORVEL_DEFAULT_WEB_ADDRESS, "local"}),
    [](const ::testing::TestParamInfo<ServerCase>& p) { return std::string(p.param.name); });

TEST(ServerConfigErrorTest, UnreadableFileGivesDefaultsAndReason) {
    TempDir dir;
    // A directory where the file should be can't be read as settings.
    fs::create_directories(dir / "settings.ini");
    QString error;
    const auto config = qorvel::ServerConfig::load(Q(dir / "settings.ini"), &error);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(config.WebAddress, QORVEL_DEFAULT_WEB_ADDRESS);
}

// The settings file is outside input: anything but a regular file of bounded size gives the
// defaults and the reason.
TEST(ServerConfigErrorTest, OnlyARegularFileOfBoundedSizeIsRead) {
    const struct {
        const char* name;
        void (*make)(const fs::path&);
        const char* reason;
    } cases[] = {
        {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); },
         "not a regular file"},
        {"link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "not a regular file"},
        {"oversized (sparse)",
         [](const fs::path& f) {
             writeFile(f, "[Server]\r\nWebAddress=http://127.0.0.1\r\n");
             // Truncating past the limit makes a sparse file of MaxSettingsFileSize + 1 bytes
             // without writing them, so the size check must refuse it before reading anything.
             ASSERT_EQ(::truncate(f.c_str(), qorvel::MaxSettingsFileSize + 1), 0);
         },
         "larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        const fs::path file = here / "settings.ini";
        c.make(file);
        QString error;
        const auto config = qorvel::ServerConfig::load(Q(file), &error);
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        EXPECT_EQ(config.WebAddress, QORVEL_DEFAULT_WEB_ADDRESS);
    }
}

// Keys of settings.ini: blanks and empty entries skipped; one that is no base64 of 32 bytes
// stays as a key that matches nothing, so a mistyped key never turns the check off.
TEST(ServerConfigKeys, TrustedKeysParsed) {
    const QByteArray a(32, 'a'), b(32, 'b');
    const QString text =
        " " + QString::fromLatin1(a.toBase64()) + " ,, " + QString::fromLatin1(b.toBase64()) + ",";
    EXPECT_EQ(qorvel::ServerConfig::parseTrustedKeys(text), (QList<QByteArray>{a, b}));
    // None of these is the base64 of 32 bytes, so each must stay as one key of another size, which
    // matches no signature instead of being dropped.
    for (const char* bad : {"bm90IDMyIGJ5dGVz", "!!", "YWFh*"}) {
        SCOPED_TRACE(bad);
        const auto keys = qorvel::ServerConfig::parseTrustedKeys(QString::fromLatin1(bad));
        ASSERT_EQ(keys.size(), 1);
        EXPECT_NE(keys.front().size(), 32);
    }
    // Only blanks and separators give an empty list.
    EXPECT_TRUE(qorvel::ServerConfig::parseTrustedKeys(" , ").isEmpty());
    EXPECT_TRUE(qorvel::ServerConfig::defaults().TrustedKeys.isEmpty()) << "the default build";
}

}  // namespace
