#include "installer/ui/DownloadU.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <fstream>

#include "installer/base/Genel.h"
#include "installer/list/InstallerClasses.h"
#include "installer/run/DownloadRunner.h"
#include "installer/run/ProcessingRun.h"
#include "installer/ui/RunView.h"
#include "platform/HttpCli.h"
#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/ControlsMisc.h"
#include "platform/controls/MessageBoxes.h"
#include "support/RunnerFixture.h"
#include "support/ScopedEnv.h"
#include "support/qt/MessageBoxRecorder.h"
#include "support/qt/NextBox.h"
#include "support/qt/Wait.h"
#include "ztlib/FileSearch.h"
#include "ztlib/ui/ZTFormHeader.h"
#include "ztlib/ui/ZtGenelU.h"

namespace {

namespace fs = std::filesystem;
using namespace qorvel::test;
using qorvel::MessageBoxRequest;
using qorvel::test::MessageBoxRecorder;

class DownloadFTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.put("erp.zip", zipBytes({{"qer8setup.exe", setupBytes(erpPayload())}}));
        server_.put("slow.zip", std::string(1024 * 1024, 's'));
        machine_.writeVersions(
            {"SURUM_QER8=8.02.04", "DOWNLOADLINK_QER8=" + server_.url("/pkg/erp.zip")});
        view_.Genel = &genel_;
        settings_.Drive = "C";
        settings_.WebAddress = server_.base();
        settings_.Host.ShowFailure = [this](TInstallerObject*, const QString& text,
                                            const QString& detail) {
            genel_.MesajBilgi(detail.isEmpty() ? text : text + "\n\n" + detail, 1, nullptr);
        };
        plan_.Policy = WindowRunPolicy(true);
    }
    // The window's run of one product, shown in a download window; `onWindow` is told when
    // the window is up. A watchdog ends a hung run.
    TRunOutcome run(TInstallerObject& product,
                    const std::function<void(TProcessingRun&, TDownloadF&)>& onWindow = {}) {
        TProcessingRun run(settings_);
        ShowRunInDownloadWindows(nullptr, run, view_);
        QObject::connect(&run, &TProcessingRun::ProductStarted, &run, [&] {
            window = qobject_cast<TDownloadF*>(QApplication::activeModalWidget());
            ASSERT_TRUE(window);
            if (onWindow)
                onWindow(run, *window);
        });
        QObject::connect(&run, &TProcessingRun::ProductRefreshed, &run,
                         [this](TInstallerObject* p) { refreshedWith_ = p->InstalledVersion; });
        Watchdog watchdog(60000, "the run did not end", [&run] { run.Stop(); });
        TRunPlan plan = plan_;
        plan.Products = {&product};
        return run.Run(plan);
    }

    PackageServer server_;
    RunnerMachine machine_;
    TZtGenelCmp genel_;
    TDownloadView view_;
    TRunSettings settings_;
    TRunPlan plan_;
    QPointer<TDownloadF> window;  // the last run's, until the event loop frees it
    QString refreshedWith_ = "not called";
};

TEST_F(DownloadFTest, Layout) {
    QWidget main;
    main.setWindowTitle("ZENTORA Qorvel Installer 8.0.0");
    TDownloadF w(&main, view_);
    EXPECT_EQ(w.windowTitle(), main.windowTitle());
    EXPECT_EQ(w.ZTFormHeader1->Title(), QString::fromUtf8("İndirme"));
    EXPECT_EQ(w.sButton1->Caption(), QString::fromUtf8("İptal Et"));
    QStringList captions;
    for (auto* label : w.findChildren<TsLabel*>(Qt::FindDirectChildrenOnly))
        captions << label->Caption();
    // The rows, then the step's line and the line of the package that comes ahead.
    EXPECT_EQ(captions, QStringList({"Program", ":", "...", QString::fromUtf8("Yüklü Sürüm"), ":",
                                     "...", QString::fromUtf8("Güncel Sürüm"), ":", "...",
                                     "Dosya Linki", ":", "...", "Dosya Boyutu", ":", "...",
                                     QString::fromUtf8("İndirilen"), ":", "..."}) +
                            QStringList({"", ""}));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.Error);
    // The window's run waits half a second after the counter, for the window's first paint.
    EXPECT_EQ(WindowRunPolicy(false).TransferDelayMs, 500);
}

