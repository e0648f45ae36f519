// The main window's bottom bar end to end: the run button over real download windows, the real
// stand-in setup and a package server on 127.0.0.1; the download-only switch; the self-update;
// the help buttons of the window and of the install type dialog.
#include <QAbstractButton>

#include "UiTestSupport.h"
#include "installer/list/ListLoad.h"
#include "installer/run/DownloadRunner.h"
#include "installer/run/RunLock.h"
#include "installer/session/InstallerSettings.h"
#include "installer/ui/K_KurulumTipU.h"
#include "installer/ui/SelectDirectory.h"
#include "installer/ui/YardimPopupU.h"
#include "installer/ui/YardimU.h"
#include "platform/os/Process.h"
#include "support/RunnerFixture.h"
#include "ztlib/ui/AboutU.h"

namespace {

using namespace qorvel::test;
namespace os = qorvel::os;

// Each shell request is appended to requests and answered with true; the hook that was set before
// is put back on destruction.
class ShellRecorder {
public:
    ShellRecorder()
        : old_(os::setShellHook([this](const os::ShellRequest& r) {
              requests.push_back(r);
              return true;
          })) {}
    ~ShellRecorder() { os::setShellHook(old_); }
    // Declared before old_, so the list already exists when the hook is installed in the
    // constructor.
    std::vector<os::ShellRequest> requests;

private:
    os::ShellHook old_;
};

// Answers the folder dialog; records the titles it was shown with.
class FolderAnswer {
public:
    // Each time the folder dialog would show, its title is recorded and the fixed answer returned;
    // std::nullopt answers as a cancel.
    explicit FolderAnswer(std::optional<QString> answer)
        : old_(TSelectDirectory::SetAnswerer([this, answer](const TSelectDirectory& d) {
              titles << d.Title();
              return answer;
          })) {}
    ~FolderAnswer() { TSelectDirectory::SetAnswerer(old_); }
    QStringList titles;

private:
    // Declared after titles, so titles exists before the answerer that appends to it is installed.
    TSelectDirectory::Answerer old_;
};

// Clicks as the user does; modal windows still up after 60 s fail the test and are closed.
void Click(QAbstractButton* button) {
    // The watchdog lives only for this click; if 60 s pass, it rejects whatever modal dialog is on
    // top, so the click can return and the test fail instead of hanging.
    Watchdog watchdog(60000, "the run did not end", [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->done(QDialog::Rejected);
    });
    // click blocks while the run's modal windows are up, which is the time the watchdog covers.
    button->click();
}

// Three products: one the stand-in setup installs, one without a package, the installer.
class RunTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The environment variable tells the setup how to answer;
        // SetupCancelledInItsWindowIsExplainedInTheSummary overrides it with "cancel".
        setEnv("QORVEL_DEMO_SETUP_ANSWER", "install");
        writeSettings("INSTALLTYPE=1\r\nSURUCU=C\r\n");
        auto erp = erpPayload();
        // Must equal the catalogue's uninstall key, or the installed product would not be found
        // again when its row is refreshed.
        erp.uninstallKey = "ZENTORA QER8_is1";  // the catalogue's key
        packages.put("erp.zip", zipBytes({{"QER8setup.exe", setupBytes(erp)}}));
        // The installer's own package holds only a short text, which
        // SelfUpdateStartsTheNewSetupThroughTheShellAndClosesTheWindow reads back from disk.
        packages.put("kurulum.zip", zipBytes({{"QIS8setup.exe", "the new installer"}}));
        web.setCatalogue({CatalogueBody({CatalogueLine("Qorvel ERP", "QER8", "ERP"),
                                         CatalogueLine("Qorvel Stok", "QST8", "Stok"),
                                         CatalogueLine("Qorvel Kurulum", "QIS8", "Kurulum")})});
        // Entries are separated by <br>; QST8 has no DOWNLOADLINK, which makes it the product
        // without a package, and QIS8 is listed one version above the others.
        web.setVersions({"SURUM_QER8=8.02.04<br>DOWNLOADLINK_QER8=" +
                         packages.url("/pkg/erp.zip").toStdString() +
                         "<br>SURUM_QST8=8.02.04<br>SURUM_QIS8=8.02.05<br>DOWNLOADLINK_QIS8=" +
                         packages.url("/pkg/kurulum.zip").toStdString() + "<br>"});
    }
    void TearDown() override {
        WindowTest::TearDown();
        // The environment variable is removed only after the base teardown has finished with the
        // window.
        unsetEnv("QORVEL_DEMO_SETUP_ANSWER");
    }

    PackageServer packages;
    // Declared after packages, so the shell hook is removed before the package server is
    // destroyed.
    ShellRecorder shell;
};

