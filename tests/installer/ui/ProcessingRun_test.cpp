/*
 * Drives TProcessingRun the way the window does, and checks what the user sees and what gets
 * started. Each run gets a plan and settings whose Host callbacks send notices to genel's message
 * boxes and record the folder-dialog titles. A MessageBoxRecorder answers the boxes and keeps
 * their texts, and a ScopedShellHook keeps the shell requests. The table test compares the end,
 * boxes, titles and shell request for each case. The second test follows one download-only product
 * into its folder, and the last test checks how RunSummaryText groups per-product results into one
 * line.
 */
#include "installer/run/ProcessingRun.h"

#include <gtest/gtest.h>

#include <QObject>
#include <filesystem>
#include <map>
#include <memory>

#include "installer/base/Genel.h"
#include "installer/list/InstallerClasses.h"
#include "installer/ui/DownloadU.h"
#include "installer/ui/RunView.h"
#include "platform/controls/MessageBoxes.h"
#include "platform/os/Process.h"
#include "support/RunnerFixture.h"
#include "support/ScopedShellHook.h"
#include "support/qt/MessageBoxRecorder.h"
#include "ztlib/ui/ZtGenelU.h"

namespace {

namespace fs = std::filesystem;
using namespace qorvel::test;

// The window's policy through the same run qorvel-update drives: the notices and the
// installer's own setup as the window shows and starts them, the download folder it asks for.
TEST(ProcessingRun, WindowPolicyTable) {
    // The package is put as qis.zip and is reached below as url("/pkg/qis.zip"), so the server
    // answers under /pkg/.
    PackageServer server;
    RunnerMachine machine;
    // The archive holds qis8setup.exe, the setup name given to AssignPrg; the shell cases expect
    // it to be opened from TempFolder() + "setup/".
    server.put("qis.zip", zipBytes({{"qis8setup.exe", "new installer"}}));
    // This folder exists; appending "/gone" gives one that does not, and that must end the run as
    // NotStarted.
    const QString existing = Q(machine.app());
    const QString selfUpdate = QString::fromUtf8(
        "Tamam butonuna bastıktan sonra Qorvel Installer programı kendisini güncelleyecek.");
    const struct {
        const char* name;
        bool installer;  // the installer's own product chosen; none else
        bool downloadMode, quick;
        std::optional<QString> folder;  // the dialog's answer
        TRunEnd end;
        QStringList messages;
        // "-" means no shell request at all, while "" means one request with empty parameters, as
        // in the not-quick self-update.
        std::string shellParameters;  // "-" when the shell is not used
    } cases[] = {
        {"nothing ticked",
         false,
         false,
         false,
         {},
         TRunEnd::NothingToDo,
         {QString::fromUtf8(RunTexts::NothingToDo)},
         "-"},
        {"self-update, quick",
         true,
         false,
         true,
         {},
         TRunEnd::InstallerStarted,
         {selfUpdate},
         "/NOCANCEL /SILENT"},
        {"self-update, not quick",
         true,
         false,
         false,
         {},
         TRunEnd::InstallerStarted,
         {selfUpdate},
         ""},
        {"download folder dialog cancelled",
         true,
         true,
         false,
         std::nullopt,
         TRunEnd::NotStarted,
         {},
         "-"},
        {"download folder missing",
         true,
         true,
         false,
         existing + "/gone",
         TRunEnd::NotStarted,
         {},
         "-"},
        {"download only: the installer is a package like any",
         true,
         true,
         false,
         existing,
         TRunEnd::Completed,
         {},
         "-"},
    };
    // Each case builds its own owner, plan, settings, recorders and run, so no state carries over
    // from one case to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QObject owner;
        TRunPlan plan;
        if (c.installer) {
            auto* product = new TInstallerObject(&owner);
            product->AssignPrg("Qorvel Installer", "QIS8", "Installer", "Qorvel Installer_is1",
                               "none_is1", "qis8setup.exe", "1");
            product->DownloadAdres = server.url("/pkg/qis.zip");
            product->WebVersion = "8.02.05";
            plan.Products << product;
        }
        plan.DownloadOnly = c.downloadMode;
        // quick decides the setup's parameters: true gives "/NOCANCEL /SILENT", false gives none.
        plan.Policy = WindowRunPolicy(c.quick);
        TZtGenelCmp genel;
        TRunSettings settings;
        settings.WebAddress = server.base();
        // Notices reach the recorder's texts through MesajBilgi; InstallerSetupStarting does the
        // same with the self-update text.
        settings.Host.Inform = [&](const QString& text) { genel.MesajBilgi(text, 1, nullptr); };
        settings.Host.InstallerSetupStarting = [&](TInstallerObject*) {
            genel.MesajBilgi(selfUpdate, 1, nullptr);
        };
        QStringList titles;
        // Records each title and returns the case's answer; std::nullopt plays the cancelled
        // dialog.
        settings.Host.SelectDirectory = [&](const QString& title) {
            titles << title;
            return c.folder;
        };
        qorvel::test::MessageBoxRecorder boxes(qorvel::mb::IdOk);
        qorvel::test::ScopedShellHook shell;
        TProcessingRun run(settings);
        ShowRunInDownloadWindows(nullptr, run, TDownloadView{&genel});

        EXPECT_EQ(run.Run(plan).End, c.end);
        EXPECT_EQ(boxes.texts, c.messages);
        // The folder dialog is asked exactly once, and only in download mode, whatever the answer.
        EXPECT_EQ(titles, c.downloadMode
                              ? QStringList{QString::fromUtf8(RunTexts::DownloadFolderTitle)}
                              : QStringList{});
        if (c.shellParameters == "-") {
            EXPECT_TRUE(shell.requests.empty());
        } else {
            // Exactly one request: it opens the unpacked setup with the case's parameters and no
            // working directory.
            ASSERT_EQ(shell.requests.size(), 1u);
            EXPECT_EQ(shell.requests[0].verb, "open");
            EXPECT_EQ(shell.requests[0].file, (TempFolder() + "setup/qis8setup.exe").toStdString());
            EXPECT_EQ(shell.requests[0].parameters, c.shellParameters);
            EXPECT_EQ(shell.requests[0].show, 5);
            EXPECT_TRUE(shell.requests[0].directory.empty());
        }
    }
}