// Values longer than their room stay inside the window, cut short with "..."; the line of
// the package that comes ahead cuts the product's name, not what it says of the package.
TEST_F(DownloadFTest, LongValuesStayInsideTheWindow) {
    const QString name = QString::fromUtf8(
        "Qorvel Ön Muhasebe ve Genel Muhasebe Kurumsal Sürüm, Şubeler ve Bayiler İçin");
    const QString link = QStringLiteral(
        "https://download.example.com.tr/qorvel/surum8/paketler/"
        "kurumsal/QorvelOnMuhasebeKurumsal8Kurulum.zip");
    QWidget main;
    TDownloadF w(&main, view_);
    TInstallerObject product(nullptr);
    product.ProgramAdi = name;
    product.DownloadAdres = link;
    w.InstallerObject = &product;
    w.FormShow();
    const struct {
        TLookAheadState state;
        int percent;
        const char* ending;  // how the next package's line ends
    } aheads[] = {
        {TLookAheadState::Transferring, 37, "): %37"},
        {TLookAheadState::Waiting, 0, "): diskte yer bekleniyor"},
    };
    for (const auto& ahead : aheads) {
        SCOPED_TRACE(ahead.ending);
        w.ShowLookAhead(ahead.state, ahead.percent, name);
        for (TsLabel* label : {w.LabelProgramAdi, w.LabelLink, w.LabelSonraki}) {
            SCOPED_TRACE(label->Caption().toStdString());
            EXPECT_TRUE(w.rect().contains(label->geometry()));
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->DisplayText()), label->width());
        }
        EXPECT_TRUE(
            w.LabelSonraki->DisplayText().startsWith(QString::fromUtf8("sonraki paket (Qorvel")));
        EXPECT_TRUE(w.LabelSonraki->DisplayText().endsWith(QString::fromUtf8(ahead.ending)))
            << w.LabelSonraki->DisplayText().toStdString();
    }
    EXPECT_TRUE(w.LabelProgramAdi->DisplayText().endsWith(QStringLiteral("…")) ||
                w.LabelProgramAdi->DisplayText().endsWith(QStringLiteral("...")));
    EXPECT_EQ(w.LabelLink->toolTip(), link) << "the whole link is a hover away";
}

TEST_F(DownloadFTest, OneProductEndToEnd) {
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"));
    // Each step as the window shows it: its line, and whether "İptal Et" can act.
    std::vector<std::pair<QString, bool>> steps;
    MessageBoxRecorder recorder(qorvel::mb::IdOk);
    const auto& boxes = recorder.shown;
    const TRunOutcome outcome = run(product, [&](TProcessingRun& r, TDownloadF& w) {
        w.RunIndex = 2;
        w.RunCount = 3;
        QObject::connect(&r, &TProcessingRun::StepChanged, &w, [&] {
            steps.emplace_back(w.LabelAdim->Caption(), w.sButton1->isEnabled());
        });
    });
    ASSERT_TRUE(window);
    TDownloadF& w = *window;
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    const QString at = QStringLiteral("2 / 3  -  ");
    EXPECT_EQ(steps, (std::vector<std::pair<QString, bool>>{
                         {at + QString::fromUtf8(DownloadTexts::StepPreparing), true},
                         {at + QString::fromUtf8(DownloadTexts::StepDownloading), true},
                         {at + QString::fromUtf8(DownloadTexts::StepUnpacking), true},
                         {at + QString::fromUtf8(DownloadTexts::StepSetup), false},
                     }));
    EXPECT_FALSE(w.Error);
    EXPECT_EQ(outcome.End, TRunEnd::Completed);
    EXPECT_EQ(server_.counterHits(), std::vector<std::string>{"QER8"});
    EXPECT_EQ(SetupRuns(machine_.prefix()),
              std::vector<std::string>{
                  R"([/RUN=false] [/DIR=C:\ZENTORA\Qorvel8] [/NOCANCEL] [/SILENT])"});
    EXPECT_EQ(refreshedWith_, "8.02.04");
    EXPECT_EQ(w.LabelProgramAdi->Caption(), "Qorvel ERP");
    EXPECT_EQ(w.LabelGuncelSurum->Caption(), "8.02.04");
    EXPECT_EQ(w.LabelLink->Caption(), server_.url("/pkg/erp.zip"));
    EXPECT_EQ(w.Progress->Position(), w.Progress->Max());
    // The whole package counted, not the last throttled report.
    EXPECT_EQ(w.LabelIndirilen->Caption(), SizeText64(qint64(server_.file("erp.zip").size())));
    EXPECT_FALSE(w.isVisible());
}

