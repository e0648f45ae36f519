// The main window against a stand-in web server on 127.0.0.1: first run, the list load and
// its failures, the rows, the licence notice, closing during a fetch.

#include <functional>

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>

#include "UiTestSupport.h"
#include "installer/base/DocumentLines.h"
#include "installer/base/RunLog.h"
#include "installer/ui/K_KontrolPanelBilgiU.h"
#include "installer/ui/K_KurulumTipU.h"
#include "platform/controls/Skin.h"
#include "platform/os/Process.h"
#include "platform/os/Registry.h"
#include "support/ScopedEnv.h"
#include "support/ScopedShellHook.h"
#include "support/qt/LayoutCheck.h"

namespace {

using namespace qorvel::test;
// The no-server text that starts every failure message.
const QString NoServer = QString::fromUtf8("Sunucuya bağlanılamadı. Daha sonra tekrar deneyiniz.");

// A catalogue of four products with a version list naming three of them.
class LoadTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        web.setCatalogue({CatalogueBody({CatalogueLine("Qorvel ERP", "QER8", "ERP"),
                                         CatalogueLine("Qorvel Stok", "QST8", "Stok"),
                                         CatalogueLine("Qorvel Rapor", "QRM8", "Rapor"),
                                         CatalogueLine("Qorvel Kurulum", "QIS8", "Kurulum")})});
        // QRM8 is missing from the version list, and QER8 also carries a download link to loopback
        // port 1.
        web.setVersions(
            {"SURUM_QER8=8.02.04<br>DOWNLOADLINK_QER8=http://127.0.0.1:1/qer8.zip<br>"
             "SURUM_QST8=8.02.04<br>SURUM_QIS8=8.02.05<br>"});
    }
};

// With empty settings the install-type dialog comes first. Answering it with sButton4 closes the
// window before any request is made and saves no INSTALLTYPE.
TEST_F(LoadTest, FirstRunCancelClosesWithoutAskingTheServer) {
    writeSettings("");
    OnNextModal([](QWidget* dialog) { static_cast<TK_KurulumTipF*>(dialog)->sButton4->click(); });
    start();
    ASSERT_TRUE(WaitFor([this] { return !form->isVisible(); }));
    EXPECT_EQ(web.requests(), 0);
    EXPECT_FALSE(readFile(app / "settings.ini").find("INSTALLTYPE") != std::string::npos);
}

// INSTALLTYPE=-1 counts as not yet chosen. The script is: choose client, cancel the control panel
// dialog, get asked again, choose sButton3. The result saved is INSTALLTYPE=3.
TEST_F(LoadTest, FirstRunClientThenCancelledControlPanelAsksAgainAndSavesAfterTheLoop) {
    writeSettings("INSTALLTYPE=-1\r\n");
    std::string settingsWhileAsking;
    // Each handler queues the answer for the next dialog before it clicks its own button, so the
    // dialog that follows is answered too.
    OnNextModal([&](QWidget* dialog) {
        static_cast<TK_KurulumTipF*>(dialog)->sButton2->click();  // client
        OnNextModal(
            [&](QWidget* panel) {
                settingsWhileAsking = readFile(app / "settings.ini");
                static_cast<TK_KontrolPanelBilgiF*>(panel)->ButtonVazgec->click();
                OnNextModal(
                    [](QWidget* again) { static_cast<TK_KurulumTipF*>(again)->sButton3->click(); },
                    panel);
            },
            dialog);
    });
    ASSERT_TRUE(startAndLoad());
    EXPECT_NE(settingsWhileAsking.find("INSTALLTYPE=-1"), std::string::npos)
        << "the choice is kept in memory until the loop ends";
    // Keys keep their place; those new to the file follow in the settings' own order.
    EXPECT_NE(readFile(app / "settings.ini")
                  .find("[ZtStored]\r\nKPIP=127.0.0.1\r\nINSTALLTYPE=3\r\nKPGUNCELLEMEPORT=3056"
                        "\r\nSURUCU=C\r\n"),
              std::string::npos)
        << readFile(app / "settings.ini");
    EXPECT_EQ(form->ButtonInstallType->Caption(), QString::fromUtf8("Sunucu - İstemci Kurulumu"));
    // The whole dialog loop leads to only one catalogue load.
    EXPECT_EQ(web.catalogueRequests, 1);
}

