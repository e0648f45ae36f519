/*
 * Checks PumpEvents, which runs one turn of pending Qt events and returns whether to go on. It is
 * tested on its own and as the poll callback that runAndWait calls while it waits for a child
 * process.
 */
#include "platform/EventPump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

#include "platform/os/Process.h"
#include "support/ProcessFixture.h"
#include "support/qt/Wait.h"

using qorvel::PumpEvents;
using qorvel::test::argvEcho;
using qorvel::test::setEnv;
using qorvel::test::Watchdog;

namespace {

// A zero-delay timer is due at once, so a single turn fires it. The true result means the
// application has not been asked to quit.
TEST(EventPump, OneTurnRunsDueTimersAndSaysGoOn) {
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_TRUE(PumpEvents());
    EXPECT_TRUE(fired);
}

// A setup wait driven by the pump stops when the application is asked to end, instead of
// holding the program open until the setup finishes.
class EventPumpWaitTest : public qorvel::test::ProcessTest {};

TEST_F(EventPumpWaitTest, SetupWaitStopsWhenTheApplicationEnds) {
    setEnv("ARGV_ECHO_SLEEP_MS", "8000");
    qorvel::os::RunResult result;
    bool pumpSaidStop = false;
    // The wait starts inside a zero-delay timer so that QCoreApplication::exec is already running.
    // The nested 100 ms timer then asks the application to quit. After that the callback returns
    // false, and runAndWait gives up on the child, which shows as started and abandoned.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, [] { QCoreApplication::quit(); });
        result = qorvel::os::runAndWait({"", argvEcho(), "", "", 1}, [&] {
            const bool goOn = PumpEvents();
            pumpSaidStop = !goOn;
            return goOn;
        });
    });
    // The watchdog ends a hung run at 6 s. The check below needs the whole wait to finish under 5
    // s, well before the 8000 ms set in the environment for the child.
    Watchdog watchdog(6000, "the wait did not end");
    const auto start = std::chrono::steady_clock::now();
    QCoreApplication::exec();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_TRUE(pumpSaidStop);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.abandoned);
}

}  // namespace
