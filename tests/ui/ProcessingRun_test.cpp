/*
 * Tests RunProcessing, which walks the ticked products through a host's callbacks, and
 * RunSummaryText, which builds the line shown after a run. The table test replaces the host's
 * folder dialog and download step with lambdas, records message boxes and shell requests, and
 * checks the outcome, the order in which products were handed over and any messages. A second test
 * routes RunDownload through RunDownloadWindow against a local package server, so the file really
 * lands in the chosen folder. The last test checks the summary text for done, failed, cancelled
 * and untouched products, and a translation callback.
 */
#include "installer/ui/ProcessingRun.h"

#include <gtest/gtest.h>

#include <QObject>
#include <filesystem>
#include <map>
#include <memory>

#include "installer/Genel.h"
#include "installer/InstallerClasses.h"
#include "installer/ui/DownloadU.h"
#include "platform/controls/MessageBoxes.h"
#include "platform/os/Process.h"
#include "support/RunnerFixture.h"
#include "support/ScopedShellHook.h"
#include "support/qt/MessageBoxRecorder.h"
#include "ztlib/ui/ZtGenelU.h"

namespace {

namespace fs = std::filesystem;
using namespace qorvel::test;

// One ticked product: error makes the stubbed download report a failure for it, and
// updateInstaller marks it as the installer's own update.
struct Product {
    const char* code;
    bool error = false;
    bool updateInstaller = false;
};

TEST(ProcessingRun, RunTable) {
    TempDir app;
    SetAppFolder(Q(app.path()));
    // The app folder itself, used below as a download folder that exists; "/gone" under it does
    // not.
    const QString existing = Q(app.path());
    // downloadMode and quick go to host.DownloadMode and host.QuickInstall; folder is std::nullopt
    // for a cancelled dialog; handedOver lists the codes given to RunDownload, in order.
    const struct {
        const char* name;
        std::vector<Product> ticked;
        bool downloadMode, quick;
        std::optional<QString> folder;  // the dialog's answer
        TProcessingOutcome outcome;
        std::vector<std::string> handedOver;
        QStringList messages;
        // When the self-update is quick the installer is launched with "/NOCANCEL /SILENT",
        // otherwise with empty parameters; an error on QMH8 means QBR8 is never handed over.
        std::string shellParameters;  // "-" when the shell is not used
    } cases[] = {
        {"nothing ticked",
         {},
         false,
         false,
         {},
         TProcessingOutcome::NothingToDo,
         {},
         {QString::fromUtf8("Yapılacak herhangi bir yükleme veya güncelleme işlemi bulunamadı.")},
         "-"},
        {"all in list order",
         {{"QER8"}, {"QMH8"}, {"QBR8"}},
         false,
         true,
         {},
         TProcessingOutcome::Completed,
         {"QER8", "QMH8", "QBR8"},
         {},
         "-"},
        {"Error stops the run",
         {{"QER8"}, {"QMH8", true}, {"QBR8"}},
         false,
         true,
         {},
         TProcessingOutcome::Stopped,
         {"QER8", "QMH8"},
         {},
         "-"},
        {"self-update, quick",
         {{"QER8"}, {"QIS8", false, true}, {"QBR8"}},
         false,
         true,
         {},
         TProcessingOutcome::CloseMainWindow,
         {"QER8", "QIS8"},
         {QString::fromUtf8("Tamam butonuna bastıktan sonra Qorvel Installer programı kendisini "
                            "güncelleyecek.")},
         "/NOCANCEL /SILENT"},
        {"self-update, not quick",
         {{"QIS8", false, true}},
         false,
         false,
         {},
         TProcessingOutcome::CloseMainWindow,
         {"QIS8"},
         {QString::fromUtf8("Tamam butonuna bastıktan sonra Qorvel Installer programı kendisini "
                            "güncelleyecek.")},
         ""},
        {"download folder dialog cancelled",
         {{"QER8"}},
         true,
         false,
         std::nullopt,
         TProcessingOutcome::NotStarted,
         {},
         {},
         "-"},
        {"download folder missing",
         {{"QER8"}},
         true,
         false,
         existing + "/gone",
         TProcessingOutcome::NotStarted,
         {},
         {},
         "-"},
        {"download only",
         {{"QER8"}, {"QIS8"}},
         true,
         false,
         existing,
         TProcessingOutcome::Completed,
         {"QER8", "QIS8"},
         {},
         "-"},
    };
    // Each case gets its own owner, host, recorder and shell hook, so nothing carries over; the
    // products are children of owner and go with it at the end of the iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QObject owner;
        TProcessingRunHost host;
        std::map<TInstallerObject*, Product> results;
        for (const Product& p : c.ticked) {
            auto* product = new TInstallerObject(&owner);
            product->ProgramKodu = p.code;
            // QIS8 becomes qis8setup.exe, the file the shell request is expected to open under
            // TempFolder() + "setup/".
            product->SetupFileName = QString(p.code).toLower() + "setup.exe";
            host.Ticked << product;
            // Keyed by pointer, so the RunDownload stub can look up what to report for the product
            // it is given.
            results[product] = p;
        }
        TZtGenelCmp genel;
        host.Genel = &genel;
        host.DownloadMode = c.downloadMode;
        host.QuickInstall = c.quick;
        QStringList titles;
        // Each title is recorded, which shows the dialog is asked exactly once in download mode
        // and never otherwise.
        host.SelectDirectory = [&](const QString& title) {
            titles << title;
            return c.folder;
        };
        std::vector<std::string> handedOver;
        host.RunDownload = [&](TInstallerObject* p, bool onlyDownload, const QString& dir) {
            handedOver.push_back(p->ProgramKodu.toStdString());
            EXPECT_EQ(onlyDownload, c.downloadMode);
            // A folder is passed only in download mode; an install run passes an empty QString.
            EXPECT_EQ(dir, c.downloadMode ? *c.folder : QString());
            return TDownloadResult{results[p].error, results[p].updateInstaller};
        };
        // Every message box is answered with IdOk, and its text is kept in texts.
        qorvel::test::MessageBoxRecorder boxes(qorvel::mb::IdOk);
        const QStringList& messages = boxes.texts;
        qorvel::test::ScopedShellHook shell;

        EXPECT_EQ(RunProcessing(host), c.outcome);
        EXPECT_EQ(handedOver, c.handedOver);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(titles, c.downloadMode ? QStringList{QString::fromUtf8("İndirme Klasörü Seçiniz")}
                                         : QStringList{});
        // "-" means no shell request at all; an empty string means one request with empty
        // parameters.
        if (c.shellParameters == "-") {
            EXPECT_TRUE(shell.requests.empty());
        } else {
            ASSERT_EQ(shell.requests.size(), 1u);
            EXPECT_EQ(shell.requests[0].verb, "open");
            EXPECT_EQ(shell.requests[0].file, (TempFolder() + "setup/qis8setup.exe").toStdString());
            EXPECT_EQ(shell.requests[0].parameters, c.shellParameters);
            EXPECT_EQ(shell.requests[0].show, 5);
            EXPECT_TRUE(shell.requests[0].directory.empty());
        }
    }
    // Clears the app folder so later tests do not point at the temporary directory, which is
    // removed when app goes out of scope.
    SetAppFolder(QString());
}

