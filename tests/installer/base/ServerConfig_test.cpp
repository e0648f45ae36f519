/*
 * Checks how qorvel::ServerConfig::load reads settings.ini. Keys of the [Server] section, matched
 * without regard to case and with a UTF-8 byte order mark allowed, give WebAddress (blanks and a
 * trailing slash dropped), HomePage, Proxy, ProxyBypass and TrustedKeys. A missing file, a missing
 * section or an empty value yields the built-in defaults with no error. A path that is unreadable,
 * not a regular file or too large yields the defaults plus a reason in the error text.
 * parseTrustedKeys splits comma lists of base64 Ed25519 keys, keeping unusable entries as keys
 * that match nothing and naming each one.
 */
#include "installer/base/ServerConfig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

#include "BuildConfig.h"
#include "platform/Ed25519.h"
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
    // nullptr leaves no settings file at all, which must still give defaults and an empty error.
    if (c.file != nullptr) {
        writeFile(dir / "settings.ini", c.file);
    }
    QString error;
    const auto config = qorvel::ServerConfig::load(Q(dir / "settings.ini"), &error);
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
    // A directory where the file should be makes the read fail, so the error is set and the
    // defaults are kept.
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
             // Extends the file sparsely to one byte over the limit, reaching the size check
             // without writing that much data.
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