// After one load the window is 740 wide and after ReloadProducts 741. There are four rows,
// including QRM8, which the version list leaves out.
TEST_F(LoadTest, WindowDesign) {
    ASSERT_TRUE(startAndLoad());
    TAnaFormF& f = *form;
    EXPECT_EQ(f.windowTitle(), "ZENTORA Qorvel Installer s8.02.04");
    EXPECT_EQ(f.BetaSuffix(), "");
    EXPECT_EQ(f.height(), 621);
    EXPECT_EQ(f.width(), 740) << "every load widens the window by one pixel";
    EXPECT_FALSE(f.PanelWait->isVisible());
    EXPECT_EQ(f.ButtonInstallType->Caption(), "Sunucu Kurulumu");
    EXPECT_EQ(f.ProductList.size(), 4);
    EXPECT_TRUE(QFile::exists(QDir(Q(app.path())).filePath("version.txt")));
    f.ReloadProducts();
    EXPECT_EQ(f.width(), 741);
    EXPECT_EQ(f.ProductList.size(), 4) << "a reload replaces the rows";
    // The scroll box holds exactly four panels after the reload, so the old panels are removed
    // rather than kept alongside the new ones.
    EXPECT_EQ(f.sScrollBox1->Content()->findChildren<TInstallerPanel*>().size(), 4);
}

// What a person sees once the list is shown, with the Turkish texts and with the demo's
// English file: no control covers another, none is cut off by its parent, every caption fits.
TEST_F(LoadTest, NothingOverlapsOrIsClippedInEitherLanguage) {
    // The fonts and the skin the program itself starts with.
    qorvel::skin::InstallFontSubstitutes();
    qorvel::skin::SetActive(true);
    // The Turkish pass runs first, so the copied English file only affects the second pass.
    // Resetting the form lets the next startAndLoad build a fresh window.
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Turkish");
        if (english)
            fs::copy_file(QORVEL_TEST_DATA "/../../demo/language.lng", app / "language.lng",
                          fs::copy_options::overwrite_existing);
        ASSERT_TRUE(startAndLoad());
        // Each entry describes one overlap, clip or caption that does not fit; an empty list
        // passes.
        const QStringList problems = LayoutProblems(form.get());
        EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        form.reset();
    }
}

TEST(MainWindowTitle, BetaSuffixOnlyForElevenCharacters) {
    struct Case {
        const char* version;
        const char* suffix;
    };
    for (const Case& c : {Case{"s8.02.04", ""}, Case{"s8.02.04.03", " (Beta-03)"},
                          Case{"s8.02.04.3", ""}, Case{"s8.02.04.123", ""}}) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(TAnaFormF::BetaSuffixOf(c.version), c.suffix);
    }
}

TEST_F(LoadTest, EnglishLanguageFileTranslatesTheWindow) {
    // The first line names the language; each line after it maps a Turkish text to its
    // translation. "Sunucu" and "Kurulumu" are translated separately and together make "Server
    // Installation".
    writeFile(app / "language.lng",
              "English\r\nİşleme Başla=Start Processing\r\nSunucu=Server\r\n"
              "Kurulumu=Installation\r\nProgram Adı=Program Name\r\n");
    ASSERT_TRUE(startAndLoad());
    EXPECT_FALSE(form->TurkishTexts);
    EXPECT_EQ(form->ButtonIslem->Caption(), "Start Processing");
    EXPECT_EQ(form->sLabel2->Caption(), "Program Name");
    EXPECT_EQ(form->ButtonInstallType->Caption(), "Server Installation");
    EXPECT_EQ(form->windowTitle(), "ZENTORA Qorvel Installer s8.02.04");
    // "Qorvel ERP EN" does not appear in the language file, so the row name comes from somewhere
    // else.
    EXPECT_EQ(row("QER8")->LabelProgramAdi->Caption(), "Qorvel ERP EN");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LoadTest, LogoOpensTheHomePageFromTheSettings) {
    ScopedShellHook shell;
    ASSERT_TRUE(startAndLoad());
    QTest::mouseClick(form->Image2, Qt::LeftButton);
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].file, web.base() + "/home");
}

