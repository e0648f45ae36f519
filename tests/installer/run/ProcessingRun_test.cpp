/*
 * Checks the order and policy of TProcessingRun over a table: stopping at or going past a failure,
 * where the installer's own package runs, retries after a transfer or control-panel failure, and
 * no retry after a hash failure or refused proxy credentials. The fixture serves the QST8 package
 * with bytes other than its published hash and gathers Inform texts in notices_. Other tests check
 * that a required published hash refuses a package before any request, and that a setup outliving
 * its time limit stops the run while the lock names its process. The last test shows that Stop
 * interrupts a transfer and that a lock held elsewhere makes the run report Busy.
 */
#include "installer/run/ProcessingRun.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <map>

#include "installer/base/Genel.h"
#include "installer/base/RunLog.h"
#include "installer/list/InstallerClasses.h"
#include "installer/run/RunLock.h"
#include "installer/site/ProxySetup.h"
#include "platform/PathText.h"
#include "platform/os/FileLock.h"
#include "support/ProcessingRunFixture.h"
#include "support/RunnerFixture.h"
#include "support/ScopedEnv.h"
#include "support/ScopedShellHook.h"
#include "support/TinyProxy.h"

namespace {

namespace fs = std::filesystem;
using namespace qorvel::test;

// The order and the policy of a run over real products: two that install (the stand-in
// setup), one whose transfer fails (404, worth a retry), a client whose control panel lacks
// its setup (worth a retry too), one whose package fails its hash (never retried), and the
// installer's own package (unpacked, its setup started through the shell).
class ProcessingRunTest : public ProcessingRunFixture {
protected:
    void SetUp() override {
        // The fixture's SetUp runs first; the server file and settings below are added to what it
        // prepared.
        ProcessingRunFixture::SetUp();
        server_.put("stok.zip", "not what the list published");
        settings_.Versions = TVersionList({"SHA256_QST8=" + QString(64, u'0')});
        // Every notice the run gives is gathered here, so tests can compare the whole list,
        // including an empty one.
        settings_.Host.Inform = [this](const QString& text) { notices_ << text; };
    }

    // Maps a product code to its path on the fixture's server; at() throws for a code not in the
    // table.
    TInstallerObject* product(const QString& code) {
        const std::map<QString, const char*> paths{
            {"QER8", "/pkg/erp.zip"},
            {"QBR8", "/pkg/bordro.zip"},
            {"QMH8", "/status/404?package=.zip"},
            {"QST8", "/pkg/stok.zip"},
            {"QIS8", "/pkg/qis.zip"},
            {"QCL8", "/pkg/erp.zip"},
        };
        auto* p = ProcessingRunFixture::product(code, paths.at(code));
        // QCL8 reuses the ERP package path but becomes a client whose control panel URL gets a
        // 404, so its setup is never found.
        if (code == "QCL8") {
            p->InstallerType = itClient;
            p->KontrolPanelAdres = server_.url("/kp");  // answers 404
        }
        return p;
    }

    // Returns an empty string when no log exists yet, so a search on it gives npos instead of
    // failing to read.
    std::string runLog() const {
        const fs::path file = RunLog::FilePath().toStdString();
        return fs::exists(file) ? readFile(file) : std::string();
    }

