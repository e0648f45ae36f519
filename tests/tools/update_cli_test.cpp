// qorvel-update as a scheduled task runs it: the real binary against the demo server on
// loopback, the stand-in setups as its children and a prefix their earlier runs prepared.
#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "DemoData.h"
#include "DemoServer.h"
#include "PrefixSeed.h"
#include "ToolsSupport.h"
#include "installer/RunLock.h"
#include "installer/UpdateConsole.h"
#include "platform/os/System.h"
#include "support/ScopedEnv.h"

using namespace qorvel::demo;
using qorvel::test::ScopedEnv;
using qorvel::test::ScopedPrefix;
using qorvel::test::TempDir;
using qorvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

#ifdef QORVEL_UPDATE_BIN

// Holds the expected values for one product row of the run's JSON output: action and result are
// compared exactly, installed only when the row has a name, and error as a substring.
struct Outcome {
    std::string action, result, installed;
    std::string error;  // a part of the error text; empty: no error (null)
};

// Declared ahead so that Case can hold callbacks that take the fixture.
class UpdateCliTest;

// Holds one parameter set: arguments appended to the fixed command, the expected exit code and
// rows, switches that SetUp reads (storeInstallType, stopDuringTransfer, publish), and the before
// and after hooks the Run test calls around the process.
struct Case {
    std::string name;
    std::vector<std::string> args;
    int exitCode = 0;
    std::map<std::string, Outcome> products;  // the JSON document's rows that matter
    bool storeInstallType = true;             // INSTALLTYPE=1 in settings.ini
    std::function<void(UpdateCliTest&)> before;
    bool stopDuringTransfer = false;             // SIGTERM once the package's ".part" file is there
    std::map<std::string, std::string> publish;  // code -> a newer version to publish
    // after also receives the captured run, so a case can inspect stderr.
    std::function<void(UpdateCliTest&, const qorvel::test::Captured&)> after;
};

// Lets gtest print a parameter by its case name in failure messages.
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

class UpdateCliTest : public ::testing::TestWithParam<Case> {
public:
    void SetUp() override {
        std::string why;
        const auto steps = readSeedFile(fs::path(QORVEL_DEMO_SOURCE_DIR) / "prefix.ini", &why);
        ASSERT_TRUE(steps) << why;
        const auto st = seedPrefix(QORVEL_DEMO_SETUP_BIN, *steps, work_.path());
        ASSERT_TRUE(st) << st.message;
        BuildOptions build{QORVEL_DEMO_SOURCE_DIR, work_ / "data", QORVEL_DEMO_SETUP_BIN,
                           GetParam().publish};
        auto data = buildDemoData(build, &why);
        ASSERT_TRUE(data) << why;
        ServerOptions options;
        if (GetParam().stopDuringTransfer)
            options.throttle = 20000;  // long enough to be stopped halfway
        server_ = std::make_unique<DemoServer>(std::move(*data), work_ / "data", options);
        ASSERT_TRUE(server_->start(&why)) << why;
        // Lines end in CRLF; when storeInstallType is false the INSTALLTYPE line is left out,
        // which the usage-error case and the install-type case rely on.
        writeFile(app() / "settings.ini",
                  "[Server]\r\nWebAddress=" + server_->webAddress() +
                      "\r\nHomePage=127.0.0.1\r\n\r\n[ZtStored]\r\n" +
                      (GetParam().storeInstallType ? "INSTALLTYPE=1\r\n" : "") +
                      "KPIP=127.0.0.1\r\nKPGUNCELLEMEPORT=" + std::to_string(server_->kpPort()) +
                      "\r\nSURUCU=C\r\n\r\n");
    }

    // Members are destroyed in reverse order, so heldLock, declared before work_, would outlive
    // the temporary folder; resetting it here releases the lock while its file's folder still
    // exists.
    void TearDown() override { heldLock.reset(); }

