// The one list load, against a cpp-httplib server on 127.0.0.1: every typed failure in one
// table, then the road a front end walks when all is well.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QSignalSpy>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "ListSigner.h"
#include "installer/base/RunLog.h"
#include "installer/list/InstallerClasses.h"
#include "installer/session/InstallerSettings.h"
#include "installer/session/ListSession.h"
#include "support/InstallerTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/WebStandIn.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qorvel::test::Q;
using qorvel::test::readFile;
using qorvel::test::writeFile;

// Two products, so a successful load must make two; the version list has a line for each.
const std::string Catalogue =
    "PROGRAM=Qorvel Muhasebe,PROGRAM_EN=Qorvel Accounting,KODU=QMH8,SETUP=qmh8setup.exe,"
    "DIZIN=Muhasebe,REGISTRYKEY=ZENTORA QMH8_is1,KPSETUPVAR=1<br>"
    "PROGRAM=Qorvel Kontrol Paneli,PROGRAM_EN=Qorvel Control Panel,KODU=QOK8,"
    "SETUP=qok8setup.exe,DIZIN=KontrolPanel,REGISTRYKEY=ZENTORA QOK8_is1,KPSETUPVAR=0<br>";
const std::string Versions = "SURUM_QMH8=8.02.04\r\nSURUM_QOK8=8.03.01\r\n";

// A fixed seed gives the same key on every call. The lists signed in the table and the public key
// written to the settings therefore belong together.
const qorvel::sign::SigningKey& Key() {
    static const qorvel::sign::SigningKey key =
        *qorvel::sign::SigningKey::fromSeed(std::string(32, 'K'));
    return key;
}

// The list is issued an hour before now. Passing a catalogue other than the one served yields a
// signature that does not cover the served one. A signing failure fails the test and returns empty
// text.
std::string SignedVersions(const std::string& catalogue) {
    std::string why;
    const auto text = qorvel::sign::signVersionList(
        Key(), Versions, catalogue, qorvel::sign::issuedText(std::time(nullptr) - 3600), &why);
    EXPECT_TRUE(text) << why;
    return text.value_or("");
}

class ListSessionTest : public ::testing::Test {
protected:
    // TrustedKeys holds the base64 public key only when keys is set; INSTALLTYPE=1 is written
    // either way.
    void writeSettings(bool keys) {
        std::string text = "[Server]\r\nWebAddress=" + web.base() + "\r\n";
        if (keys)
            text += "TrustedKeys=" + qorvel::sign::base64(Key().publicKey()) + "\r\n";
        writeFile(app.path() / "settings.ini", text + "\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n");
    }

    qorvel::test::ScopedPrefix prefix;
    qorvel::test::TempDir app;
    qorvel::test::ScopedAppFolder appFolder{app.path()};
    qorvel::test::WebStandIn web;
};

struct FailureCase {
    const char* name;
    qorvel::test::WebStandIn::Document catalogue{Catalogue, 200};
    qorvel::test::WebStandIn::Document versions{Versions, 200};
    bool keys = false;
    std::function<void(const fs::path& app, const fs::path& registry)> damage;
    bool cancelDuringVersions = false;
    bool stopAtEmptyCatalogue = false;
    TListFailure failure;
    TListDocument document;
    const char* error;  // the console's line starts with it
    int versionRequests;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ListFailureTest : public ListSessionTest,
                        public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ListFailureTest, GivesTheTypedFailure) {
    const FailureCase& c = GetParam();
    web.set(c.catalogue, c.versions);
    writeSettings(c.keys);
    // Runs after the settings are written, so it can replace them.
    if (c.damage)
        c.damage(app.path(), prefix.registryFile());

    InstallerSettings settings;
    (void)settings.Load();
    (void)settings.LoadLanguage();
    ListSession session(settings);
    if (c.cancelDuringVersions) {
        // From inside the fetch's own event loop, while the request waits for its answer.
        QObject::connect(&session, &ListSession::FetchStarted, [&](TListDocument document) {
            if (document == TListDocument::VersionList)
                QTimer::singleShot(50, &session, [&session] { session.Cancel(); });
        });
    }
    TListRequest request;
    request.StopAtEmptyCatalogue = c.stopAtEmptyCatalogue;
    const TLoadedList list = session.Load(request);

    EXPECT_EQ(list.Failure, c.failure);
    EXPECT_EQ(list.Document, c.document);
    EXPECT_TRUE(list.Error.startsWith(QString::fromUtf8(c.error))) << list.Error.toStdString();
    EXPECT_FALSE(list.Error.contains(u'\n')) << "one line for the console";
    EXPECT_TRUE(list.Products.isEmpty()) << "a failed load gives no products";
    EXPECT_EQ(web.versionRequests, c.versionRequests);
    // A held version list is never answered, so the catalogue's is the only answer.
    if (c.versions.held) {
        EXPECT_EQ(web.answers, 1) << "the load ended while the version list was held back";
    }
    // Support staff find every failure in the run log, in the run's language (Turkish here); a
    // cancel is the user's own doing.
    const fs::path logFile = RunLog::FilePath().toStdString();
    const std::string log = fs::exists(logFile) ? readFile(logFile) : std::string();
    const std::string line = "liste yüklenemedi: " + list.Error.toStdString();
    // Every failure but a cancel leaves its error in the log after the fixed prefix.
    EXPECT_EQ(log.find(line) != std::string::npos, c.failure != TListFailure::Cancelled) << log;
}