    // One machine serves every row of a test, unlike the look-ahead table, which makes a new one
    // per row.
    RunnerMachine machine_;
    QStringList notices_;
};

TEST_F(ProcessingRunTest, OrderAndPolicyTable) {
    const struct {
        const char* name;
        QStringList products;  // in list order
        bool stopAtFirstError;
        bool installerLast;
        int retries;
        QStringList ran;                // in the order they started
        QList<TProductResult> results;  // per product, in the run's order
        TRunEnd end;
        bool installerStarted;
        // The Attempts of the last failed record; the expected number of Retrying signals is
        // derived from it.
        int attemptsOfTheFailure;  // 0: none failed
        // Through a proxy that wants "alice" with "secret", given this password; none: direct.
        const char* proxyPassword = nullptr;
    } cases[] = {
        {.name = "the window stops at the first failure",
         .products = {"QER8", "QMH8", "QBR8"},
         .stopAtFirstError = true,
         .installerLast = false,
         .retries = 0,
         .ran = {"QER8", "QMH8"},
         .results = {TProductResult::Done, TProductResult::Failed, TProductResult::NotReached},
         .end = TRunEnd::Stopped,
         .installerStarted = false,
         .attemptsOfTheFailure = 1},
        {.name = "unattended goes on after a failure",
         .products = {"QER8", "QMH8", "QBR8"},
         .stopAtFirstError = false,
         .installerLast = true,
         .retries = 0,
         .ran = {"QER8", "QMH8", "QBR8"},
         .results = {TProductResult::Done, TProductResult::Failed, TProductResult::Done},
         .end = TRunEnd::Completed,
         .installerStarted = false,
         .attemptsOfTheFailure = 1},
        {.name = "the installer where the list has it ends the run",
         .products = {"QER8", "QIS8", "QBR8"},
         .stopAtFirstError = true,
         .installerLast = false,
         .retries = 0,
         .ran = {"QER8", "QIS8"},
         .results = {TProductResult::Done, TProductResult::Started, TProductResult::NotReached},
         .end = TRunEnd::InstallerStarted,
         .installerStarted = true,
         .attemptsOfTheFailure = 0},
        {.name = "the installer last",
         .products = {"QIS8", "QER8", "QBR8"},
         .stopAtFirstError = false,
         .installerLast = true,
         .retries = 0,
         .ran = {"QER8", "QBR8", "QIS8"},
         .results = {TProductResult::Done, TProductResult::Done, TProductResult::Started},
         .end = TRunEnd::InstallerStarted,
         .installerStarted = true,
         .attemptsOfTheFailure = 0},
        {.name = "a failed transfer is tried again",
         .products = {"QMH8"},
         .stopAtFirstError = false,
         .installerLast = true,
         .retries = 2,
         .ran = {"QMH8"},
         .results = {TProductResult::Failed},
         .end = TRunEnd::Completed,
         .installerStarted = false,
         .attemptsOfTheFailure = 3},
        {.name = "a control panel that lacks the setup is asked again",
         .products = {"QCL8"},
         .stopAtFirstError = false,
         .installerLast = true,
         .retries = 2,
         .ran = {"QCL8"},
         .results = {TProductResult::Failed},
         .end = TRunEnd::Completed,
         .installerStarted = false,
         .attemptsOfTheFailure = 3},
        {.name = "credentials the proxy refused are not offered again",
         .products = {"QER8"},
         .stopAtFirstError = false,
         .installerLast = true,
         .retries = 2,
         .ran = {"QER8"},
         .results = {TProductResult::Failed},
         .end = TRunEnd::Completed,
         .installerStarted = false,
         .attemptsOfTheFailure = 1,
         .proxyPassword = "wrong"},
        {.name = "a package that failed its hash is not",
         .products = {"QST8"},
         .stopAtFirstError = false,
         .installerLast = true,
         .retries = 2,
         .ran = {"QST8"},
         .results = {TProductResult::Failed},
         .end = TRunEnd::Completed,
         .installerStarted = false,
         .attemptsOfTheFailure = 1},
        {.name = "nothing chosen",
         .products = {},
         .stopAtFirstError = true,
         .installerLast = false,
         .retries = 0,
         .ran = {},
         .results = {},
         .end = TRunEnd::NothingToDo,
         .installerStarted = false,
         .attemptsOfTheFailure = 0},
    };
    // Rows share the fixture's server, settings and machine, so only notices_ is reset between
    // them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notices_.clear();
        TRunSettings settings = settings_;
        std::unique_ptr<TinyProxy> proxy;
        // GTEST_SKIP returns from the whole test, so without the proxy binary this row and the
        // rows after it are not run.
        if (c.proxyPassword) {
            if (TinyProxy::executable().empty())
                GTEST_SKIP() << "tinyproxy is not installed (scripts/deps installs it)";
            proxy = std::make_unique<TinyProxy>("alice", "secret");
            std::string why;
            ASSERT_TRUE(proxy->start(why)) << why;
            // The proxy's URL goes into the settings, and the shared state object carries the
            // credentials the run offers.
            settings.Proxy = {QString(), QString::fromStdString(proxy->url()),
                              QStringLiteral("<-loopback>"), std::make_shared<TProxyState>()};
            // With "wrong" the proxy refuses the credentials, and the row expects one attempt even
            // though Retries is 2.
            settings.Proxy.State->SetCredentials("alice", c.proxyPassword);
        }
        TRunPlan plan;
        for (const QString& code : c.products)
            plan.Products << product(code);
        plan.Policy.StopAtFirstError = c.stopAtFirstError;
        plan.Policy.InstallerLast = c.installerLast;
        plan.Policy.Retries = c.retries;
        // A zero wait keeps the retry rows from pausing between attempts.
        plan.Policy.RetryWaitSeconds = 0;
        plan.Policy.QuickInstall = true;
        ScopedShellHook shell;
        TProcessingRun run(settings);
        QStringList ran;
        int retries = 0;
        QObject::connect(&run, &TProcessingRun::ProductStarted,
                         [&](TInstallerObject* p) { ran << p->ProgramKodu; });
        QObject::connect(&run, &TProcessingRun::Retrying, [&] { ++retries; });
        const TRunOutcome outcome = run.Run(plan);

        EXPECT_EQ(ran, c.ran);
        QList<TProductResult> results;
        int attempts = 0;
        // Attempts come from the last failed record; each row has at most one failure.
        for (const TProductRecord& r : outcome.Records) {
            results << r.Result;
            if (r.Failed())
                attempts = r.Attempts;
        }
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(outcome.End, c.end);
        EXPECT_EQ(attempts, c.attemptsOfTheFailure);
        // QMH8 with Retries 2 makes 3 attempts and 2 Retrying signals; a row with no failure gives
        // max(0, -1) = 0.
        EXPECT_EQ(retries, std::max(0, c.attemptsOfTheFailure - 1));
        // The shell hook records start requests; only the installer's own setup is started through
        // it.
        ASSERT_EQ(shell.requests.size(), c.installerStarted ? 1u : 0u);
        if (c.installerStarted) {
            EXPECT_EQ(shell.requests[0].file, (TempFolder() + "setup/qis8setup.exe").toStdString());
        }
        // The only notice expected comes from an empty plan; every other row informs nothing.
        EXPECT_EQ(notices_, c.end == TRunEnd::NothingToDo
                                ? QStringList{QString::fromUtf8(RunTexts::NothingToDo)}
                                : QStringList{});
        if (proxy) {
            const std::string log = runLog();
            EXPECT_NE(log.find("QER8"), std::string::npos) << "the run wrote no log";
            // The password the run was given must not appear anywhere in the run log.
            EXPECT_EQ(log.find(c.proxyPassword), std::string::npos) << log;
        }
    }
}

