/*
 * Exercises TInstallerObject through the steps of a list load. AssignPrg copies catalogue values.
 * GetInstalledVersion and GetOldInstalledVersion read the uninstall entry named by RegKey or
 * RegKeyOld from a registry inside a per-test prefix and confirm the program folder on disk.
 * GetWebVersion reads the saved version list to set WebVersion, DownloadAdres, UptoDate and
 * RowState. Free helpers are covered too: ProgramFolderNameValid, SaveVersionFile with
 * LoadVersionFile, and the address builders. The last list-load test chains CreateProducts with
 * all three reads and checks each product's row state for server and client installations.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QObject>
#include <filesystem>
#include <memory>
#include <vector>

#include "installer/base/DocumentLines.h"
#include "installer/list/Catalogue.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/VersionList.h"
#include "platform/os/Registry.h"
#include "support/InstallerTestSupport.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using qorvel::test::Q;

// Every "<p>" marker becomes the prefix path in the form Q gives. This lets table entries name
// locations below the per-test prefix.
QString expand(QString text, const fs::path& prefix) {
    return text.replace("<p>", Q(prefix));
}

// AssignPrg takes, in order: name, code, folder, registry key, old registry key, setup file and
// KPSETUPVAR text. KPSetupVar becomes true only for exactly "1", so the loop's near misses all
// give false.
TEST(TInstallerObject, StartsEmptyAndTakesTheCatalogueValues) {
    QObject owner;
    auto* product = new TInstallerObject(&owner);
    EXPECT_EQ(product->parent(), &owner);
    EXPECT_FALSE(product->Chosen());
    EXPECT_FALSE(product->Installed);
    EXPECT_FALSE(product->OldInstalled);
    EXPECT_TRUE(product->InstalledVersion.isEmpty());
    EXPECT_EQ(product->InstallerType, itNone);

    product->AssignPrg("Muhasebe", "QMH8", "Muhasebe", "Key_is1", "Old_is1", "qmh8.exe", "1");
    EXPECT_EQ(product->ProgramAdi, "Muhasebe");
    EXPECT_EQ(product->ProgramKodu, "QMH8");
    EXPECT_EQ(product->ProgramDizin, "Muhasebe");
    EXPECT_EQ(product->RegKey, "Key_is1");
    EXPECT_EQ(product->RegKeyOld, "Old_is1");
    EXPECT_EQ(product->SetupFileName, "qmh8.exe");
    EXPECT_TRUE(product->KPSetupVar);
    for (const char* notOne : {"0", "01", "true", "1 ", " 1", ""}) {
        product->AssignPrg("", "", "", "", "", "", notOne);
        EXPECT_FALSE(product->KPSetupVar) << notOne;
    }
}

// ---- installed state, both generations by the same rules ----

struct DetectCase {
    const char* name;
    // A nullopt leaves the value out of the uninstall entry entirely, which is a different case
    // from an empty string.
    std::optional<std::string> displayVersion;
    std::optional<std::string> installLocation;  // "<p>" stands for the prefix
    std::vector<const char*> folders;            // made below the prefix
    QString programDizin;
    const char* version;  // expected; "" = not installed
    const char* path;     // expected; "keep" = left as it was
};
void PrintTo(const DetectCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case runs twice, with the flag false for the current-generation read and true for the
// previous one. The prefix gives every test its own registry and drive folder.
class DetectTest : public ::testing::TestWithParam<std::tuple<DetectCase, bool>> {
protected:
    qorvel::test::ScopedPrefix prefix;
};

TEST_P(DetectTest, ReadsTheUninstallEntry) {
    const auto& [c, oldGeneration] = GetParam();
    for (const char* folder : c.folders)
        fs::create_directories(prefix.path() / folder);
    std::optional<std::string> location = c.installLocation;
    if (location)
        location = expand(QString::fromStdString(*location), prefix.path()).toStdString();
    // The entry is written once. The product names it only in the slot under test and gives
    // "Missing_is1" in the other slot, so only one of the two reads can find it.
    qorvel::test::WriteUninstallEntry("ZENTORA Qorvel Muhasebe_is1", c.displayVersion, location);

    TInstallerObject product(nullptr);
    product.AssignPrg("Muhasebe", "QMH8", c.programDizin,
                      oldGeneration ? "Missing_is1" : "zentora qorvel muhasebe_IS1",
                      oldGeneration ? "ZENTORA Qorvel Muhasebe_is1" : "Missing_is1", "", "0");
    // Both paths start as "keep", so the test can tell whether a read that finds no installation
    // leaves the path untouched.
    product.InstalledPath = product.OldVersionPath = "keep";
    product.GetInstalledVersion();
    product.GetOldInstalledVersion();

    const QString expectedPath =
        QString(c.path) == "keep" ? QString("keep") : expand(c.path, prefix.path());
    // An empty expected version means not installed.
    const bool installed = *c.version != '\0';
    if (oldGeneration) {
        EXPECT_EQ(product.OldInstalled, installed);
        EXPECT_EQ(product.OldInstalledVersion, c.version);
        EXPECT_EQ(product.OldVersionPath, expectedPath);
        EXPECT_FALSE(product.Installed);
        EXPECT_EQ(product.InstalledPath, "keep");
    } else {
        EXPECT_EQ(product.Installed, installed);
        EXPECT_EQ(product.InstalledVersion, c.version);
        EXPECT_EQ(product.InstalledPath, expectedPath);
        EXPECT_FALSE(product.OldInstalled);
        EXPECT_EQ(product.OldVersionPath, "keep");
    }
}

// A found path is the location, '/', DIZIN and '/', and the folder must exist. A trailing
// delimiter on the location is not doubled. A drive location maps below the prefix's drive_c, with
// backslashes turned to slashes and any letter case of the drive accepted. An empty DIZIN tests
// the location itself, giving "<p>/Q8//". A missing version or location keeps the path. A found
// but empty version sets the path yet reports not installed. A location climbing above the drive
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, DetectTest,
    ::testing::Combine(
        ::testing::Values(
            DetectCase{"Installed",
                       "8.02.04",
                       "<p>/Q8",
                       {"Q8/Muhasebe"},
                       "Muhasebe",
                       "8.02.04",
                       "<p>/Q8/Muhasebe/"},
            DetectCase{"LocationEndsInDelimiter",
                       "8.02.04",
                       "<p>/Q8/",
                       {"Q8/Muhasebe"},
                       "Muhasebe",
                       "8.02.04",
                       "<p>/Q8/Muhasebe/"},
            DetectCase{"WindowsLocation",
                       "8.02.04",
                       "C:\\ZENTORA\\Qorvel8",
                       {"drive_c/ZENTORA/Qorvel8/Muhasebe"},
                       "Muhasebe",
                       "8.02.04",
                       "<p>/drive_c/ZENTORA/Qorvel8/Muhasebe/"},
            DetectCase{"WindowsLocationEndsInBackslash",
                       "8.02.04",
                       "c:\\ZENTORA\\Qorvel8\\",
                       {"drive_c/ZENTORA/Qorvel8/Muhasebe"},
                       "Muhasebe",
                       "8.02.04",
                       "<p>/drive_c/ZENTORA/Qorvel8/Muhasebe/"},
            DetectCase{
                "SubFolderMissing", "8.02.04", "<p>/Q8", {"Q8/Other"}, "Muhasebe", "", "keep"},
            DetectCase{"LocationMissing", "8.02.04", "<p>/Q8", {}, "Muhasebe", "", "keep"},
            DetectCase{"NoDisplayVersion",
                       std::nullopt,
                       "<p>/Q8",
                       {"Q8/Muhasebe"},
                       "Muhasebe",
                       "",
                       "keep"},
            DetectCase{"NoInstallLocation",
                       "8.02.04",
                       std::nullopt,
                       {"Q8/Muhasebe"},
                       "Muhasebe",
                       "",
                       "keep"},
            DetectCase{"EmptySubFolderTestsTheLocation",
                       "8.02.04",
                       "<p>/Q8",
                       {"Q8"},
                       "",
                       "8.02.04",
                       "<p>/Q8//"},
            // Found, but an empty version still means not installed.
            DetectCase{"EmptyDisplayVersion",
                       "",
                       "<p>/Q8",
                       {"Q8/Muhasebe"},
                       "Muhasebe",
                       "",
                       "<p>/Q8/Muhasebe/"},
            DetectCase{"LocationClimbsOutOfTheDrive",
                       "8.02.04",
                       "C:\\..\\Q8",
                       {"Q8/Muhasebe"},
                       "Muhasebe",
                       "",
                       "keep"},
            // An empty location names no folder: with DIZIN "tmp" it would be the host's /tmp.
            DetectCase{"EmptyLocationIsNoInstallation", "8.02.04", "", {}, "tmp", "", "keep"},
            DetectCase{"BlankLocationIsNoInstallation", "8.02.04", "  ", {}, "tmp", "", "keep"},
            // A DIZIN that is no single folder name never leads out of the location.
            DetectCase{"DizinClimbsOut",
                       "8.02.04",
                       "<p>/Q8/Sub",
                       {"Q8/Sub", "Q8/Other"},
                       "../Other",
                       "",
                       "keep"},
            DetectCase{"DizinIsDotDot", "8.02.04", "<p>/Q8/Sub", {"Q8/Sub"}, "..", "", "keep"},
            DetectCase{"DizinIsDot", "8.02.04", "<p>/Q8", {"Q8"}, ".", "", "keep"},
            DetectCase{"DizinWithBackslash", "8.02.04", "<p>/Q8", {"Q8/A\\B"}, "A\\B", "", "keep"},
            DetectCase{"DizinIsADrive", "8.02.04", "<p>/Q8", {"Q8/C:"}, "C:", "", "keep"},
            DetectCase{"DizinIsAbsolute", "8.02.04", "<p>/Q8", {"Q8"}, "/tmp", "", "keep"},
            DetectCase{"SubFolderWithNul",
                       "8.02.04",
                       "<p>/Q8",
                       {"Q8/Mu"},
                       QString("Mu") + QChar(0) + "hasebe",
                       "",
                       "keep"}),
        ::testing::Bool()),
    [](const auto& c) {
        // The generation suffix keeps each case's two runs apart in gtest names.
        return std::string(std::get<0>(c.param).name) +
               (std::get<1>(c.param) ? "_Old" : "_Current");
    });

// An empty RegKeyOld looks up nothing, even though an entry named like RegKey exists.
// OldVersionPath keeps its empty starting value.
TEST(GetOldInstalledVersion, EmptyOldKeyFindsNothing) {
    qorvel::test::ScopedPrefix prefix;
    fs::create_directories(prefix.path() / "Q8/Muhasebe");
    qorvel::test::WriteUninstallEntry("ZENTORA Qorvel Muhasebe_is1", "8.02.04",
                                      Q(prefix.path() / "Q8").toStdString());
    TInstallerObject product(nullptr);
    product.AssignPrg("Muhasebe", "QMH8", "Muhasebe", "ZENTORA Qorvel Muhasebe_is1", "", "", "");
    product.GetOldInstalledVersion();
    EXPECT_FALSE(product.OldInstalled);
    EXPECT_TRUE(product.OldVersionPath.isEmpty());
}

// The copied registry file holds a DisplayVersion of non-string kind under Dword_is1 and a string
// one under String_is1. Only the string value counts as a version.
TEST(GetInstalledVersion, DisplayVersionOfAnotherKindIsMissing) {
    qorvel::test::ScopedPrefix prefix;
    fs::create_directories(prefix.path() / "drive_c/Q8/Muhasebe");
    fs::copy_file(fs::path(QORVEL_TEST_DATA) / "dword-display-version/registry.reg",
                  prefix.registryFile());
    TInstallerObject product(nullptr);
    product.AssignPrg("Muhasebe", "QMH8", "Muhasebe", "Dword_is1", "String_is1", "", "");
    product.GetInstalledVersion();
    product.GetOldInstalledVersion();
    EXPECT_FALSE(product.Installed);
    EXPECT_TRUE(product.OldInstalled);  // the fixture's control entry
    EXPECT_EQ(product.OldInstalledVersion, "8.02.04");
}

// The file is unreadable from its first line. The read reports not installed and describes the
// damage in RegistryError, not in the version.
TEST(GetInstalledVersion, DamagedRegistryFileMeansNotInstalled) {
    qorvel::test::ScopedPrefix prefix;
    fs::create_directories(prefix.path() / "drive_c/Q8/Muhasebe");
    qorvel::test::writeFile(prefix.registryFile(), std::string("garbage\0\xff\n[", 11));
    TInstallerObject product(nullptr);
    product.AssignPrg("Muhasebe", "QMH8", "Muhasebe", "String_is1", "", "", "");
    product.GetInstalledVersion();
    EXPECT_FALSE(product.Installed);
    EXPECT_TRUE(product.RegistryError.contains("damaged")) << product.RegistryError.toStdString();
}

// The list load reads the registry once: every product looks at the same snapshot.
TEST(GetInstalledVersion, ReadsTheSnapshotItIsGiven) {
    // The snapshot is taken before the second write. Passing it yields 8.02.03 although the file
    // now says 8.02.04, while the no-argument overload reads the registry afresh.
    qorvel::test::ScopedPrefix prefix;
    fs::create_directories(prefix.path() / "Q8/Muhasebe");
    qorvel::test::WriteUninstallEntry("Muhasebe_is1", "8.02.03",
                                      Q(prefix.path() / "Q8").toStdString());
    QString error;
    const auto snapshot = TakeRegistrySnapshot(error);
    ASSERT_TRUE(snapshot) << error.toStdString();
    qorvel::test::WriteUninstallEntry("Muhasebe_is1", "8.02.04",
                                      Q(prefix.path() / "Q8").toStdString());

    TInstallerObject product(nullptr);
    product.AssignPrg("Muhasebe", "QMH8", "Muhasebe", "Muhasebe_is1", "", "", "");
    product.GetInstalledVersion(*snapshot);
    EXPECT_EQ(product.InstalledVersion, "8.02.03");
    EXPECT_TRUE(product.RegistryError.isEmpty());
    product.GetInstalledVersion();
    EXPECT_EQ(product.InstalledVersion, "8.02.04");
}

// An empty name is accepted, and it means the location itself (see
// EmptySubFolderTestsTheLocation). Dots pass unless the whole name is "." or "..". Separators,
// drive prefixes, control characters and NUL fail.
TEST(ProgramFolderNameValid, OnlyASingleFolderName) {
    for (const QString& good : {QString(), QString("Muhasebe"), QString("Teklif Sihirbazi"),
                                QString("a.b"), QString("..x"), QStringLiteral(u"Şirket")})
        EXPECT_TRUE(ProgramFolderNameValid(good)) << good.toStdString();
    for (const QString& bad :
         {QString("."), QString(".."), QString("a/b"), QString("a\\b"), QString("/tmp"),
          QString("C:"), QString("C:x"), QString("x\t"), QString("a") + QChar(0) + "b"})
        EXPECT_FALSE(ProgramFolderNameValid(bad)) << bad.toStdString();
}

// ---- web version ----

class WebVersionTest : public ::testing::Test {
protected:
    // The code page variable fixes the encoding SaveVersionFile writes and LoadVersionFile reads.
    // ScopedAppFolder points the application folder at the temporary directory, where version.txt
    // is placed.
    qorvel::test::ScopedEnv codePage_{"QORVEL_ANSI_CODEPAGE", "1254"};

    qorvel::test::TempDir app;
    qorvel::test::ScopedAppFolder appFolder{app.path()};
};

// Each line is written in the ANSI code page and ended by CRLF, empty lines included, so each
// Turkish letter becomes a single byte.
TEST_F(WebVersionTest, SavedListIsAnsiWithCrLf) {
    ASSERT_TRUE(
        SaveVersionFile({QStringLiteral(u"SURUM_QMH8=8.02.04"), "", QStringLiteral(u"NOT=şğ")}));
    EXPECT_EQ(qorvel::test::readFile(app / "version.txt"),
              "SURUM_QMH8=8.02.04\r\n\r\nNOT=\xFE\xF0\r\n");
}

// Names match regardless of case, and only whole names count, so "SURUM_QMH" and "SURUM_QMH8 "
// miss. The value is everything after the first '='. The DownloadLink name fills DownloadAdres.
// Installed 8.02.03 against listed 8.02.04 gives UpdateOffered.
TEST_F(WebVersionTest, ReadsTheSavedList) {
    ASSERT_TRUE(SaveVersionFile({
        "surum_qmh8=8.02.04",
        "SURUM_QMH8=9.99.99",  // the first line with a name counts
        "DownloadLink_QMH8=http://127.0.0.1/qmh8.zip",
        "SURUM_QMH=1.00",
        "SURUM_QMH8 =7.00",
        "no pair here",
        "SURUM_QIS8=8.02.04=beta",
    }));
    TInstallerObject product(nullptr);
    product.AssignPrg("Muhasebe", "QMH8", "", "", "", "", "");
    product.InstalledVersion = "8.02.03";
    product.Installed = true;
    product.GetWebVersion(LoadVersionFile().value_or(TVersionList()));
    EXPECT_EQ(product.WebVersion, "8.02.04");
    EXPECT_EQ(product.DownloadAdres, "http://127.0.0.1/qmh8.zip");
    EXPECT_FALSE(product.UptoDate);
    EXPECT_EQ(product.RowState, (TRowState{TRowKind::UpdateOffered, true, false}));

    // A product not installed but listed gets InstallOffered. Its value keeps everything after the
    // first '=', including "=beta".
    TInstallerObject installer(nullptr);
    installer.AssignPrg("Kurulum", "QIS8", "", "", "", "", "");
    installer.GetWebVersion(LoadVersionFile().value_or(TVersionList()));
    EXPECT_EQ(installer.WebVersion, "8.02.04=beta");
    EXPECT_EQ(installer.RowState.Kind, TRowKind::InstallOffered);
}

// A product absent from the list has WebVersion and DownloadAdres cleared, even when they were set
// before.
TEST_F(WebVersionTest, ProductMissingFromTheList) {
    ASSERT_TRUE(SaveVersionFile({"SURUM_QST8=8.02.04"}));
    TInstallerObject product(nullptr);
    product.AssignPrg("Muhasebe", "QMH8", "", "", "", "", "");
    product.Installed = true;
    product.InstalledVersion = "8.02.04";
    product.DownloadAdres = "earlier";
    product.GetWebVersion(LoadVersionFile().value_or(TVersionList()));
    EXPECT_EQ(product.WebVersion, "");
    EXPECT_EQ(product.DownloadAdres, "");
    EXPECT_EQ(product.RowState.Kind, TRowKind::NoWebVersion);
}

TEST_F(WebVersionTest, NoListFileClearsTheAddress) {
    TInstallerObject product(nullptr);
    product.AssignPrg("Muhasebe", "QMH8", "", "", "", "", "");
    product.WebVersion = "8.00.00";
    product.DownloadAdres = "earlier";
    // With no file, LoadVersionFile gives no list and value_or substitutes an empty one. The
    // outcome matches a list without the product.
    product.GetWebVersion(LoadVersionFile().value_or(TVersionList()));
    EXPECT_EQ(product.WebVersion, "");
    EXPECT_EQ(product.DownloadAdres, "");
    EXPECT_EQ(product.RowState.Kind, TRowKind::NoWebVersion);
}

TEST_F(WebVersionTest, FolderNamedLikeTheListIsNoList) {
    // A directory at the list's path is read as no list at all.
    fs::create_directories(app / "version.txt");
    TInstallerObject product(nullptr);
    product.AssignPrg("Muhasebe", "QMH8", "", "", "", "", "");
    product.DownloadAdres = "earlier";
    product.GetWebVersion(LoadVersionFile().value_or(TVersionList()));
    EXPECT_EQ(product.RowState.Kind, TRowKind::NoWebVersion);
    EXPECT_EQ(product.DownloadAdres, "");
}

// A saved list past its limit is not read: it gives an empty list, not one read without end.
TEST_F(WebVersionTest, OversizedListIsAnEmptyList) {
    qorvel::test::writeFile(app / "version.txt", "SURUM_QMH8=8.02.04\r\n");
    // truncate extends the file with zero bytes to one byte past MaxVersionFileSize, so the size
    // limit alone decides, not the content.
    ASSERT_EQ(::truncate((app / "version.txt").c_str(), MaxVersionFileSize + 1), 0);
    TInstallerObject product(nullptr);
    product.AssignPrg("Muhasebe", "QMH8", "", "", "", "", "");
    product.DownloadAdres = "earlier";
    product.GetWebVersion(LoadVersionFile().value_or(TVersionList()));
    EXPECT_TRUE(product.WebVersion.isEmpty());
    EXPECT_TRUE(product.DownloadAdres.isEmpty());
}

// About 50 MiB of filler comes before the product's lines, so the whole file must be read to find
// them. The document also mixes "<br>" with CRLF and holds a NUL inside a name, so "SURUM_\0QMH8"
// must not match, plus a 100 000-character value. The byte after the version decodes through the
// fixture's code page, and the address keeps its blank.
TEST_F(WebVersionTest, LinesOfAnyShapeInALargeList) {
    QByteArray doc;
    doc += "no pair\r\n=empty name\r\n==\r\n";
    doc += QByteArray("SURUM_\0QMH8=nul\r\n", 17);
    doc += "X=" + QByteArray(100000, 'x') + "\r\n";
    const QByteArray filler = "SURUM_F" + QByteArray(40, 'f') + "=1.00<br>";
    doc += filler.repeated(50 * 1024 * 1024 / filler.size());
    doc += "\r\nSURUM_QMH8=8.02.04\xFE<br>DOWNLOADLINK_QMH8=http://127.0.0.1/a b.zip";
    ASSERT_TRUE(SaveVersionFile(DocumentLines(doc)));

    TInstallerObject product(nullptr);
    product.AssignPrg("Muhasebe", "QMH8", "", "", "", "", "");
    product.GetWebVersion(LoadVersionFile().value_or(TVersionList()));
    EXPECT_EQ(product.WebVersion, QStringLiteral(u"8.02.04ş"));
    EXPECT_EQ(product.DownloadAdres, "http://127.0.0.1/a b.zip");
}

// The road of a list load: catalogue lines, registry, version list, row states.
TEST_F(WebVersionTest, ListLoadGivesTheStatesOfTheTable) {
    // Four current products are installed under one location, and a previous-generation stock
    // entry points at a second location. The version list covers all but QYN8.
    qorvel::test::ScopedPrefix prefix;
    const fs::path root = prefix.path() / "drive_c/ZENTORA/Qorvel8";
    for (const char* folder : {"Kurulum", "Muhasebe", "Stok", "Bordro"})
        fs::create_directories(root / folder);
    fs::create_directories(prefix.path() / "drive_c/ZENTORA/Qorvel7/Stok");
    qorvel::test::WriteUninstallEntry("QIS8_is1", "8.02.03", "C:\\ZENTORA\\Qorvel8");
    qorvel::test::WriteUninstallEntry("QMH8_is1", "8.02.04", "C:\\ZENTORA\\Qorvel8");
    qorvel::test::WriteUninstallEntry("QST8_is1", "8.02.03", "C:\\ZENTORA\\Qorvel8");
    qorvel::test::WriteUninstallEntry("QBR8_is1", "8.02.04.01", "C:\\ZENTORA\\Qorvel8");
    qorvel::test::WriteUninstallEntry("ZENTORA Qorvel Stok 7_is1", "7.10", "C:\\ZENTORA\\Qorvel7");
    ASSERT_TRUE(
        SaveVersionFile({"SURUM_QIS8=8.02.04", "SURUM_QMH8=8.02.04", "SURUM_QST8=8.02.04",
                         "SURUM_QBR8=8.02.04", "SURUM_QOK8=8.03.01", "SURUM_QFT8=8.01.00"}));
    const QStringList catalogue{
        "PROGRAM=Kurulum,KODU=QIS8,DIZIN=Kurulum,REGISTRYKEY=QIS8_is1",
        "PROGRAM=Muhasebe,KODU=QMH8,DIZIN=Muhasebe,REGISTRYKEY=QMH8_is1",
        "PROGRAM=Stok,KODU=QST8,DIZIN=Stok,REGISTRYKEY=QST8_is1",
        "PROGRAM=Bordro,KODU=QBR8,DIZIN=Bordro,REGISTRYKEY=QBR8_is1",
        "PROGRAM=Kontrol Paneli,KODU=QOK8,DIZIN=KontrolPanel,REGISTRYKEY=QOK8_is1",
        "PROGRAM=Fatura,KODU=QFT8,DIZIN=Fatura,REGISTRYKEY=QFT8_is1",
        "PROGRAM=Yeni,KODU=QYN8,DIZIN=Yeni,REGISTRYKEY=QYN8_is1",
    };

    struct Expected {
        const char* code;
        TRowState state;
    };
    const std::vector<std::pair<TInstallType, std::vector<Expected>>> byType{
        {itServer,
         {{"QIS8", {TRowKind::UpdateOffered, true, true}},
          {"QMH8", {TRowKind::Current, std::nullopt, false}},
          {"QST8", {TRowKind::UpdateOffered, true, false}},
          {"QBR8", {TRowKind::UpdateOffered, true, false}},
          {"QOK8", {TRowKind::InstallOffered, true, true}},
          {"QFT8", {TRowKind::InstallOffered, std::nullopt, false}},
          {"QYN8", {TRowKind::NoWebVersion, std::nullopt, false}}}},
        {itClient,
         {{"QIS8", {TRowKind::UpdateOffered, true, true}},
          {"QMH8", {TRowKind::Current, std::nullopt, false}},
          {"QST8", {TRowKind::ServerUpdateOnly, false, false}},
          {"QBR8", {TRowKind::ServerUpdateOnly, false, false}},
          {"QFT8", {TRowKind::InstallOffered, std::nullopt, false}},
          {"QYN8", {TRowKind::NoWebVersion, std::nullopt, false}}}},
    };
    for (const auto& [type, expected] : byType) {
        SCOPED_TRACE(int(type));
        QObject owner;
        const auto products = CreateProducts(&owner, catalogue, {true, type, "127.0.0.1", "3056"});
        // The client run expects six products because CreateProducts leaves QOK8 out.
        ASSERT_EQ(products.size(), qsizetype(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            TInstallerObject* p = products[qsizetype(i)];
            p->GetInstalledVersion();
            p->GetOldInstalledVersion();
            p->GetWebVersion(LoadVersionFile().value_or(TVersionList()));
            EXPECT_EQ(p->ProgramKodu, expected[i].code);
            EXPECT_EQ(p->RowState, expected[i].state) << expected[i].code;
        }
        // The previous-generation stock program is found through the built-in catalogue.
        TInstallerObject* stok = products[2];
        EXPECT_TRUE(stok->OldInstalled);
        EXPECT_EQ(stok->OldInstalledVersion, "7.10");
        EXPECT_EQ(stok->OldVersionPath, Q(prefix.path() / "drive_c/ZENTORA/Qorvel7/Stok") + "/");
    }
}

}  // namespace

namespace {

// A catalogue value is percent-encoded where it enters an address; the fixed parts and the
// language trailer stay as they are.
TEST(ProductAddresses, CatalogueValuesArePercentEncoded) {
    // Only the catalogue value is percent-encoded. In "Q R#8&x" the blank becomes %20, '#' %23 and
    // '&' %26. Ç is encoded as its UTF-8 bytes %C3%87. '/' in a setup name becomes %2F, so
    // "../x.exe" stays one path segment.
    const QString web = QStringLiteral("http://w");
    EXPECT_EQ(ProductPageAddress(web, "QER8", ""), "http://w/programlar/prg.php?id=QER8");
    EXPECT_EQ(ProductPageAddress(web, "Q R#8&x", "&ulke=ZT5&lang=en_EN"),
              "http://w/programlar/prg.php?id=Q%20R%238%26x&ulke=ZT5&lang=en_EN");
    EXPECT_EQ(ProductNewsAddress(web, QString::fromUtf8("QÇ8"), ""),
              "http://w/programlar/guncelhaber_n.php?id=Q%C3%878&idcnt=guncel&baslik=1");
    EXPECT_EQ(CounterAddress(web, "QER8?a=b"), "http://w/programlar/downsay.php?say=QER8%3Fa%3Db");
    EXPECT_EQ(ControlPanelPackageAddress("http://10.0.0.5:3056", "qss8 setup.exe"),
              "http://10.0.0.5:3056/qss8%20setup.exe");
    EXPECT_EQ(ControlPanelPackageAddress("http://10.0.0.5:3056", "../x.exe"),
              "http://10.0.0.5:3056/..%2Fx.exe");
}

}  // namespace
