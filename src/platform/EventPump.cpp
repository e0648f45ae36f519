#include "platform/EventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace qorvel {

bool PumpEvents() {
    if (QCoreApplication::instance() == nullptr) {
        return true;
    }
    // A nested loop rather than processEvents: it refuses to start once the application is
    // ending, which is how the caller learns that it should give up its wait.
    bool turnDone = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop, &turnDone] {
        turnDone = true;
        loop.exit();
    });
    loop.exec();
    return turnDone;
}

}  // namespace qorvel