// A setup that leaves the product short of the version offered fails the product without a
// box of its own: the run summary lists it as not done.
TEST_F(DownloadFTest, SetupThatInstallsAnotherVersionFailsWithoutABox) {
    server_.put("old.zip", zipBytes({{"qer8setup.exe", setupBytes(erpPayload("8.02.03"))}}));
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/old.zip"));
    MessageBoxRecorder recorder(qorvel::mb::IdOk);
    const TRunOutcome outcome = run(product);
    EXPECT_TRUE(recorder.shown.empty()) << recorder.shown.front().text.toStdString();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->Error);
    EXPECT_FALSE(window->Cancelled);
    EXPECT_EQ(outcome.Records.at(0).Result, TProductResult::Failed);
    EXPECT_TRUE(outcome.Records.at(0).SetupNotApplied);
    EXPECT_EQ(SetupRuns(machine_.prefix()).size(), 1u);
    EXPECT_EQ(product.InstalledVersion, "8.02.03");
}

// The cancel question during a throttled transfer: No lets it run on, Yes ends it without
// any further message.
TEST_F(DownloadFTest, CancelAnsweredNoThenYes) {
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/slow/slow.zip"));
    MessageBoxRecorder recorder;
    const auto& boxes = recorder.shown;
    recorder.answerWith = [&](const MessageBoxRequest&) {
        return int(boxes.size() == 1 ? qorvel::mb::IdNo : qorvel::mb::IdYes);
    };
    int refreshes = 0;
    int refreshesAfterNo = 0;
    const TRunOutcome outcome = run(product, [&](TProcessingRun& r, TDownloadF& w) {
        QObject::connect(&r, &TProcessingRun::ProgressChanged, &w, [&] {
            ++refreshes;
            if (boxes.size() == 1)
                ++refreshesAfterNo;
            if (refreshes == 1 || refreshesAfterNo == 2)
                w.sButton1->click();
        });
        // Before the transfer: no question.
        QObject::connect(&r, &TProcessingRun::StepChanged, &w, [&](TRunStep step) {
            if (step == TRunStep::Preparing) {
                w.sButton1->click();
                EXPECT_TRUE(boxes.empty());
            }
        });
    });
    ASSERT_TRUE(window);
    TDownloadF& w = *window;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("İptal etmek istiyor musunuz."));
    EXPECT_EQ(boxes[0].icon, qorvel::MessageIcon::Question);
    EXPECT_EQ(boxes[0].defaultButton, qorvel::mb::IdNo);
    EXPECT_GE(refreshesAfterNo, 2);
    EXPECT_TRUE(w.Error);
    EXPECT_TRUE(w.Cancelled);  // the run reads it as cancelled, not as failed
    EXPECT_EQ(outcome.End, TRunEnd::Stopped);
    EXPECT_EQ(outcome.Records.at(0).Result, TProductResult::Cancelled);
    EXPECT_FALSE(fs::exists(machine_.temp() / "temp.zip"));
    EXPECT_TRUE(SetupRuns(machine_.prefix()).empty());
    EXPECT_EQ(refreshedWith_, "not called");
}

// The cancel button also answers while the package is unpacked; Yes ends the run without any
// further message and nothing unpacked stays.
TEST_F(DownloadFTest, CancelDuringTheUnpacking) {
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"));
    MessageBoxRecorder recorder(qorvel::mb::IdYes);
    run(product, [&](TProcessingRun& r, TDownloadF& w) {
        QObject::connect(r.Runner(), &TDownloadRunner::UnpackStarted, &w,
                         [&w] { QTimer::singleShot(0, &w, [&w] { w.sButton1->click(); }); });
    });
    ASSERT_TRUE(window);
    TDownloadF& w = *window;
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].text, QString::fromUtf8("İptal etmek istiyor musunuz."));
    EXPECT_TRUE(w.Error);
    EXPECT_TRUE(w.Cancelled);
    EXPECT_TRUE(SetupRuns(machine_.prefix()).empty());
    EXPECT_TRUE(fs::is_empty(machine_.temp() / "setup"));
    EXPECT_EQ(refreshedWith_, "not called");
}

// Without an announced length: "-1" at the body start, an empty size at the first refresh,
// no progress meanwhile, a full bar at the end.
TEST_F(DownloadFTest, BodyWithoutAnnouncedLength) {
    // A real setup: one that installs nothing would fail the run.
    server_.put("erp.exe", setupBytes(erpPayload()));
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/nolength/erp.exe"));
    QStringList sizeLabels;
    int positionAtFirstRefresh = 1;
    MessageBoxRecorder recorder(qorvel::mb::IdOk);
    run(product, [&](TProcessingRun& r, TDownloadF& w) {
        QObject::connect(&r, &TProcessingRun::TransferBegins, &w,
                         [&] { sizeLabels << w.LabelDosyaBoyutu->Caption(); });
        QObject::connect(&r, &TProcessingRun::ProgressChanged, &w, [&] {
            if (sizeLabels.size() == 1) {
                sizeLabels << w.LabelDosyaBoyutu->Caption();
                positionAtFirstRefresh = w.Progress->Position();
            }
        });
    });
    ASSERT_TRUE(window);
    TDownloadF& w = *window;
    EXPECT_EQ(sizeLabels, QStringList({"-1", ""}));
    EXPECT_LE(positionAtFirstRefresh, 0);
    EXPECT_EQ(w.Progress->Position(), w.Progress->Max());
    EXPECT_FALSE(w.Error);
}