// The published hash is the one fetched in this load, even where no "version.txt" can be
// kept: a package that does not match it is refused.
TEST_F(RunTest, HashIsCheckedWhereNoVersionFileCanBeKept) {
    // A folder under the file's name makes every write of version.txt fail.
    fs::create_directory(app / "version.txt");  // nothing can be written under that name
    web.setVersions(
        {"SURUM_QER8=8.02.04<br>DOWNLOADLINK_QER8=" + packages.url("/pkg/erp.zip").toStdString() +
         "<br>SHA256_QER8=" + std::string(64, '0') + "<br>"});
    ASSERT_TRUE(startAndLoad());
    row("QER8")->CheckProcess->SetChecked(true);
    Click(form->ButtonIslem);

    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(DownloadTexts::HashMismatch)))
        << messages[0].toStdString();
    // Refused before setup: no setup run is recorded and the product stays uninstalled.
    EXPECT_TRUE(SetupRuns(prefix).empty());
    EXPECT_FALSE(row("QER8")->InstallerObject->Installed);
    EXPECT_TRUE(form->PanelSonuc->isVisible());
    EXPECT_EQ(form->LabelSonuc->Caption(), QString::fromUtf8("Yapılamayan: Qorvel ERP."));
    // The line takes its own room: the list above it shrinks rather than sliding under it.
    EXPECT_LE(form->sScrollBox1->geometry().bottom(), form->PanelSonuc->geometry().top() - 1);
    // The box and the download window are gone: the keyboard is the main window's again.
    EXPECT_TRUE(WaitFor([this] { return QApplication::activeWindow() == form.get(); }));
    EXPECT_TRUE(form->isAncestorOf(QApplication::focusWidget()));

    // A new list clears the last run's line: download-only on and off reloads it.
    Click(form->CheckBoxDownload);
    Click(form->CheckBoxDownload);
    ASSERT_TRUE(WaitFor([this] { return form->ButtonIslem->isVisible() && !form->Loading(); }));
    EXPECT_FALSE(form->PanelSonuc->isVisible());
}

// A "version.txt" beside the program that is not this load's (planted after the list was
// fetched) is never read: neither the hash the package is checked against nor the version
// the row shows after the run comes from it.
TEST_F(RunTest, AVersionFileThatIsNotThisLoadsIsNeverRead) {
    // The hash of the zip actually served; wrong is any value it cannot match.
    const std::string good = sha256Hex(packages.file("erp.zip"));
    const std::string wrong(64, '0');
    const struct {
        const char* name;
        std::string served, onDisk;  // the SHA256_QER8 values
        bool installed;
    } cases[] = {
        {"served hash wrong, stale one good", wrong, good, false},
        {"served hash good, stale one wrong", good, wrong, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web.setVersions({"SURUM_QER8=8.02.04<br>DOWNLOADLINK_QER8=" +
                         packages.url("/pkg/erp.zip").toStdString() +
                         "<br>SHA256_QER8=" + c.served + "<br>"});
        messages.clear();
        ASSERT_TRUE(startAndLoad());
        // Written after startAndLoad, so the file cannot have come from this load; its 9.99.99
        // would show on the row if it were read.
        qorvel::test::writeFile(app / "version.txt",
                                "SURUM_QER8=9.99.99\r\nSHA256_QER8=" + c.onDisk + "\r\n");
        row("QER8")->CheckProcess->SetChecked(true);
        form->CheckBoxHizli->SetChecked(true);
        Click(form->ButtonIslem);
        // The outcome follows the served hash only: the good stale hash does not save the first
        // case, the wrong one does not break the second.
        EXPECT_EQ(row("QER8")->InstallerObject->Installed, c.installed);
        EXPECT_EQ(messages.size(), c.installed ? 0 : 1) << messages.join("\n").toStdString();
        // The row shows the served 8.02.04, never the planted 9.99.99.
        EXPECT_EQ(row("QER8")->LabelLatest->Caption(), "8.02.04");
        // Destroys the window so the next pass's startAndLoad builds and loads a new one.
        form.reset();
    }
}

// A setup cancelled in its own window shows no box of ours: the line after the run says why
// the product was not done.
TEST_F(RunTest, SetupCancelledInItsWindowIsExplainedInTheSummary) {
    setEnv("QORVEL_DEMO_SETUP_ANSWER", "cancel");
    ASSERT_TRUE(startAndLoad());
    row("QER8")->CheckProcess->SetChecked(true);
    Click(form->ButtonIslem);

    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_FALSE(row("QER8")->InstallerObject->Installed);
    const QString line = form->LabelSonuc->Caption();
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("Yapılamayan: Qorvel ERP (") +
                                QString::fromUtf8(DownloadTexts::SetupNotApplied)))
        << line.toStdString();
    // The setup's exit code is part of the summary line.
    EXPECT_TRUE(line.contains(QString::fromUtf8(": 2."))) << "the setup's exit code";
}