// Keys of settings.ini: blanks and empty entries skipped; one that is no usable Ed25519 key
// (wrong length, a non-canonical encoding, no point, a small-order point with which one fixed
// signature holds for many messages) stays as a key that matches nothing, so it never turns
// the check off, and is named as unusable.
TEST(ServerConfigKeys, TrustedKeysParsed) {
    const QByteArray a =
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray b =
        QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const QString text =
        " " + QString::fromLatin1(a.toBase64()) + " ,, " + QString::fromLatin1(b.toBase64()) + ",";
    QStringList unusable;
    EXPECT_EQ(qorvel::ServerConfig::parseTrustedKeys(text, &unusable), (QList<QByteArray>{a, b}));
    EXPECT_TRUE(unusable.isEmpty());

    auto hex = [](const char* digits) {
        return QString::fromLatin1(QByteArray::fromHex(digits).toBase64());
    };
    const struct {
        const char* name;
        QString entry;
        const char* why;
    } cases[] = {
        {"NotBase64Of32Bytes", "bm90IDMyIGJ5dGVz", "not base64 of 32 bytes"},
        {"NotBase64", "!!", "not base64 of 32 bytes"},
        {"BadCharacter", "YWFh*", "not base64 of 32 bytes"},
        {"ZeroBytesOrderFour",
         hex("0000000000000000000000000000000000000000000000000000000000000000"),
         "a small-order point"},
        {"ZeroWithSignOrderFour",
         hex("0000000000000000000000000000000000000000000000000000000000000080"),
         "a small-order point"},
        {"Identity", hex("0100000000000000000000000000000000000000000000000000000000000000"),
         "a small-order point"},
        {"MinusOneOrderTwo",
         hex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"),
         "a small-order point"},
        {"OrderEightA", hex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05"),
         "a small-order point"},
        {"OrderEightANegative",
         hex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85"),
         "a small-order point"},
        {"OrderEightB", hex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"),
         "a small-order point"},
        {"OrderEightBNegative",
         hex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa"),
         "a small-order point"},
        {"IdentityWithSignBit",
         hex("0100000000000000000000000000000000000000000000000000000000000080"),
         "a non-canonical encoding"},
        {"MinusOneWithSignBit",
         hex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"),
         "a non-canonical encoding"},
        {"YEqualsP", hex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"),
         "a non-canonical encoding"},
        {"YEqualsPPlusOne", hex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"),
         "a non-canonical encoding"},
        {"AllOnes", hex("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"),
         "a non-canonical encoding"},
        {"NoPointHasThisY", hex("0200000000000000000000000000000000000000000000000000000000000000"),
         "not a point of the curve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList why;
        // Beside a good key too: the bad one never widens what is trusted.
        const auto keys = qorvel::ServerConfig::parseTrustedKeys(
            QString::fromLatin1(a.toBase64()) + "," + c.entry, &why);
        // The bad entry stays in the list beside the good key rather than being dropped, so an
        // unusable key can never leave the list empty.
        ASSERT_EQ(keys.size(), 2);
        EXPECT_EQ(keys.front(), a);
        EXPECT_NE(qorvel::CheckEd25519PublicKey(keys.back()), qorvel::TEd25519Key::Usable);
        ASSERT_EQ(why.size(), 1);
        // Only the first 40 characters of the entry are required in the reason, so the check holds
        // whether the message quotes the entry whole or shortened.
        EXPECT_TRUE(why.front().contains(c.entry.left(40))) << why.front().toStdString();
        EXPECT_TRUE(why.front().contains(QString::fromLatin1(c.why))) << why.front().toStdString();
    }
    // Blanks and separators alone give no keys at all.
    EXPECT_TRUE(qorvel::ServerConfig::parseTrustedKeys(" , ").isEmpty());
    // With the default build settings no key is trusted.
    EXPECT_TRUE(qorvel::ServerConfig::defaults().TrustedKeys.isEmpty()) << "the default build";
}

// Every TrustedKeys line counts, in every [Server] section: an empty or unusable line never
// hides a key configured after it.
TEST(ServerConfigKeys, EveryTrustedKeysLineIsRead) {
    const std::string key =
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
            .toBase64()
            .toStdString();
    const struct {
        const char* name;
        std::string file;
        qsizetype keys, unusable;
    } cases[] = {
        {"EmptyLineFirst", "[Server]\r\nTrustedKeys=\r\nTrustedKeys=" + key + "\r\n", 1, 0},
        {"SecondServerSection",
         "[Server]\r\nWebAddress=http://127.0.0.1:1\r\n\r\n[ZtStored]\r\nKPIP=1\r\n\r\n"
         "[server]\r\nTrustedKeys=" +
             key + "\r\n",
         1, 0},
        {"UnusableThenGood", "[Server]\r\nTrustedKeys=AAAA\r\nTrustedKeys=" + key + "\r\n", 2, 1},
        {"OnlyEmptyLines", "[Server]\r\nTrustedKeys=\r\nTrustedKeys= , \r\n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        writeFile(here / "settings.ini", c.file);
        const auto config = qorvel::ServerConfig::load(Q(here / "settings.ini"));
        EXPECT_EQ(config.TrustedKeys.size(), c.keys);
        EXPECT_EQ(config.UnusableKeys.size(), c.unusable);
        if (c.keys > 0) {
            // The good key is the one at the end, so keys from later lines are appended after
            // earlier ones.
            EXPECT_EQ(config.TrustedKeys.back().toBase64().toStdString(), key);
        }
    }
}

}  // namespace

namespace {

// Proxy= and ProxyBypass= of [Server]; without them the system's settings decide.
TEST(ServerConfigProxy, ReadsTheProxyKeys) {
    const struct {
        const char* name;
        const char* file;
        const char* proxy;
        const char* bypass;
    } cases[] = {
        {"none", "[Server]\r\nWebAddress=http://a\r\n", "system", ""},
        {"empty is the default", "[Server]\r\nProxy=\r\n", "system", ""},
        {"a proxy and its bypass list",
         "[server]\r\nproxy = http://10.0.0.5:3128 \r\nProxyBypass= 10.*;<local> \r\n",
         "http://10.0.0.5:3128", "10.*;<local>"},
        {"direct", "[Server]\r\nProxy=direct\r\n", "direct", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "settings.ini", c.file);
        const auto config = qorvel::ServerConfig::load(Q(dir / "settings.ini"));
        EXPECT_EQ(config.Proxy.toStdString(), c.proxy);
        EXPECT_EQ(config.ProxyBypass.toStdString(), c.bypass);
    }
}

}  // namespace