    // Ends the setups a run left running from its setup folder; returns how many there were.
    int stopSetupsLeftRunning() {
        // Setups a run starts are launched from temp()/setup, so their command line begins with
        // this folder.
        const std::string folder = (temp() / "setup").string();
        int stopped = 0;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            // Only numeric /proc entries are processes; entries such as self are skipped.
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::string command = qorvel::test::readFile(entry.path() / "cmdline");
            // cmdline holds NUL-separated arguments, and matching at position 0 checks whether the
            // first one starts with the setup folder.
            if (command.rfind(folder, 0) == 0) {
                ::kill(std::stoi(name), SIGKILL);
                ++stopped;
            }
        }
        return stopped;
    }

    fs::path app() const { return work_ / "app"; }
    fs::path temp() const { return app() / "Temp"; }
    fs::path downloads() const { return work_ / "downloads"; }
    DemoServer& server() { return *server_; }
    // The result of find is dereferenced without a check, so the code must be one the demo data
    // publishes.
    const PublishedPackage& package(const std::string& code) { return *server_->data().find(code); }

    // Case arguments come after the fixed ones; "$DOWNLOADS" is replaced by this fixture's
    // downloads folder.
    std::vector<std::string> command() const {
        std::vector<std::string> args = {QORVEL_UPDATE_BIN, "--json",    "--app-folder",
                                         app().string(),    "--timeout", "10"};
        for (const auto& a : GetParam().args)
            args.push_back(a == "$DOWNLOADS" ? downloads().string() : a);
        return args;
    }

    // Starts the run, waits for its package's ".part" file and stops it with SIGTERM.
    qorvel::test::Captured runAndStop(const fs::path& part) {
        qorvel::test::CapturedChild child(command());
        EXPECT_TRUE(child.started());
        if (!child.started())
            return {};
        // A bounded wait for a condition, not a timed assertion.
        bool seen = false;
        // Polls up to 600 times at 50 ms, about 30 s; it waits for a size above zero so the stop
        // lands after bytes have been written, and an error reading the size counts as not seen.
        for (int i = 0; i < 600 && !seen; ++i) {
            std::error_code ec;
            seen = fs::file_size(part, ec) > 0 && !ec;
            if (!seen)
                ::usleep(50000);
        }
        EXPECT_TRUE(seen) << part;
        ::kill(child.pid(), SIGTERM);
        // finish collects the output and the exit code after the SIGTERM.
        return child.finish();
    }

    // It is public so that a case's before hook can take the lock in the fixture's place.
    std::unique_ptr<TRunLock> heldLock;  // this process's run, holding the machine's lock

protected:
    ScopedPrefix prefix_;
    ScopedEnv answer_{"QORVEL_DEMO_SETUP_ANSWER", "install"};
    TempDir work_;
    std::unique_ptr<DemoServer> server_;
};

// The texts a run without language file shows.
const std::string HashMismatch = "İndirilen kurulum dosyası doğrulanamadı";
const std::string DownloadFailed = "Kurulum dosyası indirilemedi";

// Runs before, then the binary, either to completion or stopped mid-transfer; it then parses
// stdout as JSON and checks only the codes the case lists, so other rows may hold anything.
TEST_P(UpdateCliTest, Run) {
    const Case& c = GetParam();
    if (c.before)
        c.before(*this);
    // The watched part file belongs to QER8, the first code in the only case that stops during a
    // transfer.
    const qorvel::test::Captured run = c.stopDuringTransfer ? runAndStop(temp() / "QER8.zip.part")
                                                            : qorvel::test::runCapture(command());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
    ASSERT_TRUE(doc.isObject()) << run.out << run.err;
    // The exit code is reported twice, by the process and inside the JSON, and both must agree.
    EXPECT_EQ(doc["exitCode"].toInt(), c.exitCode);
    std::map<std::string, QJsonObject> rows;
    for (const auto& v : doc["products"].toArray()) {
        const QJsonObject row = v.toObject();
        // Rows are keyed by code; if a code appeared twice, the later row would replace the
        // earlier one.
        rows[row["code"].toString().toStdString()] = row;
    }
    for (const auto& [code, want] : c.products) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(rows.count(code)) << run.out;
        const QJsonObject& row = rows.at(code);
        EXPECT_EQ(row["action"].toString().toStdString(), want.action);
        EXPECT_EQ(row["result"].toString().toStdString(), want.result);
        if (row["name"].isString()) {  // a code that is not in the list has neither
            EXPECT_EQ(row["installedVersion"].toString().toStdString(), want.installed);
        }
        // No expected error means the field must be JSON null, and an empty string would fail.
        if (want.error.empty()) {
            EXPECT_TRUE(row["error"].isNull()) << row["error"].toString().toStdString();
        } else {
            EXPECT_NE(row["error"].toString().toStdString().find(want.error), std::string::npos)
                << row["error"].toString().toStdString();
        }
    }
    if (c.after)
        c.after(*this, run);
}