TEST_F(RunTest, OneTickedProductIsInstalledAndItsRowRefreshed) {
    ASSERT_TRUE(startAndLoad());
    // Before the run the row shows the not-installed text; afterwards it shows the installed
    // version.
    EXPECT_EQ(row("QER8")->LabelInstalled->Caption(), QString::fromUtf8("Yüklü Değil"));
    row("QER8")->CheckProcess->SetChecked(true);
    form->CheckBoxHizli->SetChecked(true);
    Click(form->ButtonIslem);

    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // The counter is hit once per product actually processed.
    EXPECT_EQ(web.counterHits, std::vector<std::string>{"QER8"});
    EXPECT_EQ(packages.requests(), std::vector<std::string>{"/pkg/erp.zip"});
    EXPECT_EQ(SetupRuns(prefix),
              std::vector<std::string>{
                  R"([/RUN=false] [/DIR=C:\ZENTORA\Qorvel8] [/NOCANCEL] [/SILENT])"});
    TInstallerPanel* erp = row("QER8");
    EXPECT_EQ(form->LabelSonuc->Caption(), QString::fromUtf8("Yapılan: Qorvel ERP."));
    EXPECT_EQ(erp->LabelInstalled->Caption(), "8.02.04");
    // After success the tick is cleared and the row counts as up to date.
    EXPECT_FALSE(erp->CheckProcess->Checked());
    EXPECT_TRUE(erp->InstallerObject->UptoDate);
    EXPECT_TRUE(form->isVisible());
    // A run refreshes the row it processed without fetching the catalogue again.
    EXPECT_EQ(web.catalogueRequests, 1) << "the list is not loaded again after a run";
}

TEST_F(RunTest, NothingTickedTellsSo) {
    ASSERT_TRUE(startAndLoad());
    Click(form->ButtonIslem);
    // With nothing ticked the run stops at this message, before any counter hit or download.
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(
                            "Yapılacak herhangi bir yükleme veya güncelleme işlemi bulunamadı.")});
    EXPECT_TRUE(packages.requests().empty());
    EXPECT_TRUE(web.counterHits.empty());
}

TEST_F(RunTest, AnotherRunHoldingTheMachinesLockRunsNothing) {
    ASSERT_TRUE(startAndLoad());
    TRunLock other;  // a qorvel-update or another window in the middle of its run
    // The test's lock must succeed first, so the window's run is the one that finds the machine
    // busy.
    ASSERT_TRUE(other.TryLock());
    row("QER8")->CheckProcess->SetChecked(true);
    Click(form->ButtonIslem);
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(RunLockTexts::Busy)});
    EXPECT_TRUE(packages.requests().empty());
    EXPECT_TRUE(web.counterHits.empty());
    // A refused run keeps the user's ticks.
    EXPECT_TRUE(row("QER8")->CheckProcess->Checked());
}

