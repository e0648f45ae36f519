/*
 * Polls the active modal widget every 10 ms from a heap timer that deletes itself once a wanted
 * widget arrives or the 5 s deadline passes. On a match it arms a second 5 s check and only then
 * runs act, so the check is in place even when act does not return until the dialog closes. The
 * check holds the widget through a QPointer, so a dialog destroyed meanwhile is ignored.
 * onNextModal and OnNextModal only fill in the ModalWatch.
 */
#include "support/qt/NextModal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <memory>

namespace qorvel::test {

QPointer<QTimer> watchNextModal(ModalWatch watch) {
    auto* poll = new QTimer;
    // The deadline is shared by pointer, so the copied lambda reads one clock that starts when the
    // watch is set, not at the first tick.
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, watch = std::move(watch)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && watch.wanted(modal)) {
            // Deletion is deferred because the timer is still emitting this timeout.
            poll->stop();
            poll->deleteLater();
            if (watch.stillUp) {
                QPointer<QWidget> guard(modal);
                QTimer::singleShot(
                    5000, [guard, stillUp = watch.stillUp, failure = watch.stillUpFailure] {
                        if (guard && stillUp(guard)) {
                            ADD_FAILURE() << failure.toStdString();
                            // Dialogs are ended through done(0) so a running exec() returns; other
                            // widgets are just closed.
                            if (auto* dialog = qobject_cast<QDialog*>(guard.data()))
                                dialog->done(0);
                            else
                                guard->close();
                        }
                    });
            }
            watch.act(modal);
        } else if (deadline->hasExpired()) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << watch.noneCame.toStdString();
        }
    });
    poll->start(10);
    return poll;
}

void onNextModal(const QMetaObject& kind, std::function<void(QDialog*)> act) {
    const QMetaObject* wanted = &kind;
    const QString name = QString::fromLatin1(kind.className());
    watchNextModal({
        .wanted =
            [wanted](QWidget* w) {
                auto* dialog = qobject_cast<QDialog*>(w);
                // inherits() accepts subclasses, so onNextModal<QDialog> takes any visible modal
                // dialog.
                return dialog && dialog->metaObject()->inherits(wanted) && dialog->isVisible();
            },
        .act = [act = std::move(act)](QWidget* w) { act(static_cast<QDialog*>(w)); },
        .noneCame = "no " + name + " appeared",
        .stillUp = [](QWidget* w) { return w->isVisible(); },
        .stillUpFailure = name + " still up",
    });
}

QPointer<QTimer> OnNextModal(std::function<void(QWidget*)> act, QPointer<QWidget> skip) {
    return watchNextModal({
        .wanted = [skip](QWidget* w) { return w != skip && w->isVisible(); },
        .act = std::move(act),
        .noneCame = QStringLiteral("no modal dialog came up within 5 s"),
        .stillUp = {},
        .stillUpFailure = {},
    });
}

}  // namespace qorvel::test