// Download-only through the real window: the package lands in the folder under its readable
// name, the product is no longer chosen.
TEST(ProcessingRun, DownloadOnlyThroughTheWindow) {
    PackageServer server;
    RunnerMachine machine;
    server.put("erp.zip", "PK package bytes");
    // The folder exists before the run; a missing one ends the run as NotStarted, as the table
    // test shows.
    const fs::path folder = machine.app() / "indir";
    fs::create_directories(folder);
    QObject owner;
    auto* product = new TInstallerObject(&owner);
    // The saved file is expected under the program's name and version, not under the URL's
    // erp.zip.
    assignErp(*product, server.url("/pkg/erp.zip"));

    TZtGenelCmp genel;
    TRunSettings settings;
    settings.WebAddress = server.base();
    settings.Translate = [](const QString& t) { return "EN:" + t; };
    TProcessingRun run(settings);
    ShowRunInDownloadWindows(nullptr, run, TDownloadView{&genel});
    TInstallerObject* downloaded = nullptr;
    QObject::connect(&run, &TProcessingRun::ProductDownloaded,
                     [&](TInstallerObject* p) { downloaded = p; });
    // The product is chosen beforehand, so the test can see the run clear it once the download is
    // done.
    product->SetChosen(true);
    TRunPlan plan;
    plan.Products << product;
    plan.DownloadOnly = true;
    // Here the folder comes with the plan; in the table test it comes from SelectDirectory.
    plan.DownloadDirectory = Q(folder);
    plan.Policy = WindowRunPolicy(false);
    EXPECT_EQ(run.Run(plan).End, TRunEnd::Completed);
    EXPECT_EQ(downloaded, product);
    EXPECT_FALSE(product->Chosen());  // done: no longer chosen
    EXPECT_EQ(readFile(folder / "Qorvel ERP 8.02.04.zip"), "PK package bytes");
}

