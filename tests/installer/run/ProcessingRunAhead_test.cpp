/*
 * Runs a table of processing runs with look-ahead on, where the next package is fetched while the
 * current product's setup is running. Each case is checked for the order of its signals, its
 * results, how the run ended, the partial files left in Temp, a run-log line and the counter hits.
 * The fixture adds a package whose setup installs a different version, publishes a hash for
 * Bordro's package and slows every setup through an environment variable. Each case builds a plan
 * and connects lambdas that append short event words to one list, then runs. setupRuns reads the
 * setups' own logged times to show they never overlapped.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QObject>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "installer/base/Genel.h"
#include "installer/base/RunLog.h"
#include "installer/list/InstallerClasses.h"
#include "installer/run/ProcessingRun.h"
#include "support/ProcessingRunFixture.h"
#include "support/RunnerFixture.h"
#include "support/ScopedEnv.h"
#include "support/ScopedShellHook.h"

namespace {

namespace fs = std::filesystem;
using namespace qorvel::test;

// The look-ahead over real stand-in setups that take a while: the next package comes in
// during a setup, and the setups' own logged times show that none ran beside another.
class ProcessingRunAheadTest : public ProcessingRunFixture {
protected:
    void SetUp() override {
        // The fixture's own SetUp runs first; the lines below then add to the server and the
        // settings it provides.
        ProcessingRunFixture::SetUp();
        // Its setup installs another version than the one offered: the product fails.
        server_.put("erp-old.zip",
                    zipBytes({{"qer8setup.exe", setupBytes(erpPayload("8.02.03"))}}));
        // A published hash lets a broken transfer keep its part for the next run.
        settings_.Versions = TVersionList(
            {"SHA256_QBR8=" + QString::fromStdString(sha256Hex(server_.file("bordro.zip")))});
    }

    // The setups' runs from their log: [start, end] in ms, in the order they started.
    static std::vector<std::pair<qint64, qint64>> setupRuns(const RunnerMachine& machine) {
        // The returned pairs are start and end in milliseconds, as the setup itself logged them.
        std::vector<std::pair<qint64, qint64>> runs;
        // The log sits under the machine's prefix, so each case's fresh RunnerMachine sees only
        // its own setups.
        std::ifstream in(machine.prefix().path() / "demo-setup.log");
        // Compiled once for all calls; the two groups capture the start and end numbers of one
        // run.
        static const QRegularExpression ran(QStringLiteral("ran from (\\d+) to (\\d+)"));
        for (std::string line; std::getline(in, line);) {
            const auto m = ran.match(QString::fromStdString(line));
            // Log lines without a "ran from … to …" part are skipped.
            if (m.hasMatch())
                runs.emplace_back(m.captured(1).toLongLong(), m.captured(2).toLongLong());
        }
        // Pairs sort by start first, so runs[i-1] is the run that began just before runs[i], which
        // the overlap check relies on.
        std::sort(runs.begin(), runs.end());
        return runs;
    }

    // Long enough for the next package to come in while it runs.
    ScopedEnv slowSetup_{"QORVEL_DEMO_SETUP_DELAY_MS", "1500"};
};

// What a case does to the run: nothing, cancel from the look-ahead signal (on the second
// Transferring report or on Waiting), or cancel when QBR8 enters Unpacking.
enum class TAct { None, CancelAhead, CancelUnpack };

TEST_F(ProcessingRunAheadTest, OrderOfEventsTable) {
    // In the events column, "done X N" shows the result as an int, and the rows pair Done with 1,
    // Failed with 2 and Cancelled with 3.
    const struct {
        const char* name;
        // code and path, in list order
        std::vector<std::pair<QString, std::string>> products;
        bool stopAtFirstError;
        TAct act;
        // 1000 bytes is small enough to make the transfer ahead wait in the rows that use it.
        qint64 freeSpace;  // what the drive reports; -1: the file system's
        QStringList events;
        QList<TProductResult> results;
        TRunEnd end;
        // Matched as a substring of the run log's raw bytes.
        QString logged;         // a line of the run log says so; empty: none asked
        QStringList partsLeft;  // in Temp after the run
        // Counted from the setup log, and every row has at least one, so runs[0] below is always
        // present.
        int setups;             // stand-in setup runs
        // Not 0: the drive reports this many times the size of Bordro's package instead.
        int freeInPackages = 0;
    } cases[] = {
        {.name = "the next package comes in during a setup",
         .products = {{"QER8", "/pkg/erp.zip"}, {"QBR8", "/pkg/bordro.zip"}},
         .stopAtFirstError = true,
         .act = TAct::None,
         .freeSpace = -1,
         .events = {"start QER8", "setup QER8", "ahead QBR8", "held QBR8", "done QER8 1",
                    "start QBR8", "setup QBR8", "done QBR8 1"},
         .results = {TProductResult::Done, TProductResult::Done},
         .end = TRunEnd::Completed,
         .logged = "sırası gelene kadar",
         .partsLeft = {},
         .setups = 2},
        {.name = "a cancel during the transfer ahead stops the run after the setup",
         .products = {{"QER8", "/pkg/erp.zip"}, {"QBR8", "/slow/bordro.zip"}},
         .stopAtFirstError = true,
         .act = TAct::CancelAhead,
         .freeSpace = -1,
         .events = {"start QER8", "setup QER8", "ahead QBR8", "cancelled QBR8", "done QER8 1",
                    "start QBR8", "done QBR8 3"},
         .results = {TProductResult::Done, TProductResult::Cancelled},
         .end = TRunEnd::Stopped,
         .logged = "",
         .partsLeft = {},
         .setups = 1},
        {.name = "a cancel while the package fetched ahead is unpacked at its turn",
         .products = {{"QER8", "/pkg/erp.zip"}, {"QBR8", "/pkg/bordro.zip"}},
         .stopAtFirstError = true,
         .act = TAct::CancelUnpack,
         .freeSpace = -1,
         .events = {"start QER8", "setup QER8", "ahead QBR8", "held QBR8", "done QER8 1",
                    "start QBR8", "done QBR8 3"},
         .results = {TProductResult::Done, TProductResult::Cancelled},
         .end = TRunEnd::Stopped,
         .logged = "",
         .partsLeft = {},
         .setups = 1},
        {.name = "a cancel while the transfer ahead waits for room",
         .products = {{"QER8", "/pkg/erp.zip"}, {"QBR8", "/pkg/bordro.zip"}},
         .stopAtFirstError = true,
         .act = TAct::CancelAhead,
         .freeSpace = 1000,
         .events = {"start QER8", "setup QER8", "ahead QBR8", "waiting QBR8", "cancelled QBR8",
                    "done QER8 1", "start QBR8", "done QBR8 3"},
         .results = {TProductResult::Done, TProductResult::Cancelled},
         .end = TRunEnd::Stopped,
         .logged = "beklerken iptal edildi",
         .partsLeft = {},
         .setups = 1},
        {.name = "a failed setup: the window stops, the package fetched ahead goes",
         .products = {{"QER8", "/pkg/erp-old.zip"}, {"QBR8", "/pkg/bordro.zip"}},
         .stopAtFirstError = true,
         .act = TAct::None,
         .freeSpace = -1,
         .events = {"start QER8", "setup QER8", "ahead QBR8", "held QBR8", "done QER8 2"},
         .results = {TProductResult::Failed, TProductResult::NotReached},
         .end = TRunEnd::Stopped,
         .logged = "önceden indirilen paket silindi",
         .partsLeft = {},
         .setups = 1},
        {.name = "a failed setup: an unattended run goes on with the package fetched ahead",
         .products = {{"QER8", "/pkg/erp-old.zip"}, {"QBR8", "/pkg/bordro.zip"}},
         .stopAtFirstError = false,
         .act = TAct::None,
         .freeSpace = -1,
         .events = {"start QER8", "setup QER8", "ahead QBR8", "held QBR8", "done QER8 2",
                    "start QBR8", "setup QBR8", "done QBR8 1"},
         .results = {TProductResult::Failed, TProductResult::Done},
         .end = TRunEnd::Completed,
         .logged = "sırası için saklandı",
         .partsLeft = {},
         .setups = 2},
        {.name = "a failed transfer ahead is told at its turn",
         .products = {{"QER8", "/pkg/erp.zip"}, {"QMH8", "/status/404?package=.zip"}},
         .stopAtFirstError = true,
         .act = TAct::None,
         .freeSpace = -1,
         .events = {"start QER8", "setup QER8", "ahead QMH8", "failed QMH8", "done QER8 1",
                    "start QMH8", "failure QMH8", "done QMH8 2"},
         .results = {TProductResult::Done, TProductResult::Failed},
         .end = TRunEnd::Stopped,
         .logged = "önceden yapılan aktarım başarısız oldu",
         .partsLeft = {},
         .setups = 1},
        {.name = "a transfer ahead cut short keeps its part to resume",
         .products = {{"QER8", "/pkg/erp.zip"}, {"QBR8", "/cut/bordro.zip"}},
         .stopAtFirstError = true,
         .act = TAct::None,
         .freeSpace = -1,
         .events = {"start QER8", "setup QER8", "ahead QBR8", "failed QBR8", "done QER8 1",
                    "start QBR8", "failure QBR8", "done QBR8 2"},
         .results = {TProductResult::Done, TProductResult::Failed},
         .end = TRunEnd::Stopped,
         .logged = "saklandı",
         .partsLeft = {"QBR8.zip.part", "QBR8.zip.part.resume"},
         .setups = 1},
        {.name = "a full drive: the package waits and comes in at its turn",
         .products = {{"QER8", "/pkg/erp.zip"}, {"QBR8", "/pkg/bordro.zip"}},
         .stopAtFirstError = true,
         .act = TAct::None,
         .freeSpace = 1000,
         .events = {"start QER8", "setup QER8", "ahead QBR8", "waiting QBR8", "done QER8 1",
                    "start QBR8", "setup QBR8", "done QBR8 1"},
         .results = {TProductResult::Done, TProductResult::Done},
         .end = TRunEnd::Completed,
         .logged = "önceden aktarım bekliyor",
         .partsLeft = {},
         .setups = 2},
        // Room for the package itself, but not for twice its size beside it.
        {.name = "room for the package alone: it waits too",
         .products = {{"QER8", "/pkg/erp.zip"}, {"QBR8", "/pkg/bordro.zip"}},
         .stopAtFirstError = true,
         .act = TAct::None,
         .freeSpace = -1,
         .events = {"start QER8", "setup QER8", "ahead QBR8", "waiting QBR8", "done QER8 1",
                    "start QBR8", "setup QBR8", "done QBR8 1"},
         .results = {TProductResult::Done, TProductResult::Done},
         .end = TRunEnd::Completed,
         .logged = "önceden aktarım bekliyor",
         .partsLeft = {},
         .setups = 2,
         .freeInPackages = 2},
        {.name = "the installer's own package last, never fetched ahead",
         .products = {{"QIS8", "/pkg/qis.zip"},
                      {"QER8", "/pkg/erp.zip"},
                      {"QBR8", "/pkg/bordro.zip"}},
         .stopAtFirstError = false,
         .act = TAct::None,
         .freeSpace = -1,
         .events = {"start QER8", "setup QER8", "ahead QBR8", "held QBR8", "done QER8 1",
                    "start QBR8", "setup QBR8", "done QBR8 1", "start QIS8", "done QIS8 1",
                    "self QIS8"},
         .results = {TProductResult::Done, TProductResult::Done, TProductResult::Started},
         .end = TRunEnd::InstallerStarted,
         .logged = "",
         .partsLeft = {},
         .setups = 2},
    };
    // Each row gets its own RunnerMachine, so setups, Temp files and the setup log do not carry
    // over to the next row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;  // a clean prefix and Temp for each case
        std::error_code ec;
        // The server's counter hits build up over all rows, so this index marks where this row's
        // hits begin.
        const size_t countedBefore = server_.counterHits().size();
        TRunPlan plan;
        for (const auto& [code, path] : c.products)
            plan.Products << product(code, path);
        plan.Policy.StopAtFirstError = c.stopAtFirstError;
        plan.Policy.InstallerLast = true;
        plan.Policy.QuickInstall = true;
        // LookAhead is what lets the next package's transfer start while the current setup runs;
        // the other flags stay the same for every row.
        plan.Policy.LookAhead = true;
        TRunSettings settings = settings_;
        // With freeInPackages 2 and a 4,000-byte package, the drive reports 8,000 bytes, and that
        // row still expects the transfer to wait.
        const qint64 free = c.freeInPackages != 0
                                ? c.freeInPackages * qint64(server_.file("bordro.zip").size())
                                : c.freeSpace;
        // A negative value leaves the FreeSpace function copied from the fixture's settings in
        // place.
        if (free >= 0)
            settings.FreeSpace = [free](const QString&) { return free; };
        QStringList events;
        // A failure is only shown when a product's own turn comes, as in the rows where the
        // earlier transfer failed.
        settings.Host.ShowFailure = [&](TInstallerObject* p, const QString&, const QString&) {
            events << "failure " + p->ProgramKodu;
        };
        ScopedShellHook shell;
        TProcessingRun run(settings);
        // Set by ProductStarted and read by StepChanged, so a step is expected only after some
        // product has started.
        TInstallerObject* current = nullptr;
        // Stays 0 until the first Transferring report; it is compared with the first setup's
        // logged end time.
        qint64 aheadStarted = 0;
        // The first Transferring report comes when the transfer starts, so counting to 2 delays
        // the cancel until a later report.
        int aheadReports = 0;
        QObject::connect(&run, &TProcessingRun::ProductStarted, [&](TInstallerObject* p) {
            current = p;
            events << "start " + p->ProgramKodu;
        });
        QObject::connect(&run, &TProcessingRun::StepChanged, [&](TRunStep step) {
            if (step == TRunStep::Setup)
                events << "setup " + current->ProgramKodu;
            // Only QBR8's unpacking counts, because that is the package that was fetched during
            // QER8's setup.
            if (step == TRunStep::Unpacking && c.act == TAct::CancelUnpack &&
                current->ProgramKodu == "QBR8")
                run.Cancel();
        });
        QObject::connect(&run, &TProcessingRun::LookAheadChanged,
                         [&](TInstallerObject* p, TLookAheadState state) {
                             const QString code = p->ProgramKodu;
                             // at() throws for any state missing from this map, so an unexpected
                             // state fails the row instead of adding an empty word.
                             static const std::map<TLookAheadState, QString> words{
                                 {TLookAheadState::Waiting, "waiting"},
                                 {TLookAheadState::Transferring, "ahead"},
                                 {TLookAheadState::Held, "held"},
                                 {TLookAheadState::Failed, "failed"},
                                 {TLookAheadState::Cancelled, "cancelled"}};
                             const QString event = words.at(state) + ' ' + code;
                             // Progress reports repeat the same state, so consecutive duplicates
                             // collapse: "ahead QBR8" is added once however many times it is
                             // reported.
                             if (events.isEmpty() || events.last() != event)
                                 events << event;
                             if (state == TLookAheadState::Transferring && aheadStarted == 0)
                                 aheadStarted = QDateTime::currentMSecsSinceEpoch();
                             // The cancel comes once bytes arrive, or while it waits.
                             if (c.act == TAct::CancelAhead &&
                                 ((state == TLookAheadState::Transferring && ++aheadReports == 2) ||
                                  state == TLookAheadState::Waiting))
                                 run.Cancel();
                         });
        // The result is cast to int so the event reads, for example, "done QER8 1".
        QObject::connect(&run, &TProcessingRun::ProductDone, [&](const TProductRecord& r) {
            events << QStringLiteral("done %1 %2")
                          .arg(r.Product->ProgramKodu)
                          .arg(static_cast<int>(r.Result));
        });
        // Fires for the installer's own package after its done event, as the last row's events
        // show.
        QObject::connect(
            &run, &TProcessingRun::InstallerSetupStarted,
            [&](const TProductRecord& r) { events << "self " + r.Product->ProgramKodu; });
        // The lambdas above fill events and the counters while Run is in progress, and all of them
        // are read only after it returns.
        const TRunOutcome outcome = run.Run(plan);

        EXPECT_EQ(events, c.events);
        QList<TProductResult> results;
        for (const TProductRecord& r : outcome.Records)
            results << r.Result;
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(outcome.End, c.end);

        // One setup after the other, and the transfer ahead began before the first one ended.
        const auto runs = setupRuns(machine);
        // An ASSERT here returns from the whole test, so the rows after a failing one are not run.
        ASSERT_EQ(int(runs.size()), c.setups);
        // Each setup must start at or after the previous one's end; sharing a single millisecond
        // still counts as no overlap.
        for (size_t i = 1; i < runs.size(); ++i)
            EXPECT_GE(runs[i].first, runs[i - 1].second) << "setup " << i << " overlapped";
        EXPECT_GT(aheadStarted, 0);
        // The first Transferring report must come before the first setup's logged end, which shows
        // the transfer really ran ahead.
        EXPECT_LT(aheadStarted, runs[0].second);
        // Nothing partial or held stays in Temp but what the case keeps.
        QStringList parts;
        // Passing ec makes a missing Temp yield no entries instead of throwing.
        for (const auto& entry : fs::directory_iterator(machine.temp(), ec)) {
            const QString name = QString::fromStdString(entry.path().filename().string());
            // A ".part.resume" file also matches through its ".resume" ending.
            if (name.endsWith(".part") || name.endsWith(".resume"))
                parts << name;
        }
        // Directory order is unspecified, and the expected lists are written in sorted order.
        parts.sort();
        EXPECT_EQ(parts, c.partsLeft);
        // An empty expectation skips the run-log check for that row.
        if (!c.logged.isEmpty()) {
            std::ifstream log(RunLog::FilePath().toStdString());
            const std::string text((std::istreambuf_iterator<char>(log)), {});
            EXPECT_NE(text.find(c.logged.toStdString()), std::string::npos) << text;
        }
        // The counter heard of each product at most once, ahead or not.
        std::map<std::string, int> hits;
        // Only this row's hits are checked, and each product code may appear once, whether its
        // package was fetched ahead or at its turn.
        const auto counted = server_.counterHits();
        for (size_t i = countedBefore; i < counted.size(); ++i)
            EXPECT_EQ(++hits[counted[i]], 1) << counted[i];
    }
}

}  // namespace