TEST_F(RunTest, DownloadOnlyModeSavesIntoTheChosenFolderAndLeavingItReloads) {
    ASSERT_TRUE(startAndLoad());
    Click(form->CheckBoxDownload);
    // Download-only hides the quick-install box and renames the button and every row's box,
    // clearing all ticks.
    EXPECT_FALSE(form->CheckBoxHizli->isVisible());
    EXPECT_EQ(form->ButtonIslem->Caption(), QString::fromUtf8("İndir"));
    for (const char* code : {"QER8", "QST8", "QIS8"}) {
        SCOPED_TRACE(code);
        TsCheckBox* box = row(code)->CheckProcess;
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->Caption(), QString::fromUtf8("İndir"));
        EXPECT_FALSE(box->Checked());
    }
    row("QER8")->CheckProcess->SetChecked(true);

    {
        // Scoped so the cancelling answerer is restored before the next one is installed.
        FolderAnswer cancel(std::nullopt);
        Click(form->ButtonIslem);
        EXPECT_EQ(cancel.titles, QStringList{QString::fromUtf8("İndirme Klasörü Seçiniz")});
        // A cancelled folder dialog ends the run before any download.
        EXPECT_TRUE(packages.requests().empty()) << "a cancelled folder dialog ends the run";
        EXPECT_TRUE(messages.isEmpty());
    }

    TempDir folder;
    FolderAnswer chosen(Q(folder.path()));
    Click(form->ButtonIslem);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // Saved as "<product name> <version>.zip", byte for byte the served package.
    EXPECT_EQ(readFile(folder / "Qorvel ERP 8.02.04.zip"), packages.file("erp.zip"));
    EXPECT_TRUE(SetupRuns(prefix).empty()) << "nothing is set up in download-only mode";
    TsCheckBox* erp = row("QER8")->CheckProcess;
    EXPECT_EQ(erp->Caption(), QString::fromUtf8("İndirildi"));
    EXPECT_FALSE(erp->Checked());
    // A downloaded row is unticked and disabled, so the same product cannot be downloaded twice in
    // this mode.
    EXPECT_FALSE(erp->isEnabled());

    Click(form->CheckBoxDownload);
    EXPECT_TRUE(form->CheckBoxHizli->isVisible());
    EXPECT_EQ(form->ButtonIslem->Caption(), QString::fromUtf8("İşleme Başla"));
    // Leaving download-only mode fetches the catalogue a second time and restores the install
    // captions.
    EXPECT_EQ(web.catalogueRequests, 2);
    ASSERT_TRUE(WaitFor([this] { return !form->Loading() && row("QER8"); }));
    EXPECT_EQ(row("QER8")->CheckProcess->Caption(), QString::fromUtf8("Yükle"));
}

TEST_F(RunTest, SelfUpdateStartsTheNewSetupThroughTheShellAndClosesTheWindow) {
    ASSERT_TRUE(startAndLoad());
    row("QIS8")->CheckProcess->SetChecked(true);
    // ERP comes before the installer in the list, so it is downloaded and set up first; the
    // self-update follows.
    row("QER8")->CheckProcess->SetChecked(true);  // before the installer in the list
    form->CheckBoxHizli->SetChecked(true);
    Click(form->ButtonIslem);

    EXPECT_EQ(messages,
              QStringList{QString::fromUtf8("Tamam butonuna bastıktan sonra Qorvel "
                                            "Installer programı kendisini güncelleyecek.")});
    ASSERT_EQ(shell.requests.size(), 1u);
    const os::ShellRequest& r = shell.requests[0];
    EXPECT_EQ(r.verb, "open");
    // The switches follow the quick-install box; without it they are empty, as the next test
    // shows.
    EXPECT_EQ(r.parameters, "/NOCANCEL /SILENT");
    EXPECT_EQ(r.directory, "");
    EXPECT_EQ(r.show, 5);
    // The new installer's setup is unpacked under the temporary folder's setup subfolder and
    // started from there.
    EXPECT_EQ(QString::fromStdString(r.file),
              TempFolder() + "setup" + PathDelim() + "QIS8setup.exe");
    EXPECT_EQ(readFile(fs::path(r.file)), "the new installer");
    // The window closes so the new setup can replace the program.
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(packages.requests(), (std::vector<std::string>{"/pkg/erp.zip", "/pkg/kurulum.zip"}));
    // Only the ERP setup goes through the setup runner; the installer's own goes through the
    // shell.
    EXPECT_EQ(SetupRuns(prefix).size(), 1u) << "the installer's own setup is the shell's";
}

TEST_F(RunTest, SelfUpdateWithoutQuickInstallHasNoSwitches) {
    ASSERT_TRUE(startAndLoad());
    row("QIS8")->CheckProcess->SetChecked(true);
    Click(form->ButtonIslem);
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].parameters, "");
    EXPECT_FALSE(form->isVisible());
}