// The box shows the translated text; a failed transfer adds the address and the reason, both
// translated; what the zip reader found goes to the run log.
TEST_F(DownloadFTest, FailureShowsTheTranslatedMessage) {
    server_.put("nosetup.zip", zipBytes({{"other.exe", "x"}}));
    server_.put("notzip.zip", "not a zip");
    const struct {
        const char* path;
        const char* message;
        QString detail;  // the address and the reason, translated, for a failed transfer
    } cases[] = {
        {"/pkg/missing.zip", DownloadTexts::DownloadFailed,
         "\n\nEN:Adres: " + server_.url("/pkg/missing.zip") +
             QString::fromUtf8("\nEN:Sunucu 404 Not Found yanıtını verdi.")},
        {"/pkg/nosetup.zip", DownloadTexts::Damaged, ""},
        {"/pkg/notzip.zip", DownloadTexts::Damaged, ""},
    };
    settings_.Translate = [](const QString& t) { return "EN:" + t; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TInstallerObject product(nullptr);
        assignErp(product, server_.url(c.path));
        MessageBoxRecorder recorder(qorvel::mb::IdOk);
        const auto& boxes = recorder.shown;
        run(product);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "EN:" + QString::fromUtf8(c.message) + c.detail);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->Error);
        EXPECT_FALSE(window->isVisible());
    }
}

// A counter that never answers cannot hold the window: the cancel button asks and ends the
// run, as Escape does; no package is asked for.
TEST_F(DownloadFTest, CancelWhileTheCounterWaits) {
    qorvel::test::LoopbackSocket silentCounter(true);
    settings_.WebAddress = QStringLiteral("http://127.0.0.1:%1").arg(silentCounter.port());
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "button");
        TInstallerObject product(nullptr);
        assignErp(product, server_.url("/pkg/erp.zip"));
        MessageBoxRecorder recorder(qorvel::mb::IdYes);
        const auto& boxes = recorder.shown;
        QTimer asker;
        run(product, [&](TProcessingRun& r, TDownloadF& w) {
            TDownloadRunner* runner = r.Runner();
            runner->CounterClient()->SilenceLimitMs = 60000;
            QObject::connect(&asker, &QTimer::timeout, &w, [&asker, runner, &w, escape] {
                if (runner->CounterClient()->State() == THttpState::Ready)
                    return;
                asker.stop();
                if (escape) {
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(&w, &key);
                } else
                    w.sButton1->click();
            });
            asker.start(10);
        });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QString::fromUtf8("İptal etmek istiyor musunuz."));
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->Error);
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(server_.requests().empty());
    }
}

// The cancel question is a real box, held open past the idle timeout of a server that drops a
// connection nobody reads; answered No, the download has gone on meanwhile and completes.
TEST_F(DownloadFTest, TransferGoesOnWhileTheCancelQuestionIsOpen) {
    const std::string body(48 * 1024 * 1024, 'd');
    auto idleTimeout = std::make_unique<httplib::Server>();
    idleTimeout->set_write_timeout(1, 0);
    idleTimeout->Get("/big.exe", [&body](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [&body](size_t offset, size_t, httplib::DataSink& sink) {
                                     return sink.write(
                                         body.data() + offset,
                                         std::min<size_t>(64 * 1024, body.size() - offset));
                                 });
    });
    LocalHttpServer big(std::move(idleTimeout));
    big.start();
    TempDir downloads;
    TInstallerObject product(nullptr);
    assignErp(product, QString::fromStdString(big.base() + "/big.exe"));
    plan_.DownloadOnly = true;
    plan_.DownloadDirectory = Q(downloads.path());
    QElapsedTimer held;
    qint64 receivedWhenAnswered = -1;
    TDownloadRunner* runner = nullptr;
    onNextBox([&](QMessageBox* box) {
        auto* poll = new QTimer(box);
        QObject::connect(poll, &QTimer::timeout, box, [&, box] {
            const qint64 received = runner->DownloadClient()->RcvdCount;
            if (held.elapsed() > 1500 && received == static_cast<qint64>(body.size())) {
                receivedWhenAnswered = received;
                box->done(QMessageBox::No);
            }
        });
        poll->start(10);
    });
    bool asked = false;
    run(product, [&](TProcessingRun& r, TDownloadF& w) {
        runner = r.Runner();
        QObject::connect(&r, &TProcessingRun::ProgressChanged, &w, [&] {
            if (asked)
                return;
            asked = true;
            // Clicked from the event loop, as the user does, not from inside the progress
            // event.
            QTimer::singleShot(0, &w, [&] {
                held.start();
                w.sButton1->click();
            });
        });
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(receivedWhenAnswered, static_cast<qint64>(body.size()));
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->Error);
    const fs::path saved = downloads.path() / "Qorvel ERP 8.02.04.exe";
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(fs::file_size(saved), body.size());
}