// The line after a run: what was done, what failed, what the stop left untouched.
TEST(ProcessingRun, SummaryLineTable) {
    // Only ProgramAdi is set, because the summary line is built from names and results alone; no
    // parent is needed.
    TInstallerObject a(nullptr), b(nullptr), c(nullptr);
    a.ProgramAdi = "Qorvel ERP";
    b.ProgramAdi = "Qorvel Stok";
    c.ProgramAdi = "Qorvel Bordro";
    using R = TProductResult;
    // Records keep the order a, b, c, and each group in the line lists its names in that order.
    auto outcome = [&](R ra, R rb, R rc) {
        TRunOutcome o;
        o.Records = {{&a, ra}, {&b, rb}, {&c, rc}};
        return o;
    };
    // A setup cancelled in its own window shows no box: the line gives its reason.
    TRunOutcome notApplied = outcome(R::Done, R::Failed, R::NotReached);
    // A SetupNotApplied record's Message is appended in parentheses after its name, with its line
    // break turned into a space: "...geçmedi.\nKurulum..." becomes "...geçmedi. Kurulum...".
    notApplied.Records[1].SetupNotApplied = true;
    notApplied.Records[1].Message =
        "Kurulum programı bitti, ancak program sunulan sürüme "
        "geçmedi.\nKurulum programının çıkış kodu: 2.";
    // Done comes first and not reached comes last, and empty groups are left out. Names are joined
    // by ", ", each group ends in a period, and groups are separated by two spaces. Download mode
    // changes only the heading of the done group.
    const struct {
        const char* name;
        TRunOutcome records;
        bool downloadMode;
        const char* line;
    } cases[] = {
        {"all done", outcome(R::Done, R::Done, R::Done), false,
         "Yapılan: Qorvel ERP, Qorvel Stok, Qorvel Bordro."},
        {"downloaded", outcome(R::Done, R::Done, R::Done), true,
         "İndirilen: Qorvel ERP, Qorvel Stok, Qorvel Bordro."},
        {"stopped at the second", outcome(R::Done, R::Failed, R::NotReached), false,
         "Yapılan: Qorvel ERP.  Yapılamayan: Qorvel Stok.  Sırası gelmeyen: Qorvel Bordro."},
        {"first failed", outcome(R::Failed, R::NotReached, R::NotReached), false,
         "Yapılamayan: Qorvel ERP.  Sırası gelmeyen: Qorvel Stok, Qorvel Bordro."},
        {"cancelled at the second", outcome(R::Done, R::Cancelled, R::NotReached), false,
         "Yapılan: Qorvel ERP.  İptal edilen: Qorvel Stok.  Sırası gelmeyen: Qorvel Bordro."},
        {"a setup that changed nothing", notApplied, false,
         "Yapılan: Qorvel ERP.  Yapılamayan: Qorvel Stok (Kurulum programı bitti, ancak program "
         "sunulan sürüme geçmedi. Kurulum programının çıkış kodu: 2.).  Sırası gelmeyen: Qorvel "
         "Bordro."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(RunSummaryText(k.records, k.downloadMode, {}), QString::fromUtf8(k.line));
    }
    // The translator is applied to each group's pattern before %1 is filled, so only the done
    // heading changes here and the rest stays as written.
    EXPECT_EQ(
        RunSummaryText(outcome(R::Done, R::NotReached, R::NotReached), false,
                       [](const QString& t) { return t == "Yapılan: %1." ? "Done: %1." : t; }),
        "Done: Qorvel ERP.  Sırası gelmeyen: Qorvel Stok, Qorvel Bordro.");
}

}  // namespace