// Each help topic that leaves the program reaches the shell; the popup carries the window's
// help icon.
TEST_F(RunTest, HelpButtonTopicsReachTheShell) {
    ASSERT_TRUE(startAndLoad());
    // At least three icons, so index 2, which the popup's header must use, exists.
    ASSERT_GT(form->ImageList1->Count(), 2);
    const std::string web = form->Settings->Server().WebAddress.toStdString();
    const struct {
        int tag;
        std::string file;
    } cases[] = {
        {2, web + "/bilgibankasi/index.php?qorvel-programi-kurulum-talimati/190/m"},
        {3, (AppFolder() + "qorvelkurulum.pdf").toStdString()},
        {4, web + "/bilgibankasi"},
        {6, web + "/bilgibankasi/index.php?qorvel-8-upgrade-islemleri/604/m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        shell.requests.clear();
        TZTFormHeader* header = nullptr;
        // Queued anew each pass, before the click that shows the popup.
        OnNextModal([&](QWidget* modal) {
            auto* popup = qobject_cast<TYardimPopup*>(modal);
            ASSERT_NE(popup, nullptr);
            header = popup->ZTFormHeader1;
            // The popup's header shares the main window's image list rather than a copy of it.
            EXPECT_EQ(header->ImageList(), form->ImageList1);
            EXPECT_EQ(header->ImageIndex(), 2);
            EXPECT_EQ(popup->windowTitle(), form->windowTitle());
            for (TsButton* b : popup->findChildren<TsButton*>())
                if (b->Tag() == c.tag)
                    b->click();
        });
        Click(form->ButtonYardim);
        EXPECT_NE(header, nullptr);
        ASSERT_EQ(shell.requests.size(), 1u);
        EXPECT_EQ(shell.requests[0].file, c.file);
        EXPECT_EQ(shell.requests[0].show, os::SwShowNormal);
    }
}

TEST_F(RunTest, ContactTopicShowsTheAboutBoxWithTheProgramsParticulars) {
    ASSERT_TRUE(startAndLoad());
    QString caption;
    OnNextModal([&](QWidget* popup) {
        // The click only closes the popup; the about box opens after the popup's loop ends, so its
        // handler can still be queued after this click.
        static_cast<TYardimPopup*>(popup)->sButton3->click();
        OnNextModal(
            [&](QWidget* about) {
                caption = about->windowTitle();
                ASSERT_NE(qobject_cast<TAboutF*>(about), nullptr);
                static_cast<TAboutF*>(about)->ButtonTamam->click();
            },
            popup);
    });
    Click(form->ButtonYardim);
    // The about box carries the main window's title, and the contact topic makes no shell request.
    EXPECT_EQ(caption, form->windowTitle());
    EXPECT_TRUE(shell.requests.empty());
}

TEST_F(RunTest, InstallTypeDialogHelpShowsTheHelpTextAndTheDialogStaysOpen) {
    ASSERT_TRUE(startAndLoad());
    bool helpShown = false, dialogAgain = false;
    // Three modals in turn: the install type dialog, the help text over it, then the dialog again
    // once the help text is closed.
    OnNextModal([&](QWidget* modal) {
        auto* dialog = static_cast<TK_KurulumTipF*>(modal);
        OnNextModal(
            [&, dialog](QWidget* help) {
                helpShown = qobject_cast<TYardimF*>(help) != nullptr;
                EXPECT_TRUE(dialog->isVisible());
                // The help text is owned by the install type dialog, which stays visible under it.
                EXPECT_EQ(help->parentWidget(), dialog);
                OnNextModal(
                    [&, dialog](QWidget* back) {
                        dialogAgain = back == dialog;
                        // sButton4 closes the install type dialog without a change, so no new list
                        // is fetched.
                        static_cast<TK_KurulumTipF*>(back)->sButton4->click();
                    },
                    help);
                static_cast<TYardimF*>(help)->ButtonTamam->click();
            },
            dialog);
        // Clicked after the nested handlers are queued, since the help text opens inside this
        // click.
        dialog->ButtonYardim->click();
    });
    Click(form->ButtonInstallType);
    EXPECT_TRUE(helpShown);
    EXPECT_TRUE(dialogAgain) << "after the help text the install type dialog is still up";
    EXPECT_EQ(web.catalogueRequests, 1) << "cancelled: nothing changes";
}

}  // namespace