// settings.ini's home page reaches the shell only as a web address: a bare host name gets
// "http://", a program, UNC or file path opens nothing.
TEST_F(LoadTest, LogoOpensOnlyAWebAddress) {
    struct Case {
        std::string home;
        std::string opened;  // empty: nothing
    };
    for (const Case& c : {Case{"qorvel.example", "http://qorvel.example"},
                          Case{"HTTPS://qorvel.example/tr", "HTTPS://qorvel.example/tr"},
                          Case{"/usr/bin/xcalc", ""}, Case{"\\\\server\\share\\run.exe", ""},
                          Case{"C:\\Windows\\notepad.exe", ""}, Case{"file:///etc/passwd", ""}}) {
        SCOPED_TRACE(c.home);
        // Settings are rewritten for each case, and the form is reset at the end, so each home
        // page is read by a new window.
        writeFile(app / "settings.ini", "[Server]\r\nWebAddress=" + web.base() + "\r\nHomePage=" +
                                            c.home + "\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n");
        ScopedShellHook shell;
        ASSERT_TRUE(startAndLoad());
        QTest::mouseClick(form->Image2, Qt::LeftButton);
        if (c.opened.empty()) {
            EXPECT_TRUE(shell.requests.empty());
        } else {
            ASSERT_EQ(shell.requests.size(), 1u);
            EXPECT_EQ(shell.requests[0].file, c.opened);
        }
        form.reset();
    }
}

// A link that nothing opens shows nothing, as on Windows; the run log says why, also when
// the desktop's opener fails only after the click has returned.
TEST_F(LoadTest, ALinkNothingOpensIsInTheRunLog) {
    const struct {
        const char* name;
        const char* opener;  // the script standing in for xdg-open; nullptr: none on PATH
        const char* why;
    } cases[] = {
        {"the opener finds no handler", "#!/bin/sh\nexit 4\n", "xdg-open ended with exit status 4"},
        {"no opener", nullptr, "no xdg-open (xdg-utils) on PATH"},
    };
    // The list is loaded once. Each case then points PATH at a fresh temporary directory that
    // holds only its script, or nothing.
    ASSERT_TRUE(startAndLoad());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir bin;
        if (c.opener) {
            writeFile(bin / "xdg-open", c.opener);
            // owner_all makes the script runnable.
            fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        }
        ScopedEnv path("PATH", bin.path().string());
        // Removing the run log first ensures the matched line was written by this click.
        fs::remove(RunLog::FilePath().toStdString());
        QTest::mouseClick(form->Image2, Qt::LeftButton);
        const std::string line = "nothing opened " + web.base() + "/home: " + c.why;
        std::string log;
        // Polls for up to 10000 ms because the opener can fail after the click has already
        // returned.
        EXPECT_TRUE(WaitFor(
            [&] {
                const fs::path file = RunLog::FilePath().toStdString();
                log = fs::exists(file) ? readFile(file) : std::string();
                return log.find(line) != std::string::npos;
            },
            10000))
            << log;
    }
}