// A setup the time limit left running may still read its folder and write the registry: the
// run starts nothing after it, with the transfer ahead as without, and the setup finishes on
// files nobody emptied under it.
// A mirror's policy: a package the list publishes no hash for is refused before a byte of it
// comes, keys or none.
TEST_F(ProcessingRunTest, APublishedHashCanBeRequired) {
    // Both modes run in one test, each downloading into its own folder so the first pass's file
    // does not affect the second.
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required ? "hash required" : "no hash needed");
        const fs::path folder = machine_.app() / (required ? "required" : "free");
        fs::create_directories(folder);
        // Counting server requests before and after shows that a required hash refuses the package
        // without any request at all.
        const size_t requestsBefore = server_.requests().size();
        TRunPlan plan;
        plan.Products = {product("QER8")};
        // The package is only downloaded to the folder and no setup runs.
        plan.DownloadOnly = true;
        plan.DownloadDirectory = QString::fromStdString(folder.string());
        TRunSettings settings = settings_;
        settings.PublishedHashRequired = required;
        TProcessingRun run(settings);
        const TRunOutcome outcome = run.Run(plan);
        ASSERT_EQ(outcome.Records.size(), 1);
        EXPECT_EQ(outcome.Records[0].Result,
                  required ? TProductResult::Failed : TProductResult::Done);
        // The refusal reports the hash-mismatch text even though no bytes were ever fetched.
        EXPECT_EQ(outcome.Records[0].FailedText,
                  required ? QString::fromUtf8(DownloadTexts::HashMismatch) : QString());
        EXPECT_EQ(server_.requests().size() - requestsBefore, required ? 0u : 1u);
    }
}