// Download-only through the real window: the package lands in the folder under its readable
// name and the row is marked with the translated caption.
TEST(ProcessingRun, DownloadOnlyThroughTheWindow) {
    PackageServer server;
    RunnerMachine machine;
    server.put("erp.zip", "PK package bytes");
    // The folder must exist before the run, or the run does not start, as the "download folder
    // missing" case shows.
    const fs::path folder = machine.app() / "indir";
    fs::create_directories(folder);
    QObject owner;
    auto* product = new TInstallerObject(&owner);
    assignErp(*product, server.url("/pkg/erp.zip"));

    TZtGenelCmp genel;
    TDownloadContext context;
    context.Genel = &genel;
    context.WebAddress = server.base();
    // The "EN:" prefix shows that the row's caption went through TranslateText.
    context.TranslateText = [](const QString& t) { return "EN:" + t; };
    QString rowCaption;
    context.RowDownloaded = [&](TInstallerObject*, const QString& caption) {
        rowCaption = caption;
    };

    TProcessingRunHost host;
    host.Ticked << product;
    host.DownloadMode = true;
    host.SelectDirectory = [&](const QString&) { return std::optional<QString>(Q(folder)); };
    host.RunDownload = [&](TInstallerObject* p, bool onlyDownload, const QString& dir) {
        return RunDownloadWindow(nullptr, context, p, onlyDownload, dir);
    };
    EXPECT_EQ(RunProcessing(host), TProcessingOutcome::Completed);
    EXPECT_EQ(rowCaption, "EN:" + QString::fromUtf8("İndirildi"));
    // The package is saved under a name built from the product, not under the URL's erp.zip.
    EXPECT_EQ(readFile(folder / "Qorvel ERP 8.02.04.zip"), "PK package bytes");
}

// The line after a run: what was done, what failed, what the stop left untouched.
TEST(ProcessingRun, SummaryLineTable) {
    // Only the names matter here; the records below refer to these objects.
    TInstallerObject a(nullptr), b(nullptr), c(nullptr);
    a.ProgramAdi = "Qorvel ERP";
    b.ProgramAdi = "Qorvel Stok";
    c.ProgramAdi = "Qorvel Bordro";
    const QList<TInstallerObject*> ticked{&a, &b, &c};
    // In each record the second field marks a failure and the third a cancellation; a ticked
    // product with no record is one the run never reached.
    const struct {
        const char* name;
        QList<TRunRecord> records;
        bool downloadMode;
        const char* line;
    } cases[] = {
        {"all done",
         {{&a, false}, {&b, false}, {&c, false}},
         false,
         "Yapılan: Qorvel ERP, Qorvel Stok, Qorvel Bordro."},
        {"downloaded",
         {{&a, false}, {&b, false}, {&c, false}},
         true,
         "İndirilen: Qorvel ERP, Qorvel Stok, Qorvel Bordro."},
        {"stopped at the second",
         {{&a, false}, {&b, true}},
         false,
         "Yapılan: Qorvel ERP.  Yapılamayan: Qorvel Stok.  Sırası gelmeyen: Qorvel Bordro."},
        {"first failed",
         {{&a, true}},
         false,
         "Yapılamayan: Qorvel ERP.  Sırası gelmeyen: Qorvel Stok, Qorvel Bordro."},
        {"cancelled at the second",
         {{&a, false}, {&b, true, true}},
         false,
         "Yapılan: Qorvel ERP.  İptal edilen: Qorvel Stok.  Sırası gelmeyen: Qorvel Bordro."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // An empty translator leaves every text as it is; parts are joined by a full stop and two
        // spaces.
        EXPECT_EQ(RunSummaryText(ticked, k.records, k.downloadMode, {}), QString::fromUtf8(k.line));
    }
    // Only the "Yapılan" template is translated, so each part is translated on its own before %1
    // is filled, and the untouched part stays Turkish.
    EXPECT_EQ(
        RunSummaryText(ticked, {{&a, false}}, false,
                       [](const QString& t) { return t == "Yapılan: %1." ? "Done: %1." : t; }),
        "Done: Qorvel ERP.  Sırası gelmeyen: Qorvel Stok, Qorvel Bordro.");
}

}  // namespace