// Forty rows make the list taller than its view. The wait on a maximum above 100 lets the layout
// settle before scrolling.
TEST_F(LoadTest, WheelScrollsTheListBy24PixelsPerNotch) {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(CatalogueLine("P" + std::to_string(i), "QP" + std::to_string(i), "P"));
    web.setCatalogue({CatalogueBody(lines)});
    ASSERT_TRUE(startAndLoad());
    QScrollBar* bar = form->sScrollBox1->verticalScrollBar();
    ASSERT_TRUE(WaitFor([bar] { return bar->maximum() > 100; }));
    // An angle delta of -240 is two notches of 120, so scrolling down moves 2 × 24 = 48. One
    // wheel-up then brings the bar back to 24.
    QWheelEvent down(QPointF(50, 50), QPointF(50, 50), {}, QPoint(0, -240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form->sScrollBox1->viewport(), &down);
    EXPECT_EQ(bar->value(), 48);
    form->FormMouseWheelUp();
    EXPECT_EQ(bar->value(), 24);
}

// The two statuses are the HTTP codes the server returns for each document. refused points
// WebAddress at a closed loopback port instead.
struct FailureCase {
    const char* name;
    const char* address;  // in the address line under the text
    const char* reason;   // in the reason line below it
    int catalogueStatus;
    int versionStatus;
    bool refused;
    bool developer;
    bool messageShown;
    bool terminated;
    bool listShown;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FetchFailureTest : public LoadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FetchFailureTest, TellsTheUserAndEnds) {
    const FailureCase& c = GetParam();
    if (c.refused) {
        const int port = closedLoopbackPort();
        ASSERT_GT(port, 0);
        writeFile(app / "settings.ini",
                  "[Server]\r\nWebAddress=http://127.0.0.1:" + std::to_string(port) +
                      "\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n");
    }
    // Lower case here against DEVHOST36 in the signed test; both are expected to count as
    // developer machines.
    if (c.developer) {
        auto key = qorvel::os::RegKey::create(
            "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName");
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->writeString("ComputerName", "devhost36"));
    }
    std::string catalogue = CatalogueBody({CatalogueLine("Qorvel ERP", "QER8", "ERP")});
    // Only CatalogueTooLarge pads its body to one byte over MaxDocumentSize, which its reason
    // reports as the 16 MiB limit.
    if (std::string_view(c.name) == "CatalogueTooLarge")
        catalogue.resize(MaxDocumentSize + 1, '=');
    web.setCatalogue({catalogue, c.catalogueStatus});
    web.setVersions({"SURUM_QER8=8.02.04", c.versionStatus});
    // In every case installerprg.txt must be gone afterwards. version.txt must be gone only when
    // the version list fails.
    writeFile(app / "installerprg.txt", "old");
    writeFile(app / "version.txt", "SURUM_QER8=1.0\r\n");
    start();
    ASSERT_TRUE(WaitFor(
        [&] { return terminated > 0 || !form->isVisible() || form->ButtonIslem->isVisible(); }));
    QTest::qWait(0);  // a posted close request
    // A shown message has four lines: the text, the address, the reason, and where the address was
    // read from.
    ASSERT_EQ(messages.size(), c.messageShown ? 1 : 0) << messages.join("|").toStdString();
    if (c.messageShown) {
        const QStringList parts = messages.first().split('\n');
        ASSERT_EQ(parts.size(), 4) << messages.first().toStdString();
        EXPECT_EQ(parts[0], NoServer);
        // The address ends in the path of the document that failed: installerprg_8.php for the
        // catalogue, prg=all for the version list.
        EXPECT_TRUE(parts[1].startsWith("Adres: http://127.0.0.1:")) << parts[1].toStdString();
        EXPECT_TRUE(parts[1].endsWith(QString::fromUtf8(c.address))) << parts[1].toStdString();
        EXPECT_TRUE(parts[2].contains(QString::fromUtf8(c.reason))) << parts[2].toStdString();
        EXPECT_EQ(parts[3], QString::fromUtf8("Sunucu adresi settings.ini dosyasının [Server] "
                                              "bölümündeki WebAddress değerinden okundu."));
    }
    // By the table, catalogue failures end the program and version-list failures do not. Only the
    // developer case still shows the list.
    EXPECT_EQ(terminated > 0, c.terminated);
    EXPECT_EQ(form->ButtonIslem->isVisible(), c.listShown);
    EXPECT_FALSE(fs::exists(app / "installerprg.txt"));
    if (c.versionStatus != 200) {
        EXPECT_FALSE(fs::exists(app / "version.txt")) << "no earlier list is used";
    }
    if (c.listShown) {
        ASSERT_EQ(form->ProductList.size(), 1);
        // On a developer machine the row stays, and its latest-version caption shows the text used
        // when no version was fetched.
        EXPECT_EQ(row("QER8")->LabelLatest->Caption(), QString::fromUtf8("Alınamadı."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FetchFailureTest,
    ::testing::Values(
        FailureCase{"Catalogue404", "installerprg_8.php", "Sunucu 404 Not Found yanıtını verdi.",
                    404, 200, false, false, true, true, false},
        FailureCase{"Catalogue500", "installerprg_8.php",
                    "Sunucu 500 Internal Server Error yanıtını verdi.", 500, 200, false, false,
                    true, true, false},
        FailureCase{"CatalogueRefused", "installerprg_8.php", "Sunucu bağlantıyı kabul etmedi.",
                    200, 200, true, false, true, true, false},
        FailureCase{"CatalogueTooLarge", "installerprg_8.php",
                    "Gelen belge 16 MiB sınırından büyük.", 200, 200, false, false, true, true,
                    false},
        FailureCase{"VersionList404", "prg=all", "Sunucu 404 Not Found yanıtını verdi.", 200, 404,
                    false, false, true, false, false},
        FailureCase{"VersionList500", "prg=all", "500 Internal Server Error", 200, 500, false,
                    false, true, false, false},
        FailureCase{"DeveloperKeepsTheList", "prg=all", "404 Not Found", 200, 404, false, true,
                    true, false, true}),
    [](const auto& p) { return std::string(p.param.name); });

// The reason under the message is a translated text too; the address and the status are its
// values.
TEST_F(LoadTest, FailureReasonIsTranslated) {
    // Each line of the message has its own entry. The %1 in the address and status entries is
    // filled with the address and with "404 Not Found".
    writeFile(app / "language.lng",
              "English\r\nSunucuya bağlanılamadı. Daha sonra tekrar deneyiniz.=No server.\r\n"
              "Adres: %1=Address: %1\r\nSunucu %1 yanıtını verdi.=The server answered %1.\r\n"
              "Sunucu adresi settings.ini dosyasının [Server] bölümündeki WebAddress değerinden "
              "okundu.=From settings.ini.\r\n");
    web.setCatalogue({"", 404});
    start();
    ASSERT_TRUE(WaitFor([&] { return terminated > 0; }));
    ASSERT_EQ(messages.size(), 1);
    const QStringList parts = messages.first().split('\n');
    ASSERT_EQ(parts.size(), 4) << messages.first().toStdString();
    EXPECT_EQ(parts[0], "No server.");
    EXPECT_TRUE(parts[1].startsWith("Address: http://127.0.0.1:")) << parts[1].toStdString();
    EXPECT_EQ(parts[2], "The server answered 404 Not Found.");
    EXPECT_EQ(parts[3], "From settings.ini.");
}

TEST_F(LoadTest, VersionListFailureClosesTheWindow) {
    // A failed version list hides the window, and its message opens with the no-server text and a
    // line break.
    web.setVersions({"", 404});
    start();
    ASSERT_TRUE(WaitFor([this] { return !form->isVisible(); }));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(NoServer + "\n")) << messages.first().toStdString();
}

// duringVersions chooses which fetch is delayed; byCloseBox chooses closing the window over the
// cancel button.
struct CancelCase {
    const char* name;
    bool duringVersions;
    bool byCloseBox;
};
void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class CancelTest : public LoadTest, public ::testing::WithParamInterface<CancelCase> {};

// The window closes while a fetch is inside Get: no message, the products freed by the close
// are never touched again, the program ends.
TEST_P(CancelTest, EndsQuietly) {
    const CancelCase& c = GetParam();
    // The 3000 ms delay keeps the request open long enough for the close to land while it is still
    // waiting.
    if (c.duringVersions)
        web.setVersions({"SURUM_QER8=8.02.04", 200, 3000ms});
    else
        web.setCatalogue(
            {CatalogueBody({CatalogueLine("Qorvel ERP", "QER8", "ERP")}), 200, 3000ms});
    // The request counter of whichever document is delayed; its first increment signals that the
    // fetch has begun.
    std::atomic<int>& waited = c.duringVersions ? web.versionRequests : web.catalogueRequests;
    // Acts from inside the fetch's own event loop, while the request is inside Get.
    WhenTrue([&] { return waited > 0; },
             [&] {
                 // The timer takes the form as its context, so Qt drops it if the form is
                 // destroyed before it fires.
                 QTimer::singleShot(50, form.get(), [&] {
                     if (c.byCloseBox)
                         form->close();
                     else
                         form->SpeedButtonConnectCancel->click();
                 });
             });
    start();
    // Waits for the window to be hidden and the load to be over. Then: no message, no rows, no
    // TInstallerObject left under the form, and the program ended.
    ASSERT_TRUE(WaitFor([this] { return !form->isVisible() && !form->Loading(); }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_TRUE(form->ProductList.isEmpty());
    EXPECT_TRUE(form->findChildren<TInstallerObject*>().isEmpty());
    EXPECT_GT(terminated, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelTest,
                         ::testing::Values(CancelCase{"CatalogueCancel", false, false},
                                           CancelCase{"CatalogueCloseBox", false, true},
                                           CancelCase{"VersionsCancel", true, false},
                                           CancelCase{"VersionsCloseBox", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(LoadTest, InstallTypeClickDuringALoadIsIgnored) {
    ASSERT_TRUE(startAndLoad());
    // The reload's version request is delayed 500 ms, so the click at the second version request
    // falls inside a running load.
    web.setVersions({"SURUM_QER8=8.02.04", 200, 500ms});
    bool clicked = false, loadingAtClick = false, dialogShown = false;
    QPointer<QTimer> watcher;
    WhenTrue([this] { return web.versionRequests == 2; },
             [&] {
                 clicked = true;
                 loadingAtClick = form->Loading();
                 watcher = OnNextModal([&](QWidget* dialog) {
                     dialogShown = true;
                     static_cast<TK_KurulumTipF*>(dialog)->sButton4->click();
                 });
                 form->ButtonInstallTypeClick();
             });
    // The checks right after this rely on ReloadProducts returning only once its load, including
    // the click, is over.
    form->ReloadProducts();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(loadingAtClick);
    EXPECT_FALSE(dialogShown) << "a second load on the same client would have started";
    delete watcher.data();
    // Two catalogue requests: the first load and this reload. The ignored click started none.
    EXPECT_EQ(web.catalogueRequests, 2);
    EXPECT_TRUE(form->ButtonIslem->isVisible());
}

TEST_F(LoadTest, InstallTypeChangeToClientSavesAndReloads) {
    // QER8 8.02.03 is installed, one version behind the published 8.02.04, so its row offers an
    // update.
    install("QER8", "8.02.03", "ERP");
    ASSERT_TRUE(startAndLoad());
    EXPECT_EQ(row("QER8")->CheckProcess->Caption(), "Güncelle");
    OnNextModal([](QWidget* dialog) {
        static_cast<TK_KurulumTipF*>(dialog)->sButton2->click();
        OnNextModal(
            [](QWidget* panel) {
                auto* kp = static_cast<TK_KontrolPanelBilgiF*>(panel);
                kp->EditPORT->SetValue(4000);
                kp->ButtonTamam->click();
            },
            dialog);
    });
    form->ButtonInstallType->click();
    // Choosing client with port 4000 saves the settings and loads the list again: catalogue
    // request 2.
    ASSERT_TRUE(WaitFor([this] { return web.catalogueRequests == 2 && !form->Loading(); }));
    const std::string saved = readFile(app / "settings.ini");
    EXPECT_NE(saved.find("INSTALLTYPE=2"), std::string::npos);
    EXPECT_NE(saved.find("KPGUNCELLEMEPORT=4000"), std::string::npos);
    EXPECT_EQ(form->ButtonInstallType->Caption(), QString::fromUtf8("İstemci Kurulumu"));
    // On a client the installed row becomes ServerUpdateOnly and points at the control panel on
    // the new port.
    EXPECT_EQ(row("QER8")->InstallerObject->RowState.Kind, TRowKind::ServerUpdateOnly);
    EXPECT_EQ(row("QER8")->InstallerObject->KontrolPanelAdres, "http://127.0.0.1:4000");
}

TEST_F(LoadTest, InstallTypeChangeCancelledChangesNothing) {
    ASSERT_TRUE(startAndLoad());
    OnNextModal([](QWidget* dialog) {
        static_cast<TK_KurulumTipF*>(dialog)->sButton2->click();
        OnNextModal(
            [](QWidget* panel) {
                static_cast<TK_KontrolPanelBilgiF*>(panel)->ButtonVazgec->click();
            },
            dialog);
    });
    // Cancelling the control panel dialog leaves settings.ini byte for byte unchanged and starts
    // no second load.
    const std::string before = readFile(app / "settings.ini");
    form->ButtonInstallType->click();
    EXPECT_EQ(readFile(app / "settings.ini"), before);
    EXPECT_EQ(web.catalogueRequests, 1);
}

TEST_F(LoadTest, VersionFileThatCannotBeWrittenStillShowsTheVersions) {
    // Versions are still shown from the fetched list, and the directory stays in place.
    fs::create_directory(app / "version.txt");  // nothing can be written under that name
    ASSERT_TRUE(startAndLoad());
    EXPECT_EQ(row("QER8")->LabelLatest->Caption(), "8.02.04");
    EXPECT_EQ(row("QIS8")->LabelLatest->Caption(), "8.02.05");
    EXPECT_TRUE(fs::is_directory(app / "version.txt"));
}

TEST_F(LoadTest, UnreadableLanguageFileStartsInTurkishAndSaysWhy) {
    // A directory in place of the language file gives one message naming the path, and the window
    // falls back to its Turkish texts.
    fs::create_directory(app / "language.lng");
    ASSERT_TRUE(startAndLoad());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8("Dil dosyası okunamadı")));
    EXPECT_TRUE(messages[0].contains(Q(app / "language.lng"))) << "names the file";
    EXPECT_TRUE(form->TurkishTexts);
    EXPECT_EQ(form->ButtonIslem->Caption(), QString::fromUtf8("İşleme Başla"));
    EXPECT_EQ(row("QER8")->LabelProgramAdi->Caption(), "Qorvel ERP");
}

// A machine whose registry cannot be read is not "nothing installed" without a word: the
// user is told once, with the reason, and the list still shows what the server says.
TEST_F(LoadTest, UnreadableRegistryIsToldOnceAndTheListStillShows) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"damaged file", [](const fs::path& f) { writeFile(f, "no registry export\r\n"); }},
        {"folder in its place",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_directory(f);
         }},
    };
    // Each case installs QER8, damages the registry file, then loads. remove_all clears the damage
    // so the next case installs into a fresh file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install("QER8", "8.02.03", "ERP");
        c.damage(prefix.registryFile());
        messages.clear();
        ASSERT_TRUE(startAndLoad());
        ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
        EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8("Kayıt defteri okunamadı")));
        // The newline must come after some text, so the reason sits on a line of its own.
        EXPECT_GT(messages[0].indexOf(u'\n'), 0) << "the reason follows";
        EXPECT_EQ(row("QER8")->LabelLatest->Caption(), "8.02.04");
        // The server's version still shows, but the product counts as not installed.
        EXPECT_FALSE(form->ProductList[0]->Installed);
        form.reset();
        fs::remove_all(prefix.registryFile());
    }
}