// Both with and without look-ahead, only QER8 starts, and QBR8 is NotReached with the "setup still
// running" text.
TEST_F(ProcessingRunTest, ASetupLeftRunningEndsTheRun) {
    for (const bool lookAhead : {false, true}) {
        SCOPED_TRACE(lookAhead ? "with the transfer ahead" : "one product at a time");
        const fs::path setupLog = machine_.prefix().path() / "demo-setup.log";
        // Each pass removes the setup log so the count at the end covers only that pass's setups.
        fs::remove(setupLog);
        // A 2.5 s setup against a 1 s time limit leaves the setup running after the run has given
        // up waiting for it.
        ScopedEnv slow("QORVEL_DEMO_SETUP_DELAY_MS", "2500");
        TRunPlan plan;
        plan.Products << product("QER8") << product("QBR8");
        plan.Policy.StopAtFirstError = false;
        plan.Policy.InstallerLast = true;
        plan.Policy.QuickInstall = true;
        plan.Policy.SetupTimeoutSeconds = 1;
        plan.Policy.LookAhead = lookAhead;
        TProcessingRun run(settings_);
        QStringList ran;
        QObject::connect(&run, &TProcessingRun::ProductStarted,
                         [&](TInstallerObject* p) { ran << p->ProgramKodu; });
        const TRunOutcome outcome = run.Run(plan);

        EXPECT_EQ(ran, QStringList{"QER8"});
        EXPECT_EQ(outcome.End, TRunEnd::Stopped);
        ASSERT_EQ(outcome.Records.size(), 2);
        EXPECT_TRUE(outcome.Records[0].SetupTimedOut);
        EXPECT_EQ(outcome.Records[1].Result, TProductResult::NotReached);
        EXPECT_EQ(outcome.Records[1].FailedText,
                  QString::fromUtf8(RunTexts::NotReachedSetupRunning));
        EXPECT_NE(runLog().find("QBR8\tsıra gelmedi: QER8 kurulumu hâlâ çalışıyor"),
                  std::string::npos)
            << runLog();

        // The lock file names the setup left running; it ends on its own.
        qorvel::os::FileLock lock;
        std::string why;
        long pid = 0;
        // Every 50 ms, once the lock file can be taken, it reads the file's content and stops when
        // the process named there has ended; it gives up after 20 s.
        for (const QDeadlineTimer limit(20000); !limit.hasExpired();) {
            if (lock.tryLock(qorvel::ToPath(TRunLock::DefaultFile()), why) ==
                qorvel::os::FileLock::State::Taken) {
                const QString content = QString::fromStdString(lock.read());
                lock.unlock();
                const qsizetype at = content.indexOf("setup ");
                // For content such as "setup 4321 …" the text after "setup " starts with "4321",
                // which becomes 4321; content without "setup " gives 0.
                pid = at < 0 ? 0 : content.mid(at + 6).section(u' ', 0, 0).trimmed().toLong();
                if (pid > 0 && !qorvel::os::processAlive(pid))
                    break;
            }
            QThread::msleep(50);
        }
        ASSERT_GT(pid, 0);
        ASSERT_FALSE(qorvel::os::processAlive(pid)) << "the setup left running never ended";
        const std::string setups = readFile(setupLog);
        EXPECT_NE(setups.find("installed in"), std::string::npos) << setups;
        EXPECT_EQ(setups.find("error"), std::string::npos) << setups;
        // Exactly one setup ran, QER8's, in both modes; QBR8's was never started after it.
        EXPECT_EQ(SetupRuns(machine_.prefix()).size(), 1u) << setups;
    }
}

// The run's stop (a signal, a deadline) ends it between products and cancels a transfer;
// another run holding the machine's lock keeps this one from starting.
TEST_F(ProcessingRunTest, StopAndLock) {
    // A 1 MiB package on the slow path keeps the transfer going long enough for Stop to come in
    // the middle of it.
    server_.put("slow.zip", std::string(1024 * 1024, 's'));
    TRunPlan plan;
    plan.Products << product("QER8") << product("QBR8");
    // Only QER8 uses the slow URL; QBR8 keeps its normal package.
    plan.Products[0]->DownloadAdres = server_.url("/slow/slow.zip");
    plan.Policy.StopAtFirstError = false;
    plan.Policy.QuickInstall = true;
    {
        TProcessingRun run(settings_);
        // Stops the run at the first progress report, so QER8 ends Cancelled with Stopped set and
        // QBR8 is never reached.
        QObject::connect(&run, &TProcessingRun::ProgressChanged, &run, [&run] { run.Stop(); });
        const TRunOutcome outcome = run.Run(plan);
        EXPECT_EQ(outcome.End, TRunEnd::Interrupted);
        EXPECT_EQ(outcome.Records.at(0).Result, TProductResult::Cancelled);
        EXPECT_TRUE(outcome.Records.at(0).Stopped);
        EXPECT_EQ(outcome.Records.at(1).Result, TProductResult::NotReached);
    }
    TRunLock other;
    // While this lock is held, a run with no lock of its own reports Busy and informs the Busy
    // text once.
    ASSERT_TRUE(other.TryLock());
    TProcessingRun run(settings_);
    const TRunOutcome outcome = run.Run(plan);
    EXPECT_EQ(outcome.End, TRunEnd::Busy);
    // notices_ holds only the Busy text, so the interrupted run above informed nothing.
    EXPECT_EQ(notices_, QStringList{QString::fromUtf8(RunLockTexts::Busy)});
    // The caller's own lock is the run's.
    settings_.Lock = &other;
    plan.Products = {product("QER8")};
    EXPECT_EQ(TProcessingRun(settings_).Run(plan).End, TRunEnd::Completed);
}

}  // namespace
