// The installer's typed settings over a real settings.ini: the keys as the file spells them,
// a round trip, a file that cannot be read, and the language file.
#include <gtest/gtest.h>

#include <QTimeZone>
#include <filesystem>
#include <functional>

#include "installer/session/InstallerSettings.h"
#include "support/InstallerTestSupport.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using qorvel::test::Q;
using qorvel::test::readFile;
using qorvel::test::writeFile;

// Each test gets a scratch app folder; file() is the settings.ini inside it.
class InstallerSettingsTest : public ::testing::Test {
protected:
    fs::path file() const { return app.path() / "settings.ini"; }

    qorvel::test::ScopedPrefix prefix;
    qorvel::test::TempDir app;
    qorvel::test::ScopedAppFolder appFolder{app.path()};
};

// The window overlaps its run only when the file says so.
TEST_F(InstallerSettingsTest, OverlapOnlyWhenTheFileSaysOne) {
    const struct {
        const char* stored;
        bool overlap;
    } cases[] = {
        {"", false}, {"OVERLAP=0\r\n", false}, {"OVERLAP=1\r\n", true}, {"OVERLAP=yes\r\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case overwrites the file and loads a fresh object, so no case sees another's value.
        writeFile(file(), std::string("[ZtStored]\r\n") + c.stored);
        InstallerSettings settings;
        ASSERT_TRUE(settings.Load());
        EXPECT_EQ(settings.Overlap(), c.overlap);
    }
}

TEST_F(InstallerSettingsTest, RoundTripKeepsTheKeysAndTheServerSection) {
    writeFile(file(),
              "[Server]\r\nWebAddress=http://127.0.0.1:9/\r\nHomePage=home.example\r\n\r\n"
              "[ZtStored]\r\nSURUCU=D\r\n");
    InstallerSettings first;
    ASSERT_TRUE(first.Load()) << first.LoadError().toStdString();
    EXPECT_EQ(first.FileName(), Q(file()));
    // With no INSTALLTYPE in the file, the type is itNone.
    EXPECT_EQ(first.InstallType(), itNone) << "the default -1";
    EXPECT_EQ(first.Drive(), "D");
    // Neither key is in the file, so these are the defaults.
    EXPECT_EQ(first.ControlPanelIp(), "192.168.0.1");
    EXPECT_EQ(first.ControlPanelPort(), "3056");
    // The trailing slash is dropped on read, yet the check after saving still finds it in the
    // file, because the section is written back unchanged.
    EXPECT_EQ(first.Server().WebAddress, "http://127.0.0.1:9");
    EXPECT_EQ(first.Server().HomePage, "home.example");
    EXPECT_TRUE(first.WebAddressFromSettings());
    first.SetInstallType(itClient);
    first.SetDrive("E");
    first.SetControlPanelIp("10.0.0.5");
    // The port is set as a number and read back as text.
    first.SetControlPanelPort(4000);
    ASSERT_TRUE(first.Save()) << first.ErrorString().toStdString();

    // The keys keep their place; those new to the file follow in the settings' own order,
    // and the [Server] section is written back as it was.
    const std::string saved = readFile(file());
    // SURUCU is rewritten in place with E. INSTALLTYPE, KPGUNCELLEMEPORT and KPIP were not in the
    // file and follow it in that order, with INSTALLTYPE=2 being how itClient is stored.
    EXPECT_NE(saved.find("[ZtStored]\r\nSURUCU=E\r\nINSTALLTYPE=2\r\nKPGUNCELLEMEPORT=4000\r\n"
                         "KPIP=10.0.0.5\r\n"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("WebAddress=http://127.0.0.1:9/"), std::string::npos) << saved;

    InstallerSettings second;
    ASSERT_TRUE(second.Load());
    EXPECT_EQ(second.InstallType(), itClient);
    EXPECT_EQ(second.Drive(), "E");
    EXPECT_EQ(second.ControlPanelIp(), "10.0.0.5");
    EXPECT_EQ(second.ControlPanelPort(), "4000");
    // The catalogue settings carry the saved type, address and port. TurkishTexts holds because no
    // language file was loaded, and an explicit type argument replaces the stored one.
    const TCatalogueSettings catalogue = second.CatalogueSettings();
    EXPECT_EQ(catalogue.InstallType, itClient);
    EXPECT_EQ(catalogue.KPIP, "10.0.0.5");
    EXPECT_EQ(catalogue.KPGUNCELLEMEPORT, "4000");
    EXPECT_TRUE(catalogue.TurkishTexts);
    EXPECT_EQ(second.CatalogueSettings(itServer).InstallType, itServer);
}

TEST_F(InstallerSettingsTest, ListIssuedIsKeptUnderItsKeyAndNeverMovedBack) {
    writeFile(file(), "[ZtStored]\r\nINSTALLTYPE=1\r\n");
    InstallerSettings settings;
    ASSERT_TRUE(settings.Load());
    EXPECT_FALSE(settings.ListIssued().isValid());
    const QDateTime newer = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // An older time is accepted without error but leaves the newer one in place; the kept value is
    // written under LISTISSUED as ISO UTC text.
    ASSERT_TRUE(settings.KeepListIssued(newer));
    ASSERT_TRUE(settings.KeepListIssued(newer.addSecs(-60)));
    EXPECT_EQ(settings.ListIssued(), newer);
    EXPECT_NE(readFile(file()).find("LISTISSUED=2027-01-15T08:00:00Z"), std::string::npos)
        << readFile(file());
}

TEST_F(InstallerSettingsTest, UnreadableFileIsReportedAndTheDefaultsStay) {
    // A folder at the settings path makes the file unreadable.
    fs::create_directory(file());
    InstallerSettings settings;
    EXPECT_FALSE(settings.Load());
    EXPECT_TRUE(settings.LoadError().contains(Q(file()))) << settings.LoadError().toStdString();
    // After a failed load the defaults stay, and the web address is not marked as coming from the
    // file. A save then fails and leaves the folder where it was.
    EXPECT_EQ(settings.ControlPanelPort(), "3056");
    EXPECT_EQ(settings.Server().WebAddress, qorvel::ServerConfig::defaults().WebAddress);
    EXPECT_FALSE(settings.WebAddressFromSettings());
    EXPECT_FALSE(settings.Save());
    EXPECT_TRUE(fs::is_directory(file()));
}

// Every case checks the state, the path reported, whether Turkish texts stay, and the translation
// of one word.
TEST_F(InstallerSettingsTest, LanguageFileStates) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool named;  // given by the caller rather than the one beside the program
        TLanguageState state;
        const char* translated;  // "Vazgeç" through the file
    } cases[] = {
        {"absent", [](const fs::path&) {}, false, TLanguageState::Absent, "Vazgeç"},
        {"named but absent", [](const fs::path&) {}, true, TLanguageState::Unreadable, "Vazgeç"},
        {"loaded", [](const fs::path& f) { writeFile(f, "English\r\nVazgeç=Cancel\r\n"); }, false,
         TLanguageState::Loaded, "Cancel"},
        {"a folder in its place", [](const fs::path& f) { fs::create_directory(f); }, false,
         TLanguageState::Unreadable, "Vazgeç"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path language = app.path() / "language.lng";
        // Clears whatever the previous case left there, file or folder.
        fs::remove_all(language);
        c.make(language);
        InstallerSettings settings;
        // An empty name means the file beside the program; both forms report the same path.
        EXPECT_EQ(settings.LoadLanguage(c.named ? Q(language) : QString()), c.state);
        EXPECT_EQ(settings.LanguageFile(), Q(language));
        EXPECT_EQ(settings.TurkishTexts(), c.state != TLanguageState::Loaded);
        EXPECT_EQ(settings.Translate(QString::fromUtf8("Vazgeç")), QString::fromUtf8(c.translated));
        // Only an unreadable file sets the error, and its detail names the path.
        if (c.state == TLanguageState::Unreadable) {
            EXPECT_TRUE(
                settings.LanguageError().startsWith(QString::fromUtf8("Dil dosyası okunamadı")));
            EXPECT_TRUE(settings.LanguageDetail().contains(Q(language)))
                << settings.LanguageDetail().toStdString();
        }
    }
}

}  // namespace