TEST_F(LoadTest, UnreadableSettingsAreReportedAndLeftAlone) {
    // With settings.ini unreadable the install-type dialog still comes, as on first run;
    // cancelling it closes the window.
    fs::remove(app / "settings.ini");
    fs::create_directory(app / "settings.ini");
    OnNextModal([](QWidget* dialog) { static_cast<TK_KurulumTipF*>(dialog)->sButton4->click(); });
    start();
    ASSERT_TRUE(WaitFor([this] { return !form->isVisible(); }));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8("Ayarlar dosyası okunamadı.")));
    EXPECT_TRUE(fs::is_directory(app / "settings.ini"));
}

TEST_F(LoadTest, StoredInstallTypeThatIsNoNumberAsksForOne) {
    // A stored type that is not a number is treated as unset: the dialog asks, and sButton1 saves
    // INSTALLTYPE=1.
    writeSettings("INSTALLTYPE=abc\r\n");
    OnNextModal([](QWidget* dialog) { static_cast<TK_KurulumTipF*>(dialog)->sButton1->click(); });
    ASSERT_TRUE(startAndLoad());
    EXPECT_NE(readFile(app / "settings.ini").find("INSTALLTYPE=1"), std::string::npos);
}

// The licence notice over the control panel's published and previous-generation versions.
struct NoticeCase {
    const char* name;
    const char* web;   // published QOK8 version
    const char* old;   // previous-generation control panel, "" for none
    bool client;       // no QOK8 row on a client
    bool shownBefore;  // the notice's state before the reload
    bool shown;
};
void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