// A folder in place of the file makes it unreadable while the path still exists.
void AsFolder(const fs::path& file) {
    fs::remove(file);
    fs::create_directory(file);
}

// Each case spoils one thing. By the expected counts, settings, language and catalogue failures
// end the load before any version list request, while the signature and registry checks come after
// one. A refused catalogue and an unreadable registry are still reported against the catalogue.
// CatalogueRefused signs the catalogue with one planted product added, so the catalogue actually
// served does not match. StopAtEmptyCatalogue asks for an empty catalogue to end the load.
INSTANTIATE_TEST_SUITE_P(
    Table, ListFailureTest,
    ::testing::Values(
        FailureCase{
            .name = "SettingsUnreadable",
            .damage = [](const fs::path& app, const fs::path&) { AsFolder(app / "settings.ini"); },
            .failure = TListFailure::SettingsUnreadable,
            .document = TListDocument::Catalogue,
            .error = "ayarlar okunamıyor: ",
            .versionRequests = 0},
        FailureCase{
            .name = "LanguageUnreadable",
            .damage = [](const fs::path& app, const fs::path&) { AsFolder(app / "language.lng"); },
            .failure = TListFailure::LanguageUnreadable,
            .document = TListDocument::Catalogue,
            .error = "dil dosyası okunamıyor: ",
            .versionRequests = 0},
        FailureCase{.name = "CatalogueUnreachable",
                    .catalogue = {"", 404},
                    .failure = TListFailure::CatalogueUnreachable,
                    .document = TListDocument::Catalogue,
                    .error = "katalog okunamıyor: Adres: http://127.0.0.1:",
                    .versionRequests = 0},
        FailureCase{.name = "CatalogueEmpty",
                    .catalogue = {"", 200},
                    .stopAtEmptyCatalogue = true,
                    .failure = TListFailure::CatalogueEmpty,
                    .document = TListDocument::Catalogue,
                    .error = "katalog boş",
                    .versionRequests = 0},
        FailureCase{.name = "VersionListUnreachable",
                    .versions = {"", 500},
                    .failure = TListFailure::VersionListUnreachable,
                    .document = TListDocument::VersionList,
                    .error = "sürüm listesi okunamıyor: Adres: http://127.0.0.1:",
                    .versionRequests = 1},
        FailureCase{.name = "CatalogueRefused",
                    .versions = {SignedVersions(Catalogue + "PROGRAM=Planted,KODU=QXX8<br>"), 200},
                    .keys = true,
                    .failure = TListFailure::CatalogueRefused,
                    .document = TListDocument::Catalogue,
                    .error = "katalog okunamıyor: ",
                    .versionRequests = 1},
        FailureCase{.name = "ListRefused",
                    .keys = true,  // the list served carries no signature
                    .failure = TListFailure::ListRefused,
                    .document = TListDocument::VersionList,
                    .error = "sürüm listesi okunamıyor: ",
                    .versionRequests = 1},
        FailureCase{.name = "RegistryUnreadable",
                    .damage =
                        [](const fs::path&, const fs::path& registry) {
                            // Plain text in place of the registry export makes the registry
                            // unreadable.
                            writeFile(registry, "no registry export\r\n");
                        },
                    .failure = TListFailure::RegistryUnreadable,
                    .document = TListDocument::Catalogue,
                    .error = "kayıt defteri okunamıyor: ",
                    .versionRequests = 1},
        // The version list never comes: only the cancel's abort can end its fetch.
        FailureCase{.name = "Cancelled",
                    .versions = {Versions, 200, 0ms, true},
                    .cancelDuringVersions = true,
                    .failure = TListFailure::Cancelled,
                    .document = TListDocument::VersionList,
                    .error = "liste yüklemesi iptal edildi",
                    .versionRequests = 1}),
    [](const auto& p) { return std::string(p.param.name); });

