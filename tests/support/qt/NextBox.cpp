#include "support/qt/NextBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace qorvel::test {

void onNextBox(std::function<void(QMessageBox*)> act) {
    auto* poll = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, act] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            QPointer<QMessageBox> guard(box);
            QTimer::singleShot(5000, [guard] {
                if (guard) {
                    ADD_FAILURE() << "message box still up";
                    guard->done(0);
                }
            });
            act(box);
        } else if (clock->elapsed() > 5000) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no message box appeared";
        }
    });
    poll->start(10);
}

}  // namespace qorvel::test