// Builds the expected row for a product the run leaves alone: no action, skipped, with the given
// installed version.
const Outcome untouched(const std::string& installed) {
    return {"none", "skipped", installed, ""};
}

// Each case's name becomes the test name through the generator below, so names must use only
// letters and digits; in the unknown-code case, the argument qst8 is expected back as the row
// QST8.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCliTest,
    ::testing::Values(
        Case{.name = "AllDoesTheTickedRowsAndOneBadHashFailsAlone",
             .args = {"--all", "--quick"},
             .exitCode = 1,
             .products = {{"QOK8", {"install", "done", "8.03.01", ""}},
                          {"QER8", {"update", "done", "8.02.04", ""}},
                          {"QBR8", {"update", "failed", "8.02.04.01", HashMismatch}},
                          {"QMH8", untouched("")},
                          {"QST8", untouched("8.02.04")},
                          {"QIS8", untouched("8.02.04")}},
             .before =
                 [](UpdateCliTest& fx) {
                     // The package no longer matches the hash the version list publishes.
                     writeFile(fx.package("QBR8").file, "not the published package");
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     // Log entries are tab-separated, so the code stands between two tabs.
                     const std::string log = qorvel::test::readFile(fx.temp() / "installer.log");
                     EXPECT_NE(log.find("\tQER8\tinstalled version now 8.02.04"), std::string::npos)
                         << log;
                     EXPECT_NE(log.find("\tQBR8\thash check failed"), std::string::npos);
                     // QER8's package is counted as downloaded exactly once.
                     EXPECT_EQ(fx.server().downloadCount("QER8"), 1);
                     // The window's list load keeps its "version.txt".
                     EXPECT_TRUE(fs::exists(fx.app() / "version.txt"));
                     // The lock file is gone after a finished run, even one that ends with exit
                     // code 1.
                     EXPECT_FALSE(fs::exists(fx.app() / "Temp" / "run.lock"));
                 }},
        Case{.name = "NamedCodeCopiesThePreviousGenerationAndStoresTheInstallType",
             .args = {"QMH8", "--quick", "--install-type", "1"},
             .products = {{"QMH8", {"install", "done", "8.02.04", ""}},
                          {"QER8", untouched("8.02.03")}},
             .storeInstallType = false,
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     // settings.ini was written without INSTALLTYPE, so finding it proves the run
                     // stored the --install-type value.
                     EXPECT_NE(
                         qorvel::test::readFile(fx.app() / "settings.ini").find("INSTALLTYPE=1"),
                         std::string::npos);
                     const fs::path folder =
                         qorvel::os::prefix() / "drive_c" / "ZENTORA" / "Qorvel8" / "Muhasebe";
                     // The new folder must hold the upgrade marker and also the database file
                     // carried over from before.
                     EXPECT_TRUE(fs::exists(folder / "upgraded.txt"));
                     EXPECT_TRUE(fs::exists(folder / "QORVEL7.FDB"));
                 }},
        Case{.name = "SelfUpdateRunsLastAndStartsTheNewSetup",
             .args = {"QIS8", "QER8", "--quick"},
             .products = {{"QIS8", {"update", "done", "8.02.04", ""}},
                          {"QER8", {"update", "done", "8.02.04", ""}}},
             .publish = {{"QIS8", "8.02.05"}},
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     // The message the run prints when it updates its own setup must appear on
                     // stderr.
                     EXPECT_NE(run.err.find("kendisini güncelliyor"), std::string::npos);
                     const std::string log = qorvel::test::readFile(fx.temp() / "installer.log");
                     // Comparing log positions checks that QER8 was installed before the QIS8
                     // setup package was made ready.
                     EXPECT_LT(log.find("\tQER8\tinstalled version now"),
                               log.find("\tQIS8\tinstaller package ready"))
                         << log;
                     // The new setup runs on its own after the program ended.
                     const fs::path setupLog = qorvel::os::prefix() / "demo-setup.log";
                     bool installed = false;
                     // The new setup runs detached, so this polls up to 200 times at 50 ms, about
                     // 10 s, for its log line.
                     for (int i = 0; i < 200 && !installed; ++i) {
                         installed = qorvel::test::readFile(setupLog).find("QIS8\t8.02.05") !=
                                     std::string::npos;
                         if (!installed)
                             ::usleep(50000);
                     }
                     EXPECT_TRUE(installed) << qorvel::test::readFile(setupLog);
                 }},
        Case{.name = "UnknownCodeFailsAndTheOthersRun",
             .args = {"QXX9", "qst8", "QER8", "--quick"},
             .exitCode = 1,
             .products = {{"QXX9", {"none", "failed", "", "Bu kod listede yok."}},
                          {"QST8", {"none", "failed", "8.02.04", "yapılacak bir işlem yok"}},
                          {"QER8", {"update", "done", "8.02.04", ""}}}},
        Case{.name = "DryRunRequestsNoPackageAndNoCounter",
             .args = {"--all", "--dry-run"},
             .products = {{"QER8", {"update", "skipped", "8.02.03", ""}},
                          {"QOK8", {"install", "skipped", "", ""}}},
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     // Across every published package there must be no download count and no
                     // request for the package path.
                     for (const auto& p : fx.server().data().packages) {
                         EXPECT_EQ(fx.server().downloadCount(p.code), 0) << p.code;
                         EXPECT_EQ(fx.server().requestCount(p.webPath), 0) << p.webPath;
                     }
                 }},
        Case{.name = "DownloadOnlySavesThePackageAndInstallsNothing",
             .args = {"QER8", "QIS8", "--download-only", "$DOWNLOADS"},
             .products = {{"QER8", {"download", "done", "8.02.03", ""}},
                          {"QIS8", {"download", "done", "8.02.04", ""}}},
             .before = [](UpdateCliTest& fx) { fs::create_directories(fx.downloads()); },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     // Saved files are named from the product name and version; QIS8 is only saved
                     // here, and 414 checks that no self-update starts.
                     EXPECT_TRUE(fs::exists(fx.downloads() / "Qorvel ERP 8.02.04.zip"));
                     EXPECT_TRUE(fs::exists(fx.downloads() / "Qorvel Kurulum Programı 8.02.04.exe"))
                         << run.err;
                     EXPECT_EQ(run.err.find("kendisini güncelliyor"), std::string::npos);
                 }},
        Case{.name = "NoStoredInstallTypeIsAUsageError",
             .args = {"--all"},
             .exitCode = 3,
             .storeInstallType = false,
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     // The usage message must name both options that could supply the missing
                     // settings.
                     EXPECT_NE(run.err.find("--install-type N"), std::string::npos) << run.err;
                     EXPECT_NE(run.err.find("--kp-ip"), std::string::npos);
                     // The catalogue was never requested, so the usage check ends the run before
                     // any network request.
                     EXPECT_EQ(fx.server().requestCount("/musteri/webtarsainterface/"
                                                        "installerprg_8.php"),
                               0);
                 }},
        Case{.name = "ServerDownCannotLoadTheList",
             .args = {"--all"},
             .exitCode = 2,
             .before = [](UpdateCliTest& fx) { fx.server().stop(); }},
        Case{.name = "LockHeldByAnotherRun",
             .args = {"--all"},
             .exitCode = 4,
             .before =
                 [](UpdateCliTest& fx) {
                     // The temp folder must exist before the lock file can be created inside it.
                     fs::create_directories(fx.temp());
                     fx.heldLock = std::make_unique<TRunLock>(
                         QString::fromStdString((fx.temp() / "run.lock").string()));
                     // This test process now holds the lock, so the run must find it taken.
                     ASSERT_TRUE(fx.heldLock->TryLock());
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     EXPECT_NE(run.err.find("başka bir kurulum işlemi sürüyor"), std::string::npos)
                         << run.err;
                     // The run ends before any package is downloaded.
                     EXPECT_EQ(fx.server().downloadCount("QER8"), 0);
                 }},
        Case{.name = "StaleLockOfADeadProcessIsTakenOver",
             .args = {"QER8", "--quick"},
             .products = {{"QER8", {"update", "done", "8.02.04", ""}}},
             .before =
                 [](UpdateCliTest& fx) {
                     // A run that died: its process no longer exists.
                     pid_t dead = ::fork();
                     // The child exits at once, and waitpid reaps it, so its pid no longer names a
                     // live process.
                     if (dead == 0)
                         ::_exit(0);
                     ::waitpid(dead, nullptr, 0);
                     // Passing size minus one keeps the last byte zero, so host stays terminated
                     // even if the name is cut short.
                     char host[256] = {};
                     ::gethostname(host, sizeof host - 1);
                     // The hand-written lock holds a pid, a program name and a host, one per line;
                     // since that pid is dead, the run is expected to take the lock over.
                     writeFile(fx.temp() / "run.lock",
                               std::to_string(dead) + "\nqorvel-update\n" + host + "\n");
                 }},
        Case{.name = "StopDuringTransferLeavesNothingThatLooksWhole",
             .args = {"QER8", "QBR8", "--quick"},
             .exitCode = 1,
             .products = {{"QER8", {"update", "failed", "8.02.03", "durduruldu"}},
                          {"QBR8", {"update", "skipped", "8.02.04.01", ""}}},
             .stopDuringTransfer = true,
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     // After SIGTERM none of the part file, the temp.zip file or the lock may
                     // remain.
                     EXPECT_FALSE(fs::exists(fx.temp() / "QER8.zip.part"));
                     EXPECT_FALSE(fs::exists(fx.temp() / "temp.zip"));
                     EXPECT_FALSE(fs::exists(fx.temp() / "run.lock"));
                 }},
        Case{.name = "SetupStillRunningAfterItsLimitFailsAndIsLeftRunning",
             .args = {"QER8", "QBR8", "--setup-timeout", "1"},
             .exitCode = 1,
             .products = {{"QER8", {"update", "failed", "8.02.03", "süresi içinde bitmedi"}},
                          {"QBR8", {"update", "failed", "8.02.04.01", "süresi içinde bitmedi"}}},
             .before =
                 [](UpdateCliTest&) {
                     // Without quick installation nobody answers the setup's window.
                     ::unsetenv("QORVEL_DEMO_SETUP_ANSWER");
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     // QER8 and QBR8 each left one setup running; killing them keeps them from
                     // outliving the test.
                     EXPECT_EQ(fx.stopSetupsLeftRunning(), 2);
                 }},
        Case{.name = "FailedTransferIsTriedAgainAsAsked",
             .args = {"QER8", "--quick", "--retries", "1"},
             .exitCode = 1,
             .products = {{"QER8", {"update", "failed", "8.02.03", DownloadFailed}}},
             .before =
                 [](UpdateCliTest& fx) {
                     // Every request for QER8's package path is answered with status 503.
                     Fault unavailable;
                     unavailable.status = 503;
                     fx.server().setFault(fx.package("QER8").webPath, unavailable);
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     // --retries 1 gives two requests: the first try and one retry.
                     EXPECT_EQ(fx.server().requestCount(fx.package("QER8").webPath), 2);
                     // The retry line shows attempt 2 of 2 and the 2 s wait before it.
                     EXPECT_NE(run.err.find("Tekrar deneniyor (2/2, 2 s)"), std::string::npos)
                         << run.err;
                     // The download counter hears of the product once per run, not per try.
                     EXPECT_EQ(fx.server().downloadCount("QER8"), 1);
                 }},
        // The retry asks only for the rest of a cut transfer.
        Case{.name = "CutTransferIsResumedOnTheRetry",
             .args = {"QER8", "--quick", "--retries", "1"},
             .exitCode = 0,
             .products = {{"QER8", {"update", "done", "8.02.04", ""}}},
             .before =
                 [](UpdateCliTest& fx) {
                     Fault cut;
                     // The connection drops after the first 65536 bytes, so the retry can resume
                     // at that offset, as 522 checks in the log.
                     cut.dropFirstAfter = 65536;
                     fx.server().setFault(fx.package("QER8").webPath, cut);
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     EXPECT_EQ(fx.server().requestCount(fx.package("QER8").webPath), 2);
                     const std::string log = qorvel::test::readFile(fx.temp() / "installer.log");
                     EXPECT_NE(log.find("resumed at 65536 bytes"), std::string::npos) << log;
                 }},
        Case{.name = "StalledTransferFailsAfterTheLimit",
             .args = {"QER8", "QBR8", "--quick", "--timeout", "1", "--retries", "0"},
             .exitCode = 1,
             .products = {{"QER8", {"update", "failed", "8.02.03", DownloadFailed}},
                          {"QBR8", {"update", "done", "8.02.04", ""}}},
             .before =
                 [](UpdateCliTest& fx) {
                     Fault stall;
                     // The 4000 ms delay outlasts --timeout 1 and no retry is allowed; QBR8 still
                     // ends done, so one failed product does not stop the others.
                     stall.delayMs = 4000;
                     fx.server().setFault(fx.package("QER8").webPath, stall);
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     // The stalled transfer's part file is removed.
                     EXPECT_FALSE(fs::exists(fx.temp() / "QER8.zip.part"));
                 }}),
    [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

#else

// Keeps a visible skipped test when the update binary is not built.
TEST(UpdateCli, NeedsTheProgram) {
    GTEST_SKIP() << "qorvel-update is not built";
}

#endif

// A continued transfer's kept bytes did not arrive now: the speed counts only what came in
// this transfer (a large kept part would otherwise read as a fast line).
TEST(UpdateConsoleTest, SpeedCountsOnlyTheBytesOfThisTransfer) {
    // A temporary file stands in for both streams so the output can be read back.
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    // Terminal is set to true so the console writes as it would to a terminal.
    TConsoleLines lines(TUpdateConsole{.Out = err, .Err = err, .Terminal = true});
    lines.Step("QER8", "İndiriliyor");
    // 100 MiB count as already kept before this transfer resumes.
    const qint64 kept = 100LL * 1024 * 1024;
    QElapsedTimer waited;
    waited.start();
    // TransferBegins is told the kept byte count, so the speed can leave those bytes out.
    lines.TransferBegins(kept);
    while (waited.elapsed() < 20) {  // at least this long: 1 KiB in it is under 100 KiB/s
    }
    // At 50 percent, 1 KiB has come in after at least 20 ms, which is at most 50 KiB/s; if the
    // kept 100 MiB were counted, the same 20 ms would read as thousands of MiB/s.
    lines.Progress(50, kept + 1024, 2 * kept);
    std::rewind(err);
    std::string text(4096, '\0');
    // Reads back up to 4096 bytes and trims the buffer to what was read.
    text.resize(std::fread(text.data(), 1, text.size(), err));
    std::fclose(err);
    EXPECT_NE(text.find("/s"), std::string::npos) << text;
    // A MiB/s unit could only show up if the kept bytes had been counted as arriving now.
    EXPECT_EQ(text.find("MiB/s"), std::string::npos) << text;
}

}  // namespace
