#include "support/qt/NextModal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace qorvel::test {

void onNextModal(const QMetaObject& kind, std::function<void(QDialog*)> act) {
    auto* poll = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const QMetaObject* wanted = &kind;
    QObject::connect(poll, &QTimer::timeout, [poll, clock, act, wanted] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->metaObject()->inherits(wanted) && dialog->isVisible()) {
            poll->stop();
            poll->deleteLater();
            QPointer<QDialog> guard(dialog);
            QTimer::singleShot(5000, [guard, wanted] {
                if (guard && guard->isVisible()) {
                    ADD_FAILURE() << wanted->className() << " still up";
                    guard->done(0);
                }
            });
            act(dialog);
        } else if (clock->elapsed() > 5000) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no " << wanted->className() << " appeared";
        }
    });
    poll->start(10);
}

}  // namespace qorvel::test