class NoticeTest : public WindowTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeTest, ShownExactlyWhenUpdatingRenewsTheLicence) {
    const NoticeCase& c = GetParam();
    // A non-empty old version installs a previous-generation control panel under "Qorvel7".
    if (*c.old)
        install("Qorvel Kontrol Paneli 7", c.old, "KontrolPanel", "Qorvel7");
    writeSettings(c.client ? "INSTALLTYPE=2\r\n" : "INSTALLTYPE=1\r\n");
    web.setCatalogue({CatalogueBody({CatalogueLine("Kontrol Paneli", "QOK8", "KontrolPanel")})});
    web.setVersions({std::string("SURUM_QOK8=") + c.web});
    start();
    // Set after start but before the load finishes, so the load meets the case's earlier notice
    // state.
    form->PanelLisansUyari->setVisible(c.shownBefore);
    ASSERT_TRUE(WaitFor([this] { return form->ButtonIslem->isVisible(); }));
    // By the table, a server shows the notice for 8.03.01 with no old panel, and for 8.04.00 over
    // 7.12.01. It is hidden for 8.03.00 or when the old panel is already at 8.03.01. A client
    // leaves the notice as it was.
    EXPECT_EQ(form->PanelLisansUyari->isVisible(), c.shown);
    if (c.shown) {
        // The shown notice pushes sPanel2 down to 70 + 41 = 111.
        EXPECT_EQ(form->sPanel2->y(), 70 + 41);
        EXPECT_FALSE(form->sLabel1->Caption().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeTest,
    ::testing::Values(NoticeCase{"NewNoOld", "8.03.01", "", false, false, true},
                      NoticeCase{"NewerOldSeven", "8.04.00", "7.12.01", false, false, true},
                      NoticeCase{"OlderPublished", "8.03.00", "", false, true, false},
                      NoticeCase{"OldAlreadyAtChange", "8.03.01", "8.03.01", false, true, false},
                      NoticeCase{"ClientKeepsShown", "8.03.01", "", true, true, true},
                      NoticeCase{"ClientKeepsHidden", "8.03.01", "", true, false, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(WindowTest, EmptyCatalogueStaysInTheWaitingPanel) {
    // An empty catalogue leaves the waiting panel up. No version list is requested and no message
    // is shown.
    web.setCatalogue({""});
    start();
    ASSERT_TRUE(WaitFor([this] { return web.catalogueRequests == 1 && !form->Loading(); }));
    EXPECT_TRUE(form->PanelWait->isVisible());
    EXPECT_FALSE(form->ButtonIslem->isVisible());
    EXPECT_EQ(web.versionRequests, 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WindowTest, HostileCatalogueStaysInsideItsRows) {
    std::vector<std::string> lines;
    // The lines are a 10000-character name, control characters, a carriage return inside a name,
    // then 2000 ordinary products. The version list names none of them.
    lines.push_back(CatalogueLine(std::string(10000, 'W'), "QLONG", "Long"));
    lines.push_back(CatalogueLine("Tab\there\x01\x02 bell\x07", "QCTL", "Ctl"));
    lines.push_back("PROGRAM=Broken\rName,KODU=QBRK,DIZIN=B");
    for (int i = 0; i < 2000; ++i)
        lines.push_back(CatalogueLine("P" + std::to_string(i), "QP" + std::to_string(i), "P"));
    web.setCatalogue({CatalogueBody(lines)});
    web.setVersions({"SURUM_NOTHING=1.0"});
    ASSERT_TRUE(startAndLoad());
    // At least 2002 rows, since the line with the carriage return may or may not become one.
    EXPECT_GE(form->ProductList.size(), 2002);
    for (const char* code : {"QLONG", "QCTL"}) {
        SCOPED_TRACE(code);
        TInstallerPanel* r = row(code);
        ASSERT_TRUE(r);
        // Whatever its text, the name label keeps its 300 × 20 size inside the row. With no
        // version fetched, the row shows the not-fetched caption and hides its check box.
        EXPECT_EQ(r->LabelProgramAdi->size(), QSize(300, 20));
        EXPECT_TRUE(r->rect().contains(r->LabelProgramAdi->geometry()));
        EXPECT_EQ(r->LabelLatest->Caption(), QString::fromUtf8("Alınamadı."));
        EXPECT_FALSE(r->CheckProcess->isVisible());
    }
}

}  // namespace
