// qorvel-update as a scheduled task runs it: the real binary against the demo server on
// loopback, the stand-in setups as its children and a prefix their earlier runs prepared.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "DemoMachine.h"
#include "ToolsSupport.h"
#include "installer/console/UpdateCli.h"
#include "installer/console/UpdateConsole.h"
#include "installer/run/RunLock.h"
#include "platform/os/System.h"
#include "support/QStringPrinter.h"
#include "support/ScopedEnv.h"

using namespace qorvel::demo;
using qorvel::test::ScopedEnv;
using qorvel::test::ScopedPrefix;
using qorvel::test::TempDir;
using qorvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

// What a console wrote into a temporary file, read from its start; the file is closed.
std::string readAndClose(std::FILE* file) {
    // The console wrote through the same FILE, so its position is at the end; rewinding lets
    // everything be read from the first byte. Closing here means the caller never touches the file
    // again.
    std::rewind(file);
    std::string text;
    for (int ch; (ch = std::fgetc(file)) != EOF;)
        text += char(ch);
    std::fclose(file);
    return text;
}

// The progress line is drawn over itself: one that wraps leaves stale lines, so it is cut to
// the terminal's width; its sizes are in the window's units.
TEST(UpdateConsole, ProgressLineFitsTheTerminal) {
    const struct {
        const char* name;
        int columns;
    } cases[] = {{"narrow", 30}, {"wide", 200}, {"unknown width", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        TUpdateConsole console;
        console.Err = err;
        console.Terminal = true;
        // Captures the case by reference. The lambda lives only inside this iteration's console,
        // so it never outlives `c`.
        console.Columns = [&c] { return c.columns; };
        {
            TConsoleLines lines(console);
            lines.Step("QER8", QString::fromUtf8("Kurulum dosyası indiriliyor, lütfen bekleyiniz"));
            lines.TransferBegins();
            // Half of a 6 MiB transfer: 3·1024·1024 of 6·1024·1024 bytes.
            lines.Progress(50, 3 * 1024 * 1024, 6 * 1024 * 1024);
            lines.EndRedraw();
        }
        const std::string out = readAndClose(err);
        std::stringstream drawn(out);
        // Each redraw begins with a carriage return, so splitting on '\r' gives one piece per
        // drawing of the line.
        for (std::string part; std::getline(drawn, part, '\r');) {
            if (part.empty())
                continue;
            // Everything from the erase-to-end-of-line sequence on is dropped, so only the visible
            // text is measured. `find` giving npos keeps the whole piece.
            part = part.substr(0, part.find("\x1b[K"));
            const QString shown = QString::fromUtf8(part);
            // Width is counted in QString units, not bytes. The Turkish step text has multi-byte
            // UTF-8 letters, so a byte count would overstate it.
            if (c.columns > 0) {
                EXPECT_LT(shown.size(), c.columns) << part;
            }
        }
        // At 30 columns the size text may be cut off, so the units are checked only for the other
        // widths.
        if (c.columns != 30) {
            // Sizes use MB, and the 6 MiB total is written starting with 6.
            EXPECT_NE(out.find(" MB / 6"), std::string::npos) << out;
            EXPECT_EQ(out.find("MiB"), std::string::npos) << out;
        }
    }
}

#ifdef QORVEL_UPDATE_BIN

// The catalogue's path on the demo server. Requests to it mark the start of the list load and are
// where the slow-catalogue fault is placed.
const std::string CataloguePath = "/musteri/webtarsainterface/installerprg_8.php";

// A process that lives until the test ends it; its id stands for a setup left running.
struct LiveProcess {
    // The child blocks in `pause()` until a signal ends it. The parent keeps its id as that of a
    // live process the lock file can name.
    LiveProcess() {
        pid = ::fork();
        if (pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    // SIGKILL, then a wait, so the test leaves no zombie behind for a later check of live ids.
    ~LiveProcess() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
};

// A run read through a pipe, as `doc=$(qorvel-update --json ...)` reads it: how long after
// the program ended its output still stayed open (nullopt: it never closed within the bound).
struct PipedRun {
    int exitCode = -1;
    std::string out;
    std::optional<std::chrono::milliseconds> openAfterExit;
};

// Only the child's standard output goes into the pipe; standard error is discarded. EOF on the
// read end then comes when every copy of the write end is closed, including copies held by
// programs the child started. That is what `openAfterExit` measures.
PipedRun runThroughAPipe(const std::vector<std::string>& args) {
    PipedRun run;
    int pipeFds[2];
    // A failed `pipe2` returns the empty run: exit -1, no output, nothing open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // `dup2` onto fd 1 gives the child a copy without close-on-exec, while the original pipe
    // descriptors still close at exec. The child therefore holds exactly one write end.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // `argv[0]` is used as a path, with no PATH search, and the test's own environment is passed
    // on unchanged.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return run;
    }
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> exited, closed;
    // An overall bound of 60 s. The loop also stops once the program has been gone for 15 s
    // without the pipe closing, which leaves `openAfterExit` unset.
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (!(exited && closed) && Clock::now() < limit &&
           !(exited && Clock::now() > *exited + std::chrono::seconds(15))) {
        if (!closed) {
            pollfd p{pipeFds[0], POLLIN, 0};
            // Waits at most 50 ms for data, so the exit check below runs at least every 50 ms
            // while output is still open.
            if (::poll(&p, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
                if (n > 0)
                    run.out.append(buffer, size_t(n));
                else if (n == 0)
                    closed = Clock::now();
            }
        } else {
            ::usleep(10000);
        }
        int status = 0;
        // WNOHANG so a still-running program does not block the reading of its output.
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
            exited = Clock::now();
            // A program ended by a signal reports 128 plus the signal number, as shells do; for
            // example SIGKILL (9) gives 137.
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    ::close(pipeFds[0]);
    // A program still running after the bounds is killed and reaped so it does not outlive the
    // test.
    if (!exited) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    } else if (closed) {
        // The max clamps to zero: a pipe that closed before the exit was seen counts as 0 ms open
        // after it, never as a negative time.
        run.openAfterExit = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(*closed, *exited) - *exited);
    }
    return run;
}

// Cases build it positionally: action, result, installed version, error fragment, then the
// optional version after.
struct Outcome {
    std::string action, result;
    std::string installed;  // the version found before the run
    std::string error;      // a part of the error text; empty: no error (null)
    // The version read back after the run; unset: the one before (a plan gives none).
    std::optional<std::string> after;
};

class UpdateCliTest;

// One parametrized run of the update binary. `before` and `after` run around it; `after` also runs
// for non-JSON cases, where it is the only check beyond the exit code.
struct Case {
    std::string name;
    std::vector<std::string> args;
    int exitCode = 0;
    std::map<std::string, Outcome> products;  // the JSON document's rows that matter
    bool storeInstallType = true;             // INSTALLTYPE=1 in settings.ini
    std::function<void(UpdateCliTest&)> before;
    // A signal sent once the catalogue was asked for (list load) or the package's ".part" file
    // is there (transfer).
    enum class StopAt { Never, ListLoad, Transfer } stopAt = StopAt::Never;
    int stopSignal = SIGTERM;
    std::uint64_t throttle = 0;                  // the server's body bytes a second; 0: full speed
    // With `json` false, the products and document checks in `Run` are skipped and only `after`
    // inspects the output.
    bool json = true;                            // --json
    std::map<std::string, std::string> publish;  // code -> a newer version to publish
    std::function<void(DemoData&)> data;         // changes what the server publishes
    std::function<void(UpdateCliTest&, const qorvel::test::Captured&)> after;
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

class UpdateCliTest : public ::testing::TestWithParam<Case> {
public:
    // A transfer-phase stop needs a transfer slow enough to catch with a partial file, hence the
    // default throttle. A case's own throttle overrides it.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(qorvel::test::SeedDemoPrefix(work_.path()));
        qorvel::test::DemoMachineOptions machine{
            GetParam().publish, GetParam().data, {}, GetParam().storeInstallType};
        if (GetParam().stopAt == Case::StopAt::Transfer)
            machine.server.throttle = 20000;  // long enough to be stopped halfway
        if (GetParam().throttle)
            machine.server.throttle = GetParam().throttle;
        ASSERT_NO_FATAL_FAILURE(qorvel::test::ServeDemo(work_.path(), machine, server_));
    }

    // Releases a lock a case took in this process before the fixture's folders and prefix are
    // removed.
    void TearDown() override { heldLock.reset(); }

    // Ends the setups a run left running, found by the process ids the run recorded in the
    // machine's lock; returns how many still ran from the setup folder. A process that ended
    // meanwhile is skipped, not an error.
    int stopSetupsLeftRunning() {
        const std::string folder = (temp() / "setup").string();
        std::istringstream record(qorvel::test::readFile(lockFile()));
        int stopped = 0;
        for (std::string line; std::getline(record, line);) {
            std::istringstream words(line);
            std::string word, pid;
            if (!(words >> word >> pid) || word != "setup")
                continue;
            // `cmdline` holds NUL-separated arguments; reading up to the first NUL gives the
            // program path alone.
            std::ifstream cmdline("/proc/" + pid + "/cmdline");
            std::string command;
            // `rfind(folder, 0) == 0` is a prefix test: it can only match at position 0.
            if (!std::getline(cmdline, command, '\0') || command.rfind(folder, 0) != 0)
                continue;
            if (::kill(std::stoi(pid), SIGKILL) == 0)
                ++stopped;
        }
        return stopped;
    }

    fs::path lockFile() const { return TRunLock::DefaultFile().toStdString(); }
    fs::path app() const { return work_ / "app"; }
    fs::path temp() const { return app() / "Temp"; }
    fs::path downloads() const { return work_ / "downloads"; }
    DemoServer& server() { return *server_; }
    // Assumes the code is published; the result of `find` is dereferenced without a check.
    const PublishedPackage& package(const std::string& code) { return *server_->data().find(code); }

    // Case arguments come after the fixed `--timeout 10`, so a case can give its own `--timeout`
    // later on the line.
    std::vector<std::string> command() const {
        std::vector<std::string> args = {QORVEL_UPDATE_BIN, "--app-folder", app().string(),
                                         "--timeout", "10"};
        if (GetParam().json)
            args.push_back("--json");
        for (const auto& a : GetParam().args)
            args.push_back(a == "$DOWNLOADS" ? downloads().string() : a);
        return args;
    }

    // Starts the run, waits until `reached` says the phase has come and sends the signal.
    qorvel::test::Captured runAndStop(const std::function<bool()>& reached, int signal) {
        qorvel::test::CapturedChild child(command());
        EXPECT_TRUE(child.started());
        if (!child.started())
            return {};
        // A bounded wait for a condition, not a timed assertion.
        bool seen = false;
        for (int i = 0; i < 600 && !seen; ++i) {
            seen = reached();
            if (!seen)
                ::usleep(50000);
        }
        EXPECT_TRUE(seen);
        ::kill(child.pid(), signal);
        const auto sent = std::chrono::steady_clock::now();
        qorvel::test::Captured run = child.finish();
        // Measures from the signal to the child's end. A stop that waits for a slow catalogue
        // shows up here.
        stopTook = std::chrono::steady_clock::now() - sent;
        return run;
    }

    // Set only by `runAndStop`; cases that do not stop leave it at zero.
    std::chrono::steady_clock::duration stopTook{};
    std::string settingsBefore;
    std::unique_ptr<LiveProcess> live;
    // Filled by a case's `before` to hold the machine's lock from this process; released in
    // `TearDown`.
    std::unique_ptr<TRunLock> heldLock;  // this process's run, holding the machine's lock

protected:
    ScopedPrefix prefix_;
    ScopedEnv answer_{"QORVEL_DEMO_SETUP_ANSWER", "install"};
    TempDir work_;
    std::unique_ptr<DemoServer> server_;
};

// The texts a run without language file shows.
const std::string Stopped = "durduruldu";
const std::string HashMismatch = "İndirilen kurulum dosyası doğrulanamadı";
const std::string DownloadFailed = "Kurulum dosyası indirilemedi";

// Runs the case's `before`, then the program as the case's stop phase asks, then the document and
// `after` checks.
TEST_P(UpdateCliTest, Run) {
    const Case& c = GetParam();
    if (c.before)
        c.before(*this);
    qorvel::test::Captured run;
    switch (c.stopAt) {
        case Case::StopAt::Never:
            run = qorvel::test::runCapture(command());
            break;
        case Case::StopAt::ListLoad:
            // The list-load phase has come once the server has seen at least one catalogue
            // request.
            run = runAndStop([this] { return server().requestCount(CataloguePath) > 0; },
                             c.stopSignal);
            break;
        case Case::StopAt::Transfer:
            run = runAndStop(
                [this] {
                    // With an `error_code`, `file_size` returns the all-ones value on failure, and
                    // that is also greater than 0. `!ec` is what keeps a missing part file from
                    // counting as started.
                    std::error_code ec;
                    return fs::file_size(temp() / "QER8.zip.part", ec) > 0 && !ec;
                },
                c.stopSignal);
            break;
    }
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Nothing that drives the terminal comes out, whatever the server sent.
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    if (!c.json) {
        if (c.after)
            c.after(*this, run);
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
    ASSERT_TRUE(doc.isObject()) << run.out << run.err;
    EXPECT_EQ(doc["exitCode"].toInt(), c.exitCode);
    std::map<std::string, QJsonObject> rows;
    // Rows are keyed by code; a case lists only the rows that matter, and the others are not
    // checked.
    for (const auto& v : doc["products"].toArray()) {
        const QJsonObject row = v.toObject();
        rows[row["code"].toString().toStdString()] = row;
    }
    for (const auto& [code, want] : c.products) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(rows.count(code)) << run.out;
        const QJsonObject& row = rows.at(code);
        EXPECT_EQ(row["action"].toString().toStdString(), want.action);
        EXPECT_EQ(row["result"].toString().toStdString(), want.result);
        // A code missing from the catalogue gives a row with no name and no versions, so version
        // checks only run when the name is a string.
        if (row["name"].isString()) {  // a code that is not in the list has neither
            EXPECT_EQ(row["installedVersion"].toString().toStdString(), want.installed);
            // A dry run plans without installing, so its rows have a null `versionAfter`.
            if (std::count(c.args.begin(), c.args.end(), "--dry-run") > 0) {
                EXPECT_TRUE(row["versionAfter"].isNull());
            } else {
                // When `after` is unset the version must be unchanged: for example an untouched
                // QST8 at 8.02.04 must still report 8.02.04.
                EXPECT_EQ(row["versionAfter"].toString().toStdString(),
                          want.after.value_or(want.installed));
            }
        }
        // An empty expected error means the row's error must be JSON null, not just an empty
        // string.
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

// A product the run was not asked to touch: action "none", result "notChosen", its version
// unchanged and no error.
const Outcome untouched(const std::string& installed) {
    return {"none", "notChosen", installed, ""};
}

// Output that is not one JSON object gives an empty object, so a lookup in it finds nothing rather
// than failing.
QJsonObject document(const qorvel::test::Captured& run) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
}

// An empty object when the code has no row, so a missing row shows as a failed field comparison.
QJsonObject productRow(const qorvel::test::Captured& run, const QString& code) {
    for (const auto& v : document(run)["products"].toArray())
        if (v.toObject()["code"].toString() == code)
            return v.toObject();
    return {};
}

// The child exits at once and is reaped. When the id is returned, no process has it unless the
// system hands it out again.
pid_t DeadProcessId() {
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    return dead;
}

// Shared by both self-update cases: the installer's own update is started last, after the other
// products, and its new setup finishes on its own.
void selfUpdateLast(UpdateCliTest& fx, const qorvel::test::Captured& run) {
    EXPECT_NE(run.err.find("kendisini güncelliyor"), std::string::npos);
    // The row says the new setup was started, not that the new version is installed.
    EXPECT_NE(productRow(run, "QIS8")["note"].toString().indexOf(
                  QString::fromUtf8("bir sonraki çalıştırmada")),
              -1);
    EXPECT_EQ(productRow(run, "QIS8")["availableVersion"].toString(), "8.02.05");
    const std::string log = qorvel::test::readFile(fx.temp() / "installer.log");
    // `find` gives npos, the largest size_t, for a missing line. A missing QIS8 line still passes
    // this order check, while a missing QER8 line fails it.
    EXPECT_LT(log.find("\tQER8\tyüklü sürüm artık"),
              log.find("\tQIS8\tkurulum programının paketi hazır"))
        << log;
    // The new setup runs on its own after the program ended.
    const fs::path setupLog = qorvel::os::prefix() / "demo-setup.log";
    // The new setup runs after the program has ended, so its log is polled every 50 ms up to 200
    // times, about 10 s.
    bool installed = false;
    for (int i = 0; i < 200 && !installed; ++i) {
        installed = qorvel::test::readFile(setupLog).find("QIS8\t8.02.05") != std::string::npos;
        if (!installed)
            ::usleep(50000);
    }
    EXPECT_TRUE(installed) << qorvel::test::readFile(setupLog);
}

// A catalogue that takes far longer than any stop may.
void slowCatalogue(UpdateCliTest& fx) {
    Fault slow;
    slow.delayMs = 15000;
    fx.server().setFault(CataloguePath, slow);
}

// A stop during the list load gives an empty products array and a "stopped" error. It leaves no
// version file and no partial package, and frees the lock for the next run.
void stoppedDuringTheListLoad(UpdateCliTest& fx, const qorvel::test::Captured& run) {
    EXPECT_LT(fx.stopTook, std::chrono::seconds(8)) << "the fetch waited for the catalogue";
    EXPECT_TRUE(document(run)["products"].toArray().isEmpty());
    EXPECT_NE(document(run)["error"].toString().toStdString().find(Stopped), std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(fx.app() / "version.txt"));
    EXPECT_FALSE(fs::exists(fx.temp() / "QER8.zip.part"));
    // A fresh lock in this process must get the machine's lock, so the stopped run released it.
    TRunLock next;
    EXPECT_TRUE(next.TryLock());
}

// A stop mid-transfer removes both the partial package and `temp.zip`, so no file that looks like
// a whole package is left, and the lock is freed.
void stoppedDuringTheTransfer(UpdateCliTest& fx, const qorvel::test::Captured&) {
    EXPECT_FALSE(fs::exists(fx.temp() / "QER8.zip.part"));
    EXPECT_FALSE(fs::exists(fx.temp() / "temp.zip"));
    TRunLock next;
    EXPECT_TRUE(next.TryLock());
}

// Named by each case's `name`. The fixture's prefix, server and environment are rebuilt for every
// case.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCliTest,
    ::testing::Values(
        Case{.name = "AllDoesTheTickedRowsAndOneBadHashFailsAlone",
             .args = {"--all", "--quick"},
             .exitCode = 1,
             .products = {{"QOK8", {"install", "done", "", "", "8.03.01"}},
                          {"QER8", {"update", "done", "8.02.03", "", "8.02.04"}},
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
                     // Reads the run log under the app's Temp folder.
                     const std::string log = qorvel::test::readFile(fx.temp() / "installer.log");
                     EXPECT_NE(log.find("\tQER8\tyüklü sürüm artık 8.02.04"), std::string::npos)
                         << log;
                     // The QBR8 failure is logged with its own reason while QER8 still succeeded,
                     // since one failed package does not stop the others.
                     EXPECT_NE(log.find("\tQBR8\tözet doğrulanamadı"), std::string::npos);
                     // Exactly one counted download of QER8 in the run.
                     EXPECT_EQ(fx.server().downloadCount("QER8"), 1);
                     // The window's list load keeps its "version.txt".
                     EXPECT_TRUE(fs::exists(fx.app() / "version.txt"));
                     // The run's lock file under Temp is not left behind.
                     EXPECT_FALSE(fs::exists(fx.app() / "Temp" / "run.lock"));
                 }},
        Case{.name = "NamedCodeCopiesThePreviousGenerationAndStoresTheInstallType",
             .args = {"QMH8", "--quick", "--install-type", "1"},
             .products = {{"QMH8", {"install", "done", "", "", "8.02.04"}},
                          {"QER8", untouched("8.02.03")}},
             .storeInstallType = false,
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     // `--install-type 1` given on the command line is written back into the
                     // settings that did not have it.
                     const std::string settings = qorvel::test::readFile(fx.app() / "settings.ini");
                     EXPECT_NE(settings.find("INSTALLTYPE=1"), std::string::npos) << settings;
                     // Only what was given is written: no default the user never set.
                     EXPECT_EQ(settings.find("OVERLAP"), std::string::npos) << settings;
                     // The control-panel address is stored with the settings file's CRLF line end.
                     EXPECT_NE(settings.find("KPIP=127.0.0.1\r\n"), std::string::npos) << settings;
                     // The previous generation's database was copied into the new product folder
                     // beside the new setup's marker file.
                     const fs::path folder =
                         qorvel::os::prefix() / "drive_c" / "ZENTORA" / "Qorvel8" / "Muhasebe";
                     EXPECT_TRUE(fs::exists(folder / "upgraded.txt"));
                     EXPECT_TRUE(fs::exists(folder / "QORVEL7.FDB"));
                 }},
        Case{.name = "SelfUpdateRunsLastAndStartsTheNewSetup",
             .args = {"QIS8", "QER8", "--quick"},
             .products = {{"QIS8", {"update", "started", "8.02.04", ""}},
                          {"QER8", {"update", "done", "8.02.03", "", "8.02.04"}}},
             .publish = {{"QIS8", "8.02.05"}},
             .after = selfUpdateLast},
        // The list names the installer first: it still runs last.
        Case{.name = "SelfUpdateRunsLastWhenTheListNamesItFirst",
             .args = {"QER8", "QIS8", "--quick"},
             .products = {{"QIS8", {"update", "started", "8.02.04", ""}},
                          {"QER8", {"update", "done", "8.02.03", "", "8.02.04"}}},
             .publish = {{"QIS8", "8.02.05"}},
             .data =
                 [](DemoData& data) {
                     // Moves the QIS8 line to the front: `rotate(first, middle, middle + 1)`
                     // brings the middle element to the front and shifts the lines before it down
                     // by one. For example [A, B, QIS8, C] becomes [QIS8, A, B, C]. This relies on
                     // a QIS8 line being present.
                     auto& lines = data.catalogueLines;
                     const auto installer = std::find_if(lines.begin(), lines.end(), [](auto& l) {
                         return l.find("KODU=QIS8") != std::string::npos;
                     });
                     std::rotate(lines.begin(), installer, installer + 1);
                 },
             .after = selfUpdateLast},
        // The table, like the document, names the version before the run as installed.
        Case{.name = "OutcomeTableShowsTheVersionBeforeTheRun",
             .args = {"QER8", "--quick"},
             .json = false,
             .after =
                 [](UpdateCliTest&, const qorvel::test::Captured& run) {
                     // Skips to the first line starting with QER8. The white-space split of that
                     // row then gives QER8, Qorvel, ERP, 8.02.03, 8.02.04, so indexes 3 and 4 are
                     // the versions before and after.
                     std::istringstream table(run.out);
                     std::string row;
                     while (std::getline(table, row) && row.rfind("QER8", 0) != 0) {
                     }
                     std::istringstream cells(row);
                     std::vector<std::string> words;
                     for (std::string word; cells >> word;)
                         words.push_back(word);
                     ASSERT_GE(words.size(), 5u) << run.out;
                     EXPECT_EQ(words[3], "8.02.03") << run.out;  // after "Qorvel ERP"
                     EXPECT_EQ(words[4], "8.02.04") << run.out;
                 }},
        // A named product already current has nothing to do, which is no failure.
        Case{.name = "NamedProductAlreadyCurrentIsDone",
             .args = {"qst8", "QER8", "--quick"},
             .products = {{"QST8", {"current", "done", "8.02.04", ""}},
                          {"QER8", {"update", "done", "8.02.03", "", "8.02.04"}},
                          {"QBR8", untouched("8.02.04.01")}}},
        // An unknown code is a mistake in the command: named once however often given, and
        // nothing runs.
        Case{.name = "UnknownCodeIsAUsageErrorAndNothingRuns",
             .args = {"QXX9", "qxx9", "QYY9", "QER8", "--quick"},
             .exitCode = 3,
             .products = {{"QXX9", {"none", "failed", "", "Bu kod listede yok."}},
                          {"QYY9", {"none", "failed", "", "Bu kod listede yok."}}},
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     // Three unknown arguments name two codes: "qxx9" is the same code as QXX9 in
                     // another case. QER8 gets no row because nothing ran.
                     EXPECT_EQ(document(run)["products"].toArray().size(), 2);
                     EXPECT_EQ(document(run)["error"].toString().toStdString(),
                               "Listede olmayan ürün kodu: QXX9, QYY9");
                     // The unknown codes stop the whole run before any download, including the
                     // valid QER8.
                     EXPECT_EQ(fx.server().downloadCount("QER8"), 0);
                 }},
        Case{.name = "DryRunRequestsNoPackageAndChangesNoFile",
             .args = {"--all", "--dry-run", "--install-type", "1", "--drive", "D"},
             .products = {{"QER8", {"update", "dryRun", "8.02.03", ""}},
                          {"QOK8", {"install", "dryRun", "", ""}},
                          {"QST8", untouched("8.02.04")}},
             .before =
                 [](UpdateCliTest& fx) {
                     // Kept so the dry run can be shown to leave the settings byte for byte as
                     // they were, despite `--install-type` and `--drive`.
                     fx.settingsBefore = qorvel::test::readFile(fx.app() / "settings.ini");
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     // No package is requested at its web path and no download is counted, for
                     // every published package.
                     for (const auto& p : fx.server().data().packages) {
                         EXPECT_EQ(fx.server().downloadCount(p.code), 0) << p.code;
                         EXPECT_EQ(fx.server().requestCount(p.webPath), 0) << p.webPath;
                     }
                     EXPECT_EQ(qorvel::test::readFile(fx.app() / "settings.ini"),
                               fx.settingsBefore);
                     EXPECT_FALSE(fs::exists(fx.app() / "version.txt"));
                     // The dry run does not even create the Temp folder.
                     EXPECT_FALSE(fs::exists(fx.temp()));
                     EXPECT_EQ(productRow(run, "QER8")["availableVersion"].toString(), "8.02.04");
                     EXPECT_TRUE(productRow(run, "QOK8")["installedVersion"].toString().isEmpty());
                 }},
        Case{.name = "DownloadOnlySavesThePackageAndInstallsNothing",
             .args = {"QER8", "QIS8", "--download-only", "$DOWNLOADS"},
             .products = {{"QER8", {"download", "done", "8.02.03", ""}},
                          {"QIS8", {"download", "done", "8.02.04", ""}}},
             .before = [](UpdateCliTest& fx) { fs::create_directories(fx.downloads()); },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     // Packages are saved under the product name and version with the package's
                     // own extension; the installer's own package is not started.
                     EXPECT_TRUE(fs::exists(fx.downloads() / "Qorvel ERP 8.02.04.zip"));
                     EXPECT_TRUE(fs::exists(fx.downloads() / "Qorvel Kurulum Programı 8.02.04.exe"))
                         << run.err;
                     EXPECT_EQ(run.err.find("kendisini güncelliyor"), std::string::npos);
                 }},
        // A usage error still gives a script its document.
        Case{.name = "UsageErrorGivesItsDocument",
             .args = {"--all", "--retries", "many"},
             .exitCode = 3,
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     // A bad `--retries` is caught before the catalogue is asked for.
                     EXPECT_NE(document(run)["error"].toString().indexOf("--retries"), -1)
                         << run.out;
                     EXPECT_EQ(fx.server().requestCount(CataloguePath), 0);
                 }},
        Case{.name = "EmptyCodeIsAUsageError",
             .args = {"QER8", ""},
             .exitCode = 3,
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     // An empty code argument is rejected before the catalogue is asked for.
                     EXPECT_NE(document(run)["error"].toString().indexOf("empty product code"), -1)
                         << run.out;
                     EXPECT_EQ(fx.server().requestCount(CataloguePath), 0);
                 }},
        Case{.name = "NoStoredInstallTypeIsAUsageError",
             .args = {"--all"},
             .exitCode = 3,
             .storeInstallType = false,
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     // With no stored install type and none given, standard error names the
                     // options to give, and the catalogue is never requested.
                     EXPECT_NE(run.err.find("--install-type N"), std::string::npos) << run.err;
                     EXPECT_NE(run.err.find("--kp-ip"), std::string::npos);
                     EXPECT_EQ(fx.server().requestCount("/musteri/webtarsainterface/"
                                                        "installerprg_8.php"),
                               0);
                 }},
        Case{.name = "ServerDownCannotLoadTheList",
             .args = {"--all"},
             .exitCode = 2,
             .before = [](UpdateCliTest& fx) { fx.server().stop(); },
             .after =
                 [](UpdateCliTest&, const qorvel::test::Captured& run) {
                     // Stopping the server in `before` makes the list load itself fail with exit
                     // 2.
                     const std::string error = document(run)["error"].toString().toStdString();
                     EXPECT_NE(error.find("katalog okunamıyor"), std::string::npos);
                     // Said once on standard error, as a whole line.
                     const size_t at = run.err.find("katalog okunamıyor");
                     EXPECT_EQ(run.err.find("katalog okunamıyor", at + 1), std::string::npos)
                         << run.err;
                     EXPECT_EQ(run.err.back(), '\n');
                 }},
        // Server text is printed, never obeyed: a name with a title change, a clipboard write
        // and a screen clear reaches the table and standard error as plain text (the check of
        // every row sees no escape character).
        Case{.name = "ControlCharactersFromTheServerAreNotPrinted",
             .args = {"QER8", "--quick"},
             .json = false,
             .data =
                 [](DemoData& data) {
                     // Inserts terminal control sequences right after "PROGRAM=" (8 characters,
                     // hence the +8) in QER8's catalogue line. The product name then carries them
                     // to every place it is printed.
                     for (auto& line : data.catalogueLines)
                         if (line.find("KODU=QER8") != std::string::npos)
                             line.replace(line.find("PROGRAM=") + 8, 0,
                                          "\x1b]0;owned\x07\x1b]52;c;ZXZpbA==\x07\x1b[2J");
                 },
             .after =
                 [](UpdateCliTest&, const qorvel::test::Captured& run) {
                     // The printable part of the sequence still reaches the table, while the bell
                     // character is absent from both streams; the ESC check in `Run` covers the
                     // rest.
                     EXPECT_NE(run.out.find("]0;owned"), std::string::npos) << run.out;
                     EXPECT_EQ(run.out.find('\x07'), std::string::npos);
                     EXPECT_EQ(run.err.find('\x07'), std::string::npos);
                 }},
        // The lock's states: only a live holder, or a setup a run left running, keeps a run
        // out; whatever a file left behind holds does not.
        Case{.name = "LockHeldByAnotherRunStoresNothing",
             .args = {"--all", "--install-type", "2", "--kp-ip", "127.0.0.2"},
             .exitCode = 4,
             .before =
                 [](UpdateCliTest& fx) {
                     // Kept to show that a run kept out by the lock does not store the
                     // `--install-type` and `--kp-ip` it was given.
                     fx.settingsBefore = qorvel::test::readFile(fx.app() / "settings.ini");
                     // The machine's lock, whatever folder this run's programs are in.
                     fx.heldLock = std::make_unique<TRunLock>();
                     ASSERT_TRUE(fx.heldLock->TryLock());
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     EXPECT_NE(run.err.find("başka bir kurulum işlemi sürüyor"), std::string::npos)
                         << run.err;
                     EXPECT_EQ(fx.server().downloadCount("QER8"), 0);
                     EXPECT_EQ(qorvel::test::readFile(fx.app() / "settings.ini"),
                               fx.settingsBefore);
                 }},
        Case{.name = "LockRecordingALiveSetupIsBusy",
             .args = {"QER8", "--quick"},
             .exitCode = 4,
             .before =
                 [](UpdateCliTest& fx) {
                     // The lock file records a live process as a setup left running, so the run is
                     // busy and exits 4.
                     fx.live = std::make_unique<LiveProcess>();
                     fs::create_directories(fx.lockFile().parent_path());
                     writeFile(fx.lockFile(),
                               "run 1\nsetup " + std::to_string(fx.live->pid) + "\n");
                 }},
        // The recorded id now belongs to another program: it started at another time.
        Case{.name = "LockRecordingAnIdNowOfAnotherProgramIsFree",
             .args = {"QER8", "--quick"},
             .products = {{"QER8", {"update", "done", "8.02.03", "", "8.02.04"}}},
             .before =
                 [](UpdateCliTest& fx) {
                     // A live process again, but recorded in a line of another form than in the
                     // busy case; per the case's comment the record no longer matches that
                     // process, and the run goes ahead.
                     fx.live = std::make_unique<LiveProcess>();
                     fs::create_directories(fx.lockFile().parent_path());
                     writeFile(fx.lockFile(), "setup " + std::to_string(fx.live->pid) + " 1\n");
                 }},
        Case{.name = "LockRecordingADeadSetupIsFree",
             .args = {"QER8", "--quick"},
             .products = {{"QER8", {"update", "done", "8.02.03", "", "8.02.04"}}},
             .before =
                 [](UpdateCliTest& fx) {
                     // A setup whose id no longer runs does not keep the next run out.
                     fs::create_directories(fx.lockFile().parent_path());
                     writeFile(fx.lockFile(),
                               "run 1\nsetup " + std::to_string(DeadProcessId()) + "\n");
                 }},
        Case{.name = "EmptyLockFileIsFree",
             .args = {"QER8", "--quick"},
             .products = {{"QER8", {"update", "done", "8.02.03", "", "8.02.04"}}},
             .before =
                 [](UpdateCliTest& fx) {
                     fs::create_directories(fx.lockFile().parent_path());
                     // An empty lock file does not keep the next run out.
                     writeFile(fx.lockFile(), "");
                 }},
        Case{.name = "DamagedLockFileIsFree",
             .args = {"QER8", "--quick"},
             .products = {{"QER8", {"update", "done", "8.02.03", "", "8.02.04"}}},
             .before =
                 [](UpdateCliTest& fx) {
                     fs::create_directories(fx.lockFile().parent_path());
                     // The explicit length 19 is needed because the literal starts with a NUL,
                     // which would otherwise end the string at once. The appended id is of a
                     // process that has ended.
                     writeFile(fx.lockFile(), std::string("\0\xff\xfe setup x\nsetup -3\n", 19) +
                                                  std::to_string(DeadProcessId()) + "\n");
                 }},
        // Links planted as the lock or its folder are replaced, never followed: they neither
        // keep every run out nor send the lock's writes elsewhere.
        Case{.name = "LockPlantedAsALinkIsReplaced",
             .args = {"QER8", "--quick"},
             .products = {{"QER8", {"update", "done", "8.02.03", "", "8.02.04"}}},
             .before =
                 [](UpdateCliTest& fx) {
                     // The lock path is a symlink to a file in the app folder before the run
                     // starts.
                     fs::create_directories(fx.lockFile().parent_path());
                     writeFile(fx.app() / "elsewhere", "not the lock");
                     fs::create_symlink(fx.app() / "elsewhere", fx.lockFile());
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     // `symlink_status` does not follow links: the lock is now a regular file
                     // itself, and the link's target still holds its old text.
                     EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fx.lockFile())));
                     EXPECT_EQ(qorvel::test::readFile(fx.app() / "elsewhere"), "not the lock");
                 }},
        Case{.name = "LockFolderPlantedAsALinkIsReplaced",
             .args = {"QER8", "--quick"},
             .products = {{"QER8", {"update", "done", "8.02.03", "", "8.02.04"}}},
             .before =
                 [](UpdateCliTest& fx) {
                     // Creates the lock folder's parent, then plants the lock folder itself as a
                     // link to an empty folder.
                     fs::create_directories(fx.lockFile().parent_path().parent_path());
                     fs::create_directories(fx.app() / "elsewhere");
                     fs::create_directory_symlink(fx.app() / "elsewhere",
                                                  fx.lockFile().parent_path());
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     // The lock folder is a real directory after the run, and nothing was written
                     // into the link's target.
                     EXPECT_TRUE(fs::is_directory(fs::symlink_status(fx.lockFile().parent_path())));
                     EXPECT_TRUE(fs::is_empty(fx.app() / "elsewhere"));
                 }},
        Case{.name = "LockThatCannotBeMadeIsNotBusy",
             .args = {"QER8", "--quick"},
             .exitCode = 5,
             .before =
                 [](UpdateCliTest& fx) {
                     // A file where the lock's folder belongs.
                     fs::create_directories(fx.lockFile().parent_path().parent_path());
                     // A regular file at the lock folder's path makes the lock impossible to
                     // create: exit 5 with its own message, not the busy message, and no download.
                     writeFile(fx.lockFile().parent_path(), "in the way");
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     EXPECT_NE(run.err.find("İşlem kilidi oluşturulamadı"), std::string::npos)
                         << run.err;
                     EXPECT_EQ(run.err.find("başka bir kurulum"), std::string::npos);
                     EXPECT_EQ(fx.server().downloadCount("QER8"), 0);
                 }},
        // The signals by phase: each ends the run at once, with its document and exit 1, and
        // leaves nothing behind.
        Case{.name = "SigtermDuringTheListLoad",
             .args = {"--all"},
             .exitCode = 1,
             .before = slowCatalogue,
             .stopAt = Case::StopAt::ListLoad,
             .after = stoppedDuringTheListLoad},
        Case{.name = "SigintDuringTheListLoad",
             .args = {"--all"},
             .exitCode = 1,
             .before = slowCatalogue,
             .stopAt = Case::StopAt::ListLoad,
             .stopSignal = SIGINT,
             .after = stoppedDuringTheListLoad},
        Case{.name = "SighupDuringTheListLoad",
             .args = {"QER8"},
             .exitCode = 1,
             .before = slowCatalogue,
             .stopAt = Case::StopAt::ListLoad,
             .stopSignal = SIGHUP,
             .after = stoppedDuringTheListLoad},
        Case{.name = "SigtermDuringTransferLeavesNothingThatLooksWhole",
             .args = {"QER8", "QBR8", "--quick"},
             .exitCode = 1,
             .products = {{"QER8", {"update", "failed", "8.02.03", Stopped}},
                          {"QBR8", {"update", "notReached", "8.02.04.01", ""}}},
             .stopAt = Case::StopAt::Transfer,
             .after = stoppedDuringTheTransfer},
        Case{.name = "SighupDuringTransferLeavesNothingThatLooksWhole",
             .args = {"QER8", "QBR8", "--quick"},
             .exitCode = 1,
             .products = {{"QER8", {"update", "failed", "8.02.03", Stopped}},
                          {"QBR8", {"update", "notReached", "8.02.04.01", ""}}},
             .stopAt = Case::StopAt::Transfer,
             .stopSignal = SIGHUP,
             .after = stoppedDuringTheTransfer},
        Case{.name = "DeadlineEndsTheRun",
             .args = {"QER8", "QBR8", "--quick", "--deadline", "2"},
             .exitCode = 1,
             .products = {{"QER8", {"update", "failed", "8.02.03", "süre doldu"}},
                          {"QBR8", {"update", "notReached", "8.02.04.01", ""}}},
             .throttle = 20000,
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     // A run ended by its deadline cleans up like a signalled one and frees the
                     // lock.
                     EXPECT_FALSE(fs::exists(fx.temp() / "QER8.zip.part"));
                     EXPECT_FALSE(fs::exists(fx.temp() / "temp.zip"));
                     TRunLock next;
                     EXPECT_TRUE(next.TryLock());
                 }},
        Case{.name = "TransferUnderTheSpeedFloorFails",
             .args = {"QER8", "--quick", "--retries", "0", "--min-speed", "1000000",
                      "--min-speed-window", "1"},
             .exitCode = 1,
             .products = {{"QER8", {"update", "failed", "8.02.03", "çok yavaş"}}},
             .throttle = 20000},
        Case{.name = "SetupStillRunningAfterItsLimitFailsAndIsLeftRunning",
             .args = {"QER8", "QBR8", "--setup-timeout", "1"},
             .exitCode = 1,
             .products = {{"QER8", {"update", "failed", "8.02.03", "süresi içinde bitmedi"}},
                          {"QBR8", {"update", "notReached", "8.02.04.01", "hâlâ çalıştığı"}}},
             .before =
                 [](UpdateCliTest&) {
                     // Without quick installation nobody answers the setup's window.
                     ::unsetenv("QORVEL_DEMO_SETUP_ANSWER");
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     // While it runs, the next run stays out; nothing started beside it.
                     const auto next = qorvel::test::runCapture(fx.command());
                     // The setup left running keeps a new run out with exit 4, and exactly one
                     // setup from this run's folder is found and killed.
                     EXPECT_EQ(next.exitCode, 4) << next.err;
                     EXPECT_EQ(fx.stopSetupsLeftRunning(), 1);
                     // A pipe that reads the document closes when the program ends, not
                     // when the setup it left running does.
                     bool free = false;
                     // Waits, every 50 ms up to about 10 s, for the killed setup to stop holding
                     // the lock.
                     for (int i = 0; i < 200 && !free; ++i) {
                         free = TRunLock().TryLock();  // once the stopped setup is gone
                         if (!free)
                             ::usleep(50000);
                     }
                     ASSERT_TRUE(free) << "the stopped setup still keeps the machine busy";
                     // A second run, read through a pipe, again leaves a setup running. The pipe
                     // must close within 5 s of the program's exit, so that setup does not hold
                     // standard output.
                     const PipedRun piped = runThroughAPipe(fx.command());
                     EXPECT_EQ(piped.exitCode, 1) << piped.out;
                     // The captured run is rebuilt from the piped output with an empty standard
                     // error, just to reuse `document`.
                     EXPECT_FALSE(document({piped.exitCode, piped.out, ""}).isEmpty()) << piped.out;
                     ASSERT_TRUE(piped.openAfterExit) << "the output stayed open";
                     EXPECT_LT(*piped.openAfterExit, std::chrono::seconds(5));
                     // Confirms the piped run's setup was still running, so the early close was
                     // not because the setup had already ended.
                     EXPECT_EQ(fx.stopSetupsLeftRunning(), 1) << "the setup should still run";
                 }},
        Case{.name = "FailedTransferIsTriedAgainAsAsked",
             .args = {"QER8", "--quick", "--retries", "1"},
             .exitCode = 1,
             .products = {{"QER8", {"update", "failed", "8.02.03", DownloadFailed}}},
             .before =
                 [](UpdateCliTest& fx) {
                     // Every request for QER8's package gets 503, so `--retries 1` makes two
                     // requests, both failing.
                     Fault unavailable;
                     unavailable.status = 503;
                     fx.server().setFault(fx.package("QER8").webPath, unavailable);
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     EXPECT_EQ(fx.server().requestCount(fx.package("QER8").webPath), 2);
                     // The retry message counts the try being started, 2 of 2, and the wait before
                     // it.
                     EXPECT_NE(run.err.find("Tekrar deneniyor (2/2, 2 s)"), std::string::npos)
                         << run.err;
                     // The download counter hears of the product once per run, not per try.
                     EXPECT_EQ(fx.server().downloadCount("QER8"), 1);
                 }},
        // The retry asks only for the rest of a cut transfer.
        Case{.name = "CutTransferIsResumedOnTheRetry",
             .args = {"QER8", "--quick", "--retries", "1"},
             .exitCode = 0,
             .products = {{"QER8", {"update", "done", "8.02.03", "", "8.02.04"}}},
             .before =
                 [](UpdateCliTest& fx) {
                     // The first response is cut after 65536 bytes. The retry asks for the rest
                     // from that byte, and the run ends done after two requests.
                     Fault cut;
                     cut.dropFirstAfter = 65536;
                     fx.server().setFault(fx.package("QER8").webPath, cut);
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     EXPECT_EQ(fx.server().requestCount(fx.package("QER8").webPath), 2);
                     const std::string log = qorvel::test::readFile(fx.temp() / "installer.log");
                     EXPECT_NE(log.find("65536 bayttan devam edildi"), std::string::npos) << log;
                 }},
        // By default the next package comes in while a setup runs; --no-overlap keeps the
        // products one after the other. Either way both are done.
        Case{.name = "NextPackageComesInDuringASetup",
             .args = {"QER8", "QBR8", "--quick"},
             .exitCode = 0,
             .products = {{"QER8", {"update", "done", "8.02.03", "", "8.02.04"}},
                          {"QBR8", {"update", "done", "8.02.04.01", "", "8.02.04"}}},
             .before = [](UpdateCliTest&) { ::setenv("QORVEL_DEMO_SETUP_DELAY_MS", "1000", 1); },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     ::unsetenv("QORVEL_DEMO_SETUP_DELAY_MS");
                     // With each setup delayed by 1000 ms, QBR8's package finishes downloading
                     // while QER8's setup still runs, and the log says QBR8 then waited its turn.
                     EXPECT_NE(run.err.find("QBR8: sonraki paket: %100"), std::string::npos)
                         << run.err;
                     const std::string log = qorvel::test::readFile(fx.temp() / "installer.log");
                     EXPECT_NE(log.find("sırası gelene kadar"), std::string::npos) << log;
                 }},
        Case{.name = "NoOverlapKeepsTheProductsApart",
             .args = {"QER8", "QBR8", "--quick", "--no-overlap"},
             .exitCode = 0,
             .products = {{"QER8", {"update", "done", "8.02.03", "", "8.02.04"}},
                          {"QBR8", {"update", "done", "8.02.04.01", "", "8.02.04"}}},
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured& run) {
                     // With `--no-overlap` no next-package progress is shown and the log has no
                     // overlap entry.
                     EXPECT_EQ(run.err.find("sonraki paket"), std::string::npos) << run.err;
                     const std::string log = qorvel::test::readFile(fx.temp() / "installer.log");
                     EXPECT_EQ(log.find("ahead"), std::string::npos) << log;
                 }},
        Case{.name = "StalledTransferFailsAfterTheLimit",
             .args = {"QER8", "QBR8", "--quick", "--timeout", "1", "--retries", "0"},
             .exitCode = 1,
             .products = {{"QER8", {"update", "failed", "8.02.03", DownloadFailed}},
                          {"QBR8", {"update", "done", "8.02.04.01", "", "8.02.04"}}},
             .before =
                 [](UpdateCliTest& fx) {
                     // A 4 s delay against `--timeout 1` fails QER8 with no retry. QBR8 is still
                     // done afterwards and no partial file is left.
                     Fault stall;
                     stall.delayMs = 4000;
                     fx.server().setFault(fx.package("QER8").webPath, stall);
                 },
             .after =
                 [](UpdateCliTest& fx, const qorvel::test::Captured&) {
                     EXPECT_FALSE(fs::exists(fx.temp() / "QER8.zip.part"));
                 }}),
    [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

#else

// Stands in the test list when the update binary is not built.
TEST(UpdateCli, NeedsTheProgram) {
    GTEST_SKIP() << "qorvel-update is not built";
}

#endif

// A continued transfer's kept bytes did not arrive now: the speed counts only what came in
// this transfer (a large kept part would otherwise read as a fast line).
TEST(UpdateConsoleTest, SpeedCountsOnlyTheBytesOfThisTransfer) {
    // The console writes both streams into one temporary file.
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    TConsoleLines lines(TUpdateConsole{.Out = err, .Err = err, .Terminal = true});
    lines.Step("QER8", "İndiriliyor");
    // 100 MiB counts as kept from an earlier transfer, and the total is twice that.
    const qint64 kept = 100LL * 1024 * 1024;
    QElapsedTimer waited;
    waited.start();
    lines.TransferBegins(kept);
    // Busy-waits at least 20 ms. 1024 new bytes over 0.02 s or more is at most 51200 bytes a
    // second, while counting the kept 100 MiB would come to thousands of MiB a second.
    while (waited.elapsed() < 20) {  // at least this long: 1 KiB in it is under 100 KiB/s
    }
    lines.Progress(50, kept + 1024, 2 * kept);
    const std::string text = readAndClose(err);
    EXPECT_NE(text.find("/s"), std::string::npos) << text;
    EXPECT_EQ(text.find("MiB/s"), std::string::npos) << text;
}

// The current transfer's percent: redrawn in place on a terminal; piped, a line at each
// quarter and no more; with JSON (no progress lines asked for) nothing.
TEST(UpdateConsoleTest, ProgressOfTheCurrentTransferByOutput) {
    // With the line ends it writes, the json case shows a run with no progress at all. The pipe
    // case adds one line per quarter to that: 1 + 4 = 5.
    const struct {
        const char* name;
        bool terminal, progressLines;
        std::vector<std::string> shown;
        int lines;  // line ends written
    } cases[] = {
        {"terminal", true, false, {"\r", " 37%", "100%"}, 1},
        {"pipe", false, true, {"  25%", "  50%", "  75%", "  100%"}, 5},
        {"json", false, false, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        TUpdateConsole console;
        console.Err = err;
        console.Terminal = c.terminal;
        console.ProgressLines = c.progressLines;
        {
            TConsoleLines lines(console);
            lines.Step("QER8", "Downloading");
            lines.TransferBegins();
            // Reports every percent from 0 to 100, at 1000 bytes per percent of 100000.
            for (int percent = 0; percent <= 100; ++percent)
                lines.Progress(percent, percent * 1000, 100000);
            lines.EndRedraw();
        }
        // Read after the scope, so anything written when `lines` ended is included.
        const std::string out = readAndClose(err);
        for (const std::string& text : c.shown)
            EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.lines) << out;
    }
}

// The runner's throttle may hold back the last figures of a transfer: piped, its end still
// tells the last quarter, once.
TEST(UpdateConsoleTest, EndOfAThrottledTransferTellsItsLastQuarter) {
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    {
        // No terminal, but progress lines on: the piped form. The last progress seen is 80%, and
        // the transfer's end is reported twice.
        TConsoleLines lines(TUpdateConsole{.Err = err, .ProgressLines = true});
        lines.Step("QOK8", "Downloading");
        lines.TransferBegins();
        lines.Progress(80, 80000, 100000);
        lines.TransferEnded(100000);
        lines.TransferEnded(100000);
    }
    const std::string out = readAndClose(err);
    // The end fills in the missing last quarter with a 100% line.
    EXPECT_NE(out.find("  100%  "), std::string::npos) << out;
    // `find` and `rfind` agree only when "100%" occurs at most once, so the repeated end adds no
    // second line; the check above makes sure it occurs.
    EXPECT_EQ(out.find("100%"), out.rfind("100%")) << out;
}

// What the program chooses for its standard error: a person at a terminal sees the current
// transfer redrawn, with --json too (its document goes elsewhere); a pipe gets a line now and
// then, none beside a JSON document.
TEST(UpdateConsoleTest, CurrentTransferShowsWhereverAPersonWatches) {
    // `shown` is a fragment that must appear: "\r" for a redrawn line, "  50%" for a piped line,
    // nullptr for no progress.
    const struct {
        const char* name;
        bool json, errIsTerminal;
        const char* shown;  // nullptr: no progress at all
    } cases[] = {
        {"terminal", false, true, "\r"},
        {"json on a terminal", true, true, "\r"},
        {"pipe", false, false, "  50%"},
        {"json into a pipe", true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        TUpdateConsole console;
        console.Err = err;
        // The choice is made from whether JSON was asked for and whether standard error is a
        // terminal, exactly as the program makes it.
        ChooseProgress(console, c.json, c.errIsTerminal);
        {
            TConsoleLines lines(console);
            lines.Step("QER8", "Downloading");
            lines.TransferBegins();
            lines.Progress(50, 50000, 100000);
            lines.EndRedraw();
        }
        const std::string out = readAndClose(err);
        if (c.shown) {
            EXPECT_NE(out.find(c.shown), std::string::npos) << out;
        }
        // A percent sign appears exactly when some progress is expected.
        EXPECT_EQ(out.find("%") != std::string::npos, c.shown != nullptr) << out;
    }
}

// qorvel-update drives the window's processing run; only the policy differs: every product
// tried, the installer's own package last, retries and time limits as given.
TEST(UpdateCli, OptionsBecomeTheRunsPolicy) {
    // Parses a full command line, then checks that each option becomes the matching field of the
    // run's policy.
    TUpdateOptions options;
    QString error;
    ASSERT_EQ(ParseUpdateArguments({"qorvel-update", "--all", "--quick", "--retries", "2",
                                    "--setup-timeout", "90", "--timeout", "30"},
                                   options, error),
              TUpdateParse::Run)
        << error.toStdString();
    const TRunPolicy policy = UpdateRunPolicy(options);
    // The update binary keeps going after a failed product and puts the installer's own package
    // last.
    EXPECT_FALSE(policy.StopAtFirstError);
    EXPECT_TRUE(policy.InstallerLast);
    EXPECT_EQ(policy.Retries, 2);
    EXPECT_EQ(policy.SetupTimeoutSeconds, 90);
    EXPECT_EQ(policy.SilenceLimitSeconds, 30);
    EXPECT_EQ(policy.MinSpeed, options.MinSpeed);
    EXPECT_TRUE(policy.QuickInstall);
    // No delay between transfers.
    EXPECT_EQ(policy.TransferDelayMs, 0);
}

// The exit code comes from the run's outcome, in one place.
TEST(UpdateCli, ExitCodeFromTheOutcomeTable) {
    using R = TProductResult;
    // Each case is a run end, the per-product results and whether the plan failed, and the exit
    // code they must give.
    const struct {
        const char* name;
        TRunEnd end;
        QList<R> results;
        bool planFailed;
        int exitCode;
    } cases[] = {
        {"all done", TRunEnd::Completed, {R::Done, R::Done}, false, ConsoleExit::Done},
        {"nothing to do", TRunEnd::NothingToDo, {}, false, ConsoleExit::Done},
        {"a code with nothing offered", TRunEnd::NothingToDo, {}, true, ConsoleExit::Failed},
        {"one failed, the rest ran",
         TRunEnd::Completed,
         {R::Failed, R::Done},
         false,
         ConsoleExit::Failed},
        {"cancelled by the stop", TRunEnd::Completed, {R::Cancelled}, false, ConsoleExit::Failed},
        {"stopped, all done so far",
         TRunEnd::Interrupted,
         {R::Done, R::NotReached},
         false,
         ConsoleExit::Failed},
        {"self-update started",
         TRunEnd::InstallerStarted,
         {R::Done, R::Started},
         false,
         ConsoleExit::Done},
        {"busy", TRunEnd::Busy, {}, false, ConsoleExit::Busy},
        {"cannot lock", TRunEnd::CannotLock, {}, false, ConsoleExit::CannotLock},
        {"no download folder", TRunEnd::NotStarted, {}, false, ConsoleExit::Usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRunOutcome outcome;
        outcome.End = c.end;
        // The product pointer is null; only the result takes part in choosing the exit code.
        for (R result : c.results)
            outcome.Records << TProductRecord{nullptr, result};
        // Examples: a failure among done products gives Failed; NothingToDo gives Done unless the
        // plan failed; InstallerStarted with a started self-update gives Done.
        EXPECT_EQ(UpdateExitCode(outcome, c.planFailed), c.exitCode);
    }
}

}  // namespace