// The overlapped run: the next product's package comes in while the first one is set up.
// The first window names that product and its share in the language's own way; the second
// window shows the package it fetched ahead as come in whole, with no transfer of its own.
TEST_F(DownloadFTest, PackageFetchedAheadIsShownWhole) {
    auto bordro = erpPayload();
    bordro.code = "QBR8";
    bordro.uninstallKey = "ZENTORA Qorvel Bordro 8_is1";
    bordro.folder = "Bordro";
    bordro.displayName = "Qorvel Bordro";
    server_.put("bordro.zip", zipBytes({{"qbr8setup.exe", setupBytes(bordro)}}));
    const QString bordroSize = SizeText64(qint64(server_.file("bordro.zip").size()));
    // Long enough for the next package to come in while it runs.
    ScopedEnv slowSetup("QORVEL_DEMO_SETUP_DELAY_MS", "1500");
    const struct {
        const char* name;
        bool english;
        const char* nextLine;  // the first window's line for it once the package is in
    } cases[] = {
        {"Turkish", false, "sonraki paket (Qorvel Bordro): %100"},
        {"English", true, "next package (Qorvel Bordro): 100 %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFileSearch search;
        if (c.english) {
            ASSERT_TRUE(search.SetFilename(QStringLiteral(QORVEL_DEMO_SOURCE_DIR "/language.lng")));
            view_.FileSearch = &search;
            view_.TranslateText = [&search](const QString& text) {
                return qorvel::lang::TranslateText(&search, text);
            };
        }
        QObject owner;
        auto* erp = new TInstallerObject(&owner);
        assignErp(*erp, server_.url("/pkg/erp.zip"));
        auto* next = new TInstallerObject(&owner);
        next->AssignPrg("Qorvel Bordro", "QBR8", "Bordro", "ZENTORA Qorvel Bordro 8_is1",
                        "none_is1", "qbr8setup.exe", "1");
        next->InstallerType = itServer;
        next->DownloadAdres = server_.url("/pkg/bordro.zip");
        next->WebVersion = "8.02.04";

        TProcessingRun run(settings_);
        ShowRunInDownloadWindows(nullptr, run, view_);
        QString heldLine;
        struct Shown {
            QString size, received;
            int position = -1, max = 0;
        } second;
        QObject::connect(
            &run, &TProcessingRun::ProductStarted, &run, [&](TInstallerObject* p, int index) {
                auto* w = qobject_cast<TDownloadF*>(QApplication::activeModalWidget());
                ASSERT_TRUE(w);
                if (index == 1) {
                    QObject::connect(&run, &TProcessingRun::LookAheadChanged, w,
                                     [&heldLine, w](TInstallerObject*, TLookAheadState s) {
                                         if (s == TLookAheadState::Held)
                                             heldLine = w->LabelSonraki->Caption();
                                     });
                } else if (p == next) {
                    second = {w->LabelDosyaBoyutu->Caption(), w->LabelIndirilen->Caption(),
                              w->Progress->Position(), w->Progress->Max()};
                }
            });
        Watchdog watchdog(60000, "the run did not end", [&run] { run.Stop(); });
        TRunPlan plan = plan_;
        plan.Policy.LookAhead = true;
        plan.Products = {erp, next};
        const TRunOutcome outcome = run.Run(plan);
        EXPECT_EQ(outcome.End, TRunEnd::Completed);
        EXPECT_EQ(heldLine, QString::fromUtf8(c.nextLine));
        EXPECT_EQ(second.size, bordroSize);
        EXPECT_EQ(second.received, bordroSize);
        EXPECT_EQ(second.position, second.max);
        EXPECT_GT(second.max, 0);
        view_ = TDownloadView{&genel_, nullptr, {}};
    }
}

}  // namespace
