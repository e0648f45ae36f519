/*
 * Covers the general helpers. SizeText and SizeText64 format byte counts with the current locale's
 * separators; Byte, KB and MB are shown with two decimals, GB with three, and counts of zero or
 * less give "". RoundCurrency rounds a ten-thousandths Currency to a number of decimals by mode.
 * AppFolder, SetAppFolder and TempFolder resolve the program folder and its Temp subfolder.
 * UninstallDisplayVersion and DbServerInstalled read an uninstall entry from the registry under a
 * test prefix.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <climits>
#include <filesystem>

#include "installer/base/Genel.h"
#include "platform/os/Registry.h"
#include "support/InstallerTestSupport.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using qorvel::test::Q;

// ---- SizeText and RoundCurrency ----

using qorvel::test::ScopedLocale;

struct SizeCase {
    int count;
    const char* text;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.count;
}

class SizeTextTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTextTest, UsEnglish) {
    ScopedLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The expected text depends on the locale, so each row switches to US English for the scope of
    // the test.
    EXPECT_EQ(SizeText(GetParam().count), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SizeTextTest,
    ::testing::Values(SizeCase{INT_MIN, ""}, SizeCase{-1, ""}, SizeCase{0, ""},
                      SizeCase{1, "1 Byte"}, SizeCase{1023, "1023 Byte"}, SizeCase{1024, "1.00 KB"},
                      SizeCase{1536, "1.50 KB"},
                      // 1.0849609375 is first held as 1.0850, which then rounds up.
                      SizeCase{1111, "1.09 KB"},
                      // 1.125: the half goes away from zero, not to even.
                      SizeCase{1152, "1.13 KB"}, SizeCase{1048575, "1,024.00 KB"},
                      SizeCase{1048576, "1.00 MB"}, SizeCase{1572864, "1.50 MB"},
                      SizeCase{1073741823, "1,024.00 MB"}, SizeCase{1073741824, "1.000 GB"},
                      SizeCase{1610612736, "1.500 GB"}, SizeCase{INT_MAX, "2.000 GB"}));

// Packages over 2 GiB: the 64-bit form counts on where the 32-bit one would wrap.
TEST(SizeText, SixtyFourBitCounts) {
    // The count type is qint64 here, so 2147483648 and up do not wrap and reach the GB and 1,024
    // GB texts.
    ScopedLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        qint64 count;
        const char* text;
    } cases[] = {
        {-1, ""},
        {1536, "1.50 KB"},
        {2147483648LL, "2.000 GB"},
        {5368709120LL + 536870912LL, "5.500 GB"},
        {1099511627776LL, "1,024.000 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeText64(c.count), QString::fromUtf8(c.text)) << c.count;
}

TEST(SizeText, UsesTheLocaleSeparators) {
    {
        ScopedLocale locale(QLocale(QLocale::Turkish, QLocale::Turkey));
        // Turkish swaps the roles of point and comma: "." groups thousands and "," marks decimals.
        EXPECT_EQ(SizeText(1048575), "1.024,00 KB");
        EXPECT_EQ(SizeText(1536), "1,50 KB");
    }
    {
        ScopedLocale locale(QLocale(QLocale::German, QLocale::Switzerland));
        // The Swiss German group separator is a typographic apostrophe, not ASCII, hence fromUtf8.
        EXPECT_EQ(SizeText(1048575), QString::fromUtf8("1’024.00 KB"));
    }
}

struct RoundCase {
    const char* name;
    // 0 rounds half away from zero, 1 truncates toward zero and 2 rounds up, toward plus infinity;
    // a negative mode acts as 0 and 3 leaves the value unchanged.
    int mode;
    // The number of decimals in ten-thousandths: 20000 means two decimals, 0 whole units and
    // -10000 tens.
    qint64 digits;  // ten-thousandths
    qint64 value;   // ten-thousandths
    qint64 result;  // ten-thousandths
};
void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << c.name;
}

class RoundCurrencyTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundCurrencyTest, Rounds) {
    const RoundCase& c = GetParam();
    // Currency carries its amount in Units as ten-thousandths, so 23450 is 2.3450, which rounds to
    // 2.35 (23500) with two decimals in mode 0.
    EXPECT_EQ(RoundCurrency(c.mode, Currency{c.digits}, Currency{c.value}).Units, c.result);
}

// Two decimal places, written in ten-thousandths like every other Currency figure.
constexpr qint64 two = 20000;

INSTANTIATE_TEST_SUITE_P(
    Table, RoundCurrencyTest,
    ::testing::Values(RoundCase{"HalfAwayFromZero", 0, two, 23450, 23500},
                      RoundCase{"NegativeHalfAwayFromZero", 0, two, -23450, -23500},
                      RoundCase{"BelowHalf", 0, two, 23440, 23400},
                      RoundCase{"NegativeModeCountsAsZero", -3, two, 23450, 23500},
                      RoundCase{"ZeroStaysZero", 0, two, 0, 0},
                      RoundCase{"ModeOneTruncates", 1, two, 23499, 23400},
                      RoundCase{"ModeOneTruncatesTowardZero", 1, two, -23499, -23400},
                      RoundCase{"ModeTwoUpward", 2, two, 23401, 23500},
                      RoundCase{"ModeTwoExact", 2, two, 23400, 23400},
                      RoundCase{"ModeTwoNegativeTowardZero", 2, two, -23499, -23400},
                      RoundCase{"NoDecimals", 0, 0, 25000, 30000},
                      RoundCase{"NoDecimalsNegative", 0, 0, -25000, -30000},
                      RoundCase{"ToTens", 0, -10000, 250000, 300000},
                      RoundCase{"FourDecimalsKeepsValue", 0, 40000, 12345, 12345},
                      RoundCase{"MoreDecimalsKeepValue", 0, 90000, 12345, 12345},
                      RoundCase{"UnknownModeKeepsValue", 3, two, 23456, 23456},
                      RoundCase{"ScaleTooSmallGivesZero", 0, -200000, 12345, 0},
                      RoundCase{"LargestValue", 0, two, LLONG_MAX, 9223372036854775800LL},
                      RoundCase{"SmallestValue", 0, two, LLONG_MIN, -9223372036854775800LL}),
    [](const auto& c) { return std::string(c.param.name); });

// ---- AppFolder, TempFolder ----

TEST(AppFolder, IsTheExecutablesFolderWithADelimiter) {
    // AppFolder always ends in '/', so callers can append a file name directly.
    const QString folder = AppFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_EQ(folder, QCoreApplication::applicationDirPath() + "/");
}

TEST(AppFolder, CanBePointedElsewhere) {
    qorvel::test::TempDir dir;
    {
        qorvel::test::ScopedAppFolder app(dir.path());
        // Inside the scope AppFolder reports the given folder, and setting the same folder again
        // leaves it unchanged.
        EXPECT_EQ(AppFolder(), Q(dir.path()) + "/");
        SetAppFolder(Q(dir.path()) + "/");
        EXPECT_EQ(AppFolder(), Q(dir.path()) + "/");
    }
    // Once the scoped override ends, AppFolder is the executable's folder again, even after the
    // SetAppFolder call inside the scope.
    EXPECT_EQ(AppFolder(), QCoreApplication::applicationDirPath() + "/");
}

TEST(TempFolder, IsCreatedWithItsParents) {
    qorvel::test::TempDir dir;
    // "a/b" does not exist yet, so TempFolder has to create the parents as well as Temp.
    qorvel::test::ScopedAppFolder app(dir / "a/b");
    const QString temp = TempFolder();
    EXPECT_EQ(temp, Q(dir / "a/b/Temp") + "/");
    EXPECT_TRUE(fs::is_directory(dir / "a/b/Temp"));
    // A second call finds the folder already there and returns the same path.
    EXPECT_EQ(TempFolder(), temp);  // an existing folder is fine
}

TEST(TempFolder, FailureToCreateIsNotReported) {
    qorvel::test::TempDir dir;
    qorvel::test::writeFile(dir / "file", "x");
    // AppFolder points at a regular file, so no Temp folder can be made below it, yet the path is
    // still returned with no error.
    qorvel::test::ScopedAppFolder app(dir / "file");
    EXPECT_EQ(TempFolder(), Q(dir / "file/Temp") + "/");
    EXPECT_FALSE(fs::exists(dir / "file/Temp"));
}

// ---- UninstallDisplayVersion, DbServerInstalled ----

struct EntryCase {
    const char* name;
    std::optional<std::string> displayVersion;
    // "<p>" is replaced by the test prefix; Windows paths such as "C:\\..." are looked up under
    // the prefix's drive_c folder.
    std::optional<std::string> installLocation;  // "<p>" stands for the prefix
    const char* folderToMake;                    // below the prefix; "" for none
    const char* expected;
};
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class UninstallDisplayVersionTest : public ::testing::TestWithParam<EntryCase> {
protected:
    qorvel::test::ScopedPrefix prefix;
};

// Replaces only the first "<p>" and passes nullopt through, so a missing value stays missing.
std::optional<std::string> underPrefix(const std::optional<std::string>& text,
                                       const fs::path& prefix) {
    if (!text)
        return text;
    std::string s = *text;
    if (auto at = s.find("<p>"); at != std::string::npos)
        s.replace(at, 3, prefix.string());
    return s;
}

TEST_P(UninstallDisplayVersionTest, ReadsTheEntry) {
    const EntryCase& c = GetParam();
    // An empty folderToMake leaves the install folder absent, which is how FolderGone is modelled.
    if (*c.folderToMake)
        fs::create_directories(prefix.path() / c.folderToMake);
    qorvel::test::WriteUninstallEntry("FBDBServer_2_1_is1", c.displayVersion,
                                      underPrefix(c.installLocation, prefix.path()));
    EXPECT_EQ(UninstallDisplayVersion("FBDBServer_2_1_is1"), c.expected);
    // The same entry read under a differently cased name, so the lookup ignores case.
    EXPECT_EQ(UninstallDisplayVersion("fbdbserver_2_1_IS1"), c.expected);
    // The database server counts as installed exactly when that entry yields a version.
    EXPECT_EQ(DbServerInstalled(), *c.expected != '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Table, UninstallDisplayVersionTest,
    ::testing::Values(
        EntryCase{"Installed", "2.1.3", "<p>/Firebird", "Firebird", "2.1.3"},
        EntryCase{"LocationWithDelimiter", "2.1.3", "<p>/Firebird/", "Firebird", "2.1.3"},
        EntryCase{"WindowsLocation", "2.1.3", "C:\\Program Files\\Firebird\\",
                  "drive_c/Program Files/Firebird", "2.1.3"},
        EntryCase{"FolderGone", "2.1.3", "<p>/Firebird", "", ""},
        EntryCase{"NoLocation", "2.1.3", std::nullopt, "Firebird", ""},
        EntryCase{"NoVersion", std::nullopt, "<p>/Firebird", "Firebird", ""},
        EntryCase{"LocationClimbsOutOfTheDrive", "2.1.3", "C:\\..\\Firebird", "Firebird", ""}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(UninstallDisplayVersion, NoEntryNoRegistryFile) {
    qorvel::test::ScopedPrefix prefix;
    EXPECT_EQ(UninstallDisplayVersion("FBDBServer_2_1_is1"), "");
    EXPECT_FALSE(DbServerInstalled());
    // A lookup that finds nothing must not create the registry file.
    EXPECT_FALSE(fs::exists(prefix.registryFile()));
}

// A user who may not write the machine-wide hive still sees the database server.
TEST(DbServerInstalled, ReaderWithoutWriteRights) {
    qorvel::test::ScopedPrefix prefix;
    fs::create_directories(prefix.path() / "drive_c/Firebird");
    qorvel::test::WriteUninstallEntry("FBDBServer_2_1_is1", "2.1.3", "C:\\Firebird");
    const int result = qorvel::test::RunWithoutWriteRights(prefix.registryFile(), [] {
        // Without this the probe would prove nothing.
        if (qorvel::os::RegKey::open(qorvel::os::uninstallKeyPath("FBDBServer_2_1_is1"),
                                     qorvel::os::RegAccess::Full))
            return 2;
        // 0: the server was seen without write rights; 1: it was not.
        return DbServerInstalled() ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << "1: not seen, 2: the probe could still write, other: no probe";
}

}  // namespace