// The window's road: the products made as soon as the catalogue is in (signed: only after
// the check), the earlier documents gone, the new list kept, the notice decided.
TEST_F(ListSessionTest, LoadsTheListInTheWindowsOrder) {
    for (const bool keys : {false, true}) {
        SCOPED_TRACE(keys ? "signed" : "unsigned");
        web.set({Catalogue, 200}, {keys ? SignedVersions(Catalogue) : Versions, 200});
        writeSettings(keys);
        // Stale files: the first must be removed, and the second overwritten with the served list.
        writeFile(app.path() / "installerprg.txt", "old");
        writeFile(app.path() / "version.txt", "SURUM_QMH8=1.0\r\n");
        const int versionRequestsBefore = web.versionRequests;

        InstallerSettings settings;
        ASSERT_TRUE(settings.Load());
        ListSession session(settings);
        QSignalSpy fetches(&session, &ListSession::FetchStarted);
        int versionRequestsAtProducts = -1;
        // The count at ProductsMade shows when products are made. Without keys they are made
        // before the version list is requested; with keys only after it has been fetched.
        QObject::connect(&session, &ListSession::ProductsMade,
                         [&] { versionRequestsAtProducts = web.versionRequests; });
        QObject owner;
        TListRequest request;
        // Products get the caller's owner as parent, and the list then holds no owner of its own.
        request.ProductOwner = &owner;
        request.ClearKeptDocuments = true;
        request.SaveVersionFile = true;
        const TLoadedList list = session.Load(request);

        ASSERT_EQ(list.Failure, TListFailure::None) << list.Error.toStdString();
        EXPECT_TRUE(list.Error.isEmpty());
        EXPECT_EQ(versionRequestsAtProducts, versionRequestsBefore + (keys ? 1 : 0));
        // Catalogue first, version list second, one fetch each.
        ASSERT_EQ(fetches.size(), 2);
        EXPECT_EQ(fetches[0][0].value<TListDocument>(), TListDocument::Catalogue);
        EXPECT_EQ(fetches[1][0].value<TListDocument>(), TListDocument::VersionList);
        ASSERT_EQ(list.Products.size(), 2);
        EXPECT_EQ(list.Products[0]->parent(), &owner);
        EXPECT_FALSE(list.Owner);
        EXPECT_EQ(list.Products[0]->ProgramKodu, "QMH8");
        EXPECT_EQ(list.Products[0]->WebVersion, "8.02.04");
        // Versions come from the served list, not from the stale version.txt.
        EXPECT_EQ(list.Versions.Value("SURUM_QOK8"), "8.03.01");
        EXPECT_EQ(list.LicenceNotice, std::optional<bool>(true));
        EXPECT_EQ(list.KeysConfigured, keys);
        EXPECT_EQ(list.WebAddress, QString::fromStdString(web.base()));
        EXPECT_FALSE(fs::exists(app.path() / "installerprg.txt"));
        EXPECT_NE(readFile(app.path() / "version.txt").find("SURUM_QMH8=8.02.04"),
                  std::string::npos);
        if (keys) {
            EXPECT_TRUE(settings.ListIssued().isValid()) << "the accepted list's time is kept";
        }
    }
}

}  // namespace
