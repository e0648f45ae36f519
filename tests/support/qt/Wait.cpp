/*
 * Offers three ways for a test to wait without hanging. WaitFor spins the event loop through
 * QTest::qWaitFor. WhenTrue polls from a self-deleting heap timer, so it fires inside whatever
 * loop runs next. Watchdog fails the test and ends the loop when its timer runs out.
 */
#include "support/qt/Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <memory>

namespace qorvel::test {

bool WaitFor(const std::function<bool()>& condition, int ms) {
    return QTest::qWaitFor(condition, ms);
}

void WhenTrue(std::function<bool()> condition, std::function<void()> act) {
    auto* timer = new QTimer;
    // The 10 s deadline starts now and is shared, so the copied lambda reads one clock.
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(timer, &QTimer::timeout,
                     [timer, condition = std::move(condition), act = std::move(act), deadline] {
                         if (condition()) {
                             timer->stop();
                             timer->deleteLater();
                             act();
                         } else if (deadline->hasExpired()) {
                             timer->stop();
                             timer->deleteLater();
                             ADD_FAILURE() << "the awaited condition never held";
                         }
                     });
    timer->start(10);
}

Watchdog::Watchdog(int ms, std::string what, std::function<void()> end) {
    // Single-shot, so the watchdog fires at most once; destroying the object destroys timer_ and
    // so disarms it.
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [what = std::move(what), end = std::move(end)] {
        ADD_FAILURE() << what;
        if (end)
            end();
        else
            QCoreApplication::exit(1);
    });
    timer_.start(ms);
}

}  // namespace qorvel::test
