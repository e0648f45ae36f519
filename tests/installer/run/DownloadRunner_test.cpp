#include "DownloadRunnerFixture.h"
#include "RangedServer.h"

namespace {

using namespace runner_test;

TEST_F(DownloadRunnerTest, ZipPackageFromTheWebIsInstalled) {
    versions({QString::fromStdString("SHA256_QER8=" + sha256Hex(server_.file("erp.zip")))});
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"));
    TRunnerSettings options;
    configure(options, product);
    Seen seen;
    TDownloadRunner runner(options);
    seen.follow(runner);
    runner.Run();

    EXPECT_FALSE(runner.Outcome().Error);
    EXPECT_FALSE(runner.Outcome().UpdateInstaller);
    EXPECT_TRUE(seen.messages.isEmpty()) << seen.messages.join("|").toStdString();
    EXPECT_EQ(server_.counterHits(), std::vector<std::string>{"QER8"});
    EXPECT_EQ(seen.done, 1);
    EXPECT_EQ(seen.refreshed, 1);
    EXPECT_GE(seen.progress, 1);
    EXPECT_TRUE(runner.HashChecked());
    // A first installation: the folder switch; the quick switches; no database server yet.
    EXPECT_EQ(SetupRuns(machine_.prefix()),
              std::vector<std::string>{
                  R"([/RUN=false] [/DIR=C:\ZENTORA\Qorvel8] [/NOCANCEL] [/SILENT])"});
    EXPECT_EQ(product.InstalledVersion, "8.02.04");
    EXPECT_TRUE(product.UptoDate);
    EXPECT_TRUE(fs::is_regular_file(machine_.temp() / "temp.zip"));
    EXPECT_TRUE(fs::is_regular_file(machine_.temp() / "setup" / "qer8setup.exe"));
    EXPECT_TRUE(partFiles(machine_.app()).empty());
    const std::string log = runLog();
    EXPECT_NE(log.find("özet doğrulandı"), std::string::npos) << log;
    EXPECT_NE(log.find("çıkış kodu 0"), std::string::npos) << log;
    EXPECT_NE(log.find("yüklü sürüm artık 8.02.04"), std::string::npos) << log;
}

TEST_F(DownloadRunnerTest, ControlPanelPackageOnAClient) {
    versions();
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"));
    product.InstallerType = itClient;
    product.KontrolPanelAdres = server_.url("/pkg");
    TRunnerSettings options;
    configure(options, product);
    Seen seen;
    TDownloadRunner runner(options);
    seen.follow(runner);
    runner.Run();

    EXPECT_FALSE(runner.Outcome().Error);
    EXPECT_EQ(seen.links, QStringList{server_.url("/pkg/qer8setup.exe")});
    EXPECT_EQ(server_.requests(), std::vector<std::string>{"/pkg/qer8setup.exe"});
    EXPECT_TRUE(fs::is_regular_file(machine_.temp() / "qer8setup.exe"));
    EXPECT_EQ(SetupRuns(machine_.prefix()),
              std::vector<std::string>{"[/RUN=false] [/NOCANCEL] [/SILENT]"});
    EXPECT_EQ(product.InstalledVersion, "8.02.04");
}

// Each failure ends in its message and Error, runs no setup and leaves nothing partial.
TEST_F(DownloadRunnerTest, FailureTable) {
    const std::string zip = server_.file("erp.zip");
    server_.put("cut.zip", zip.substr(0, zip.size() / 2));
    server_.put("nosetup.zip", zipBytes({{"other.exe", "x"}}));
    server_.put("badtail.zip",
                withBadLastChecksum(
                    zipBytes({{"qer8setup.exe", setup_}, {"tools.exe", std::string(5000, 't')}})));
    std::vector<ZipEntry> crowded{{"qer8setup.exe", setup_}};
    for (std::uint64_t i = 0; i < qorvel::MaxPackageEntries; ++i)
        crowded.push_back({"notes/" + std::to_string(i) + ".txt", "n"});
    server_.put("crowded.zip", zipBytes(crowded));
    const struct {
        const char* name;
        std::string path;
        QString setupFile;
        QStringList versionLines;
        const char* message;
    } cases[] = {
        {"404", "/pkg/missing.zip", "qer8setup.exe", {}, DownloadTexts::DownloadFailed},
        {"500", "/status/500?x.zip", "qer8setup.exe", {}, DownloadTexts::DownloadFailed},
        {"body cut short", "/cut/erp.zip", "qer8setup.exe", {}, DownloadTexts::DownloadFailed},
        {"six redirections", "/hop/6/erp.zip", "qer8setup.exe", {}, DownloadTexts::DownloadFailed},
        {"damaged zip", "/pkg/cut.zip", "qer8setup.exe", {}, DownloadTexts::Damaged},
        {"zip without the setup", "/pkg/nosetup.zip", "qer8setup.exe", {}, DownloadTexts::Damaged},
        {"damaged entry after the setup",
         "/pkg/badtail.zip",
         "qer8setup.exe",
         {},
         DownloadTexts::Damaged},
        {"more entries than any package",
         "/pkg/crowded.zip",
         "qer8setup.exe",
         {},
         DownloadTexts::Damaged},
        {"hash mismatch",
         "/pkg/erp.zip",
         "qer8setup.exe",
         {"SHA256_QER8=" + QString(64, u'0')},
         DownloadTexts::HashMismatch},
        {"setup name climbs",
         "/pkg/erp.zip",
         "../qer8setup.exe",
         {},
         DownloadTexts::UnsafeSetupName},
        {"setup name with a drive",
         "/pkg/erp.zip",
         "C:qer8setup.exe",
         {},
         DownloadTexts::UnsafeSetupName},
        {"setup name reserved", "/pkg/erp.zip", "NUL.exe", {}, DownloadTexts::UnsafeSetupName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        machine.writeVersions(QStringList{"SURUM_QER8=8.02.04"} + c.versionLines);
        TInstallerObject product(nullptr);
        assignErp(product, server_.url(c.path), c.setupFile);
        TRunnerSettings options;
        configure(options, product);
        // A language with one entry: the hash detail must come through it like every reason.
        options.TranslateText = [](const QString& t) {
            return t == QString::fromUtf8(DownloadTexts::HashDetail)
                       ? QStringLiteral("The file's SHA-256 is %1, the list gives %2.")
                       : t;
        };
        Seen seen;
        TDownloadRunner runner(options);
        seen.follow(runner);
        runner.Run();
        EXPECT_TRUE(runner.Outcome().Error);
        EXPECT_EQ(seen.messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(seen.done, 1);
        EXPECT_TRUE(SetupRuns(machine.prefix()).empty());
        EXPECT_TRUE(partFiles(machine.app()).empty());
        EXPECT_TRUE(filesIn(machine.temp() / "setup").empty());
        EXPECT_FALSE(product.Installed);
        if (QString::fromUtf8(c.message) == DownloadTexts::HashMismatch) {
            EXPECT_NE(runLog().find("özet doğrulanamadı"), std::string::npos) << runLog();
            EXPECT_EQ(seen.details,
                      QStringList{"Adres: " + server_.url(c.path) + "\nThe file's SHA-256 is " +
                                  QString::fromStdString(sha256Hex(server_.file("erp.zip"))) +
                                  ", the list gives " + QString(64, u'0') + "."});
        }
        const bool fetched = QString::fromUtf8(c.message) == DownloadTexts::Damaged;
        EXPECT_EQ(fs::exists(machine.temp() / "temp.zip"), fetched);
    }
}

TEST_F(DownloadRunnerTest, RefusedConnectionAndControlPanelFailure) {
    const struct {
        const char* name;
        TInstallType type;
        QString adres, kontrolPanel;
        const char* message;
        QString detail;                       // the address tried and why, under the message
        const char* earlierTarget = nullptr;  // left by an earlier run: deleted with the part
    } cases[] = {
        {"nobody listens", itServer, "http://127.0.0.1:1/erp.zip", "",
         DownloadTexts::DownloadFailed,
         QString::fromUtf8("Adres: http://127.0.0.1:1/erp.zip\nSunucu bağlantıyı kabul etmedi.")},
        {"control panel has no such file", itClient, "http://x/erp.zip", server_.url("/kp"),
         DownloadTexts::KontrolPanelFailed,
         "Adres: " + server_.url("/kp/qer8setup.exe") +
             QString::fromUtf8("\nSunucu 404 Not Found yanıtını verdi."),
         "qer8setup.exe"},
        {"exe package missing", itServer, server_.url("/pkg/missing.exe"), "",
         DownloadTexts::DownloadFailed,
         "Adres: " + server_.url("/pkg/missing.exe") +
             QString::fromUtf8("\nSunucu 404 Not Found yanıtını verdi."),
         "setup/qer8setup.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        TInstallerObject product(nullptr);
        assignErp(product, c.adres);
        product.InstallerType = c.type;
        product.KontrolPanelAdres = c.kontrolPanel;
        if (c.earlierTarget != nullptr) {
            fs::create_directories((machine.temp() / c.earlierTarget).parent_path());
            writeFile(machine.temp() / c.earlierTarget, "earlier run");
        }
        TRunnerSettings options;
        configure(options, product);
        Seen seen;
        TDownloadRunner runner(options);
        seen.follow(runner);
        runner.Run();
        EXPECT_TRUE(runner.Outcome().Error);
        EXPECT_EQ(seen.messages, QStringList{QString::fromUtf8(c.message)});
        ASSERT_EQ(seen.details.size(), 1);
        // The reason by kind, translated; the library's own words are in the run log only.
        EXPECT_EQ(seen.details[0], c.detail);
        EXPECT_FALSE(fs::exists(machine.temp() / "qer8setup.exe"));
        if (c.earlierTarget != nullptr) {
            EXPECT_FALSE(fs::exists(machine.temp() / c.earlierTarget));
        }
        EXPECT_TRUE(partFiles(machine.app()).empty());
    }
}

// A hash line that is there but cannot be read refuses the package before any transfer.
TEST_F(DownloadRunnerTest, UnreadableHashLineRefusesThePackage) {
    for (const QString& value :
         {QString(63, u'a') + "g", QString(65, u'a'),
          "sha256:" + QString::fromStdString(sha256Hex(setup_)), QString()}) {
        SCOPED_TRACE(value.toStdString());
        RunnerMachine machine;
        machine.writeVersions({"SURUM_QER8=8.02.04", "SHA256_QER8=" + value});
        TInstallerObject product(nullptr);
        assignErp(product, server_.url("/pkg/erp.zip"));
        TRunnerSettings options;
        configure(options, product);
        Seen seen;
        TDownloadRunner runner(options);
        seen.follow(runner);
        runner.Run();
        EXPECT_TRUE(runner.Outcome().Error);
        EXPECT_EQ(seen.messages, QStringList{QString::fromUtf8(DownloadTexts::HashMismatch)});
        EXPECT_TRUE(SetupRuns(machine.prefix()).empty());
        EXPECT_FALSE(product.Installed);
        EXPECT_FALSE(fs::exists(machine.temp() / "temp.zip"));
        EXPECT_TRUE(partFiles(machine.app()).empty());
        EXPECT_NE(runLog().find("not 64 hex digits"), std::string::npos);
    }
}

// The hash comes from the list handed to the runner: a "version.txt" that could not be
// kept, or one left from an earlier run, changes nothing.
TEST_F(DownloadRunnerTest, HashComesFromTheListInMemory) {
    const QString good = QString::fromStdString(sha256Hex(server_.file("erp.zip")));
    const QString wrong(64, u'0');
    const struct {
        const char* name;
        QString inMemory;    // the SHA256_ value of the list the runner is given
        const char* onDisk;  // "version.txt" beside the program: none, or a stale hash
        bool error;
    } cases[] = {
        {"no version.txt, good hash", good, nullptr, false},
        {"no version.txt, wrong hash", wrong, nullptr, true},
        {"stale version.txt with a wrong hash", good, "wrong", false},
        {"stale version.txt with the right hash", wrong, "good", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        if (c.onDisk != nullptr)
            machine.writeVersions(
                {"SHA256_QER8=" + (std::string(c.onDisk) == "good" ? good : wrong)});
        TInstallerObject product(nullptr);
        assignErp(product, server_.url("/pkg/erp.zip"));
        TRunnerSettings options;
        configure(options, product);
        options.Versions = TVersionList({"SURUM_QER8=8.02.04", "SHA256_QER8=" + c.inMemory});
        Seen seen;
        TDownloadRunner runner(options);
        seen.follow(runner);
        runner.Run();
        EXPECT_EQ(runner.Outcome().Error, c.error);
        EXPECT_TRUE(runner.HashChecked());
        EXPECT_EQ(seen.messages, c.error
                                     ? QStringList{QString::fromUtf8(DownloadTexts::HashMismatch)}
                                     : QStringList{});
        EXPECT_EQ(product.Installed, !c.error);
    }
}

// Every wait ends: a counter that never answers is left after its short limit and the
// package comes all the same; a package server gone silent fails the download with the
// reason; the user's cancel acts during the counter's wait too.
TEST_F(DownloadRunnerTest, WaitsEndBySilenceOrCancel) {
    LoopbackSocket silentCounter(true);
    const QString silentWeb = QStringLiteral("http://127.0.0.1:%1").arg(silentCounter.port());
    const struct {
        const char* name;
        QString web;
        std::string path;
        bool cancelDuringTheCounter;
        bool error;
        const char* message;  // nullptr: none
    } cases[] = {
        {"counter never answers", silentWeb, "/pkg/erp.zip", false, false, nullptr},
        {"package server silent", server_.base(), "/hang/erp.zip", false, true,
         DownloadTexts::DownloadFailed},
        {"cancel while the counter waits", silentWeb, "/pkg/erp.zip", true, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        const size_t requestsBefore = server_.requests().size();
        TInstallerObject product(nullptr);
        assignErp(product, server_.url(c.path));
        TRunnerSettings options;
        configure(options, product);
        options.WebAddress = c.web;
        {
            const TDownloadRunner defaults(options);
            EXPECT_EQ(defaults.CounterClient()->SilenceLimitMs,
                      TDownloadRunner::CounterSilenceLimitMs);
            EXPECT_EQ(defaults.DownloadClient()->SilenceLimitMs, 60000);
        }
        EXPECT_LE(TDownloadRunner::CounterSilenceLimitMs, 10000);
        options.CounterSilenceLimitMs = c.cancelDuringTheCounter ? 60000 : 300;
        options.SilenceLimitMs = 300;
        TDownloadRunner runner(options);
        QTimer canceller;
        QObject::connect(&canceller, &QTimer::timeout, [&] {
            if (runner.CounterClient()->State() != THttpState::Ready) {
                EXPECT_TRUE(runner.Transferring());
                runner.Cancel();
                canceller.stop();
            }
        });
        if (c.cancelDuringTheCounter)
            canceller.start(10);
        // The test's own bound: a limit that never fires fails the row instead of hanging.
        bool bounded = false;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [&] {
            bounded = true;
            runner.Cancel();
        });
        bound.start(20000);
        Seen seen;
        seen.follow(runner);
        runner.Run();
        bound.stop();
        EXPECT_FALSE(bounded) << "a wait did not end by itself";
        EXPECT_EQ(runner.Outcome().Error, c.error);
        EXPECT_EQ(seen.done, 1);
        EXPECT_EQ(seen.messages,
                  c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
        if (c.message) {
            EXPECT_EQ(seen.details[0], "Adres: " + server_.url(c.path) +
                                           QString::fromUtf8("\n0.3 saniye boyunca sunucudan "
                                                             "hiçbir veri gelmedi."))
                << seen.details[0].toStdString();
        }
        EXPECT_EQ(server_.requests().size() - requestsBefore,
                  c.cancelDuringTheCounter || c.path.rfind("/hang", 0) == 0 ? 0u : 1u);
        EXPECT_EQ(product.Installed, !c.error);
        EXPECT_TRUE(partFiles(machine.app()).empty());
    }
}

// Catalogue values go into addresses percent-encoded: a setup file name with a space reaches
// the control panel, a product code with "&" reaches the counter whole.
TEST_F(DownloadRunnerTest, CatalogueValuesAreEncodedInAddresses) {
    server_.put("qer8 setup.exe", setup_);
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"), "qer8 setup.exe");
    product.ProgramKodu = "QER&8 x";
    product.InstallerType = itClient;
    product.KontrolPanelAdres = server_.url("/pkg");
    TRunnerSettings options;
    configure(options, product);
    Seen seen;
    TDownloadRunner runner(options);
    seen.follow(runner);
    runner.Run();
    EXPECT_FALSE(runner.Outcome().Error) << seen.details.join("|").toStdString();
    EXPECT_EQ(server_.counterHits(), std::vector<std::string>{"QER&8 x"});
    EXPECT_EQ(server_.requests(), std::vector<std::string>{"/pkg/qer8 setup.exe"});
    EXPECT_EQ(seen.links, QStringList{server_.url("/pkg/qer8%20setup.exe")});
    EXPECT_EQ(SetupRuns(machine_.prefix()).size(), 1u);
}

// A cancel takes the part away even where a resume would have been possible.
// The user's cancel at each stage of a product's run. "Yes" to the cancel question holds
// whenever it is pressed: the question stays open while the transfer runs on, so the
// transfer may have ended (or the unpacking begun) by then. Every time the run ends as
// cancelled, with no message; no setup starts and nothing is kept for a later run to continue.
TEST_F(DownloadRunnerTest, CancelTable) {
    enum class When { ServerSilent, Transfer, ResumableTransfer, AfterTransferEnded, Unpacking };
    const struct {
        const char* name;
        When when;
        const char* path;    // of the package on server_; null: the ranged server's
        bool cancellable;    // Cancellable() when the user answers
        bool hashChecked;    // the log says the package passed its check before the cancel
        const char* logged;  // a line the run log holds; empty: none required
    } cases[] = {
        {.name = "the package server never answers",
         .when = When::ServerSilent,
         .path = "/hang/erp.zip",
         .cancellable = true,
         .hashChecked = false,
         .logged = "durum 404 Connection aborted on request, 0 bayt, kullanıcı iptal etti"},
        // The cancel's 404 is no answer of the server's: the line says what it had answered.
        {.name = "during the transfer",
         .when = When::Transfer,
         .path = "/slow/slow.zip",
         .cancellable = true,
         .hashChecked = false,
         .logged = "durum 404 Connection aborted on request (sunucu 200 yanıtını vermişti), "},
        {.name = "during a transfer that could be resumed",
         .when = When::ResumableTransfer,
         .path = nullptr,
         .cancellable = true,
         .hashChecked = false,
         .logged = ""},
        {.name = "after the transfer ended, the question still open",
         .when = When::AfterTransferEnded,
         .path = "/slow/erp.zip",
         .cancellable = false,
         .hashChecked = false,
         .logged = ""},
        {.name = "while unpacking",
         .when = When::Unpacking,
         .path = "/slow/many.zip",
         .cancellable = true,
         .hashChecked = true,
         .logged = ""},
    };
    std::vector<ZipEntry> entries{{"qer8setup.exe", setup_}};
    for (int i = 0; i < 50; ++i)
        entries.push_back({"tools/" + std::to_string(i) + ".exe", std::string(1000, 't')});
    server_.put("many.zip", zipBytes(entries));
    server_.put("slow.zip", std::string(2 * 1024 * 1024, 's'));
    RangedServer ranged;
    const std::string body(3 * 1024 * 1024, 'c');
    ranged.set(body, "\"v1\"", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        const std::string published = c.path == nullptr              ? body
                                      : c.when == When::Unpacking    ? server_.file("many.zip")
                                      : c.when == When::ServerSilent ? std::string()
                                      : c.when == When::Transfer     ? std::string()
                                                                     : server_.file("erp.zip");
        QStringList versions{"SURUM_QER8=8.02.04"};
        if (!published.empty())
            versions << QString::fromStdString("SHA256_QER8=" + sha256Hex(published));
        machine.writeVersions(versions);
        TInstallerObject product(nullptr);
        assignErp(product, c.path == nullptr ? ranged.url() : server_.url(c.path));
        TRunnerSettings options;
        configure(options, product);
        Seen seen;
        TDownloadRunner runner(options);
        seen.follow(runner);
        runner.Cancel();  // before the transfer: nothing happens
        EXPECT_FALSE(runner.Outcome().Error);

        std::optional<bool> cancellable;
        auto answerYes = [&] {
            cancellable = runner.Cancellable();
            runner.Cancel();
        };
        THttpCli* cli = runner.DownloadClient();
        QTimer silent;
        if (c.when == When::ServerSilent) {
            silent.setSingleShot(true);
            QObject::connect(&silent, &QTimer::timeout, answerYes);
            silent.start(300);
        }
        bool asked = false;
        QObject::connect(&runner, &TDownloadRunner::ProgressChanged, [&] {
            if (asked || c.when == When::Unpacking || c.when == When::ServerSilent)
                return;
            asked = true;
            if (c.when != When::AfterTransferEnded) {
                answerYes();
                return;
            }
            // The button's click arrives through the event loop, as the window's does; the
            // question's own event loop lets the transfer run on to its end meanwhile.
            QTimer::singleShot(0, [&] {
                QEventLoop question;
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    if (cli->RcvdCount >= cli->ContentLength)
                        question.quit();
                });
                poll.start(5);
                QTimer::singleShot(10000, &question, &QEventLoop::quit);
                question.exec();
                EXPECT_EQ(cli->RcvdCount, cli->ContentLength);
                answerYes();
            });
        });
        QObject::connect(&runner, &TDownloadRunner::UnpackStarted, [&] {
            EXPECT_FALSE(runner.Transferring());
            if (c.when == When::Unpacking)
                QTimer::singleShot(0, answerYes);
        });
        runner.Run();

        ASSERT_TRUE(cancellable.has_value());
        if (c.cancellable) {
            EXPECT_TRUE(*cancellable);
        }
        EXPECT_TRUE(runner.Outcome().Error);
        EXPECT_TRUE(runner.Outcome().Cancelled);
        EXPECT_TRUE(seen.messages.isEmpty()) << seen.messages.join(" | ").toStdString();
        EXPECT_EQ(seen.done, 1);
        EXPECT_EQ(seen.refreshed, 0);
        EXPECT_FALSE(runner.Cancellable());
        EXPECT_FALSE(runner.Transferring());
        EXPECT_EQ(cli->Tag, 0);
        EXPECT_TRUE(SetupRuns(machine.prefix()).empty());
        EXPECT_FALSE(product.Installed);
        // Nothing kept: no part, no record to resume from, nothing unpacked.
        EXPECT_TRUE(partFiles(machine.app()).empty());
        EXPECT_FALSE(fs::exists(runner.ResumeRecordFile().toStdString()));
        EXPECT_FALSE(fs::exists(machine.temp() / "temp.zip"));
        EXPECT_TRUE(filesIn(machine.temp() / "setup").empty());
        const std::string log = runLog();
        EXPECT_EQ(log.find("özet doğrulandı") != std::string::npos, c.hashChecked) << log;
        if (*c.logged != '\0') {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
    }
}

// Progress refreshes are more than 200 ms apart by the 32-bit tick count, also across its
// wrap; the first block after the body start refreshes at once.
TEST_F(DownloadRunnerTest, ProgressThrottleTable) {
    TRunnerSettings options;
    std::uint32_t now = 0;
    options.TickCount = [&] { return now; };
    std::vector<int> percents;
    TDownloadRunner runner(options);
    QObject::connect(&runner, &TDownloadRunner::ProgressChanged,
                     [&](int percent, qint64, qint64) { percents.push_back(percent); });
    THttpCli* cli = runner.DownloadClient();
    const struct {
        std::uint32_t tick;
        qint64 received, length;
        int percent;  // -100: no refresh
    } steps[] = {
        {0xFFFFFF00u, 10, 1000, 1},                     // first block: compared with 0
        {0xFFFFFF00u + 200, 20, 1000, -100},            // exactly 200 apart: not more
        {0xFFFFFF00u + 201, 1, 8, 12},                  // 12.5 goes to the even neighbour
        {0x00000010u, 3, 8, -100},                      // across the wrap: only 71 apart
        {0x000000D0u, 3, 8, 38},                        // 263 apart across the wrap; 37.5 to even
        {0x00000190u, 5, -1, -100},                     // 192 apart
        {0x000002A0u, 5, -1, -500},                     // no length announced: negative
        {0x000003A0u, 4000000000LL, 8000000000LL, 50},  // past 2 GiB
        {0x000004A0u, 30000000, -1, INT_MIN},           // no length, past 21 MB: bounded
        {0x000005A0u, 3000000000LL, 2, INT_MAX},        // far more than announced: bounded
    };
    for (const auto& s : steps) {
        now = s.tick;
        cli->RcvdCount = s.received;
        cli->ContentLength = s.length;
        const size_t before = percents.size();
        cli->OnDocData(cli, "x", 1);
        if (s.percent == -100) {
            EXPECT_EQ(percents.size(), before) << s.tick;
        } else {
            ASSERT_EQ(percents.size(), before + 1) << s.tick;
            EXPECT_EQ(percents.back(), s.percent) << s.tick;
        }
    }
}

}  // namespace
