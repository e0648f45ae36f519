#pragma once

#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace qorvel::test {

// What to look for and what to do with it: every 10 ms the active modal widget is offered to
// `wanted`; the first it accepts gets `act`. None within 5 s fails the test with `noneCame`.
// With `stillUp` set, one that `stillUp` still reports up 5 s after `act` fails the test with
// `stillUpFailure` and is closed, so a broken step fails instead of hanging.
struct ModalWatch {
    std::function<bool(QWidget*)> wanted;
    std::function<void(QWidget*)> act;
    QString noneCame;
    std::function<bool(QWidget*)> stillUp;
    QString stillUpFailure;
};

// Returns the watcher, which a test that expects no modal window deletes at its end.
QPointer<QTimer> watchNextModal(ModalWatch watch);

// Runs `act` on the next modal window of class `kind` (or derived) once it is up. One still
// up 5 s later is closed and fails the test, and none within 5 s fails the test, so a broken
// step fails instead of hanging.
void onNextModal(const QMetaObject& kind, std::function<void(QDialog*)> act);

template <class T>
void onNextModal(std::function<void(T*)> act) {
    onNextModal(T::staticMetaObject, [act](QDialog* d) { act(static_cast<T*>(d)); });
}

// Runs `act` on the next modal dialog (other than `skip` while that one lives) once it is up. A
// dialog nobody acted on within 5 s fails the test and is closed, so a broken step cannot hang
// the run. Returns the watcher, which a test that expects no dialog deletes at its end.
QPointer<QTimer> OnNextModal(std::function<void(QWidget*)> act, QPointer<QWidget> skip = nullptr);

}  // namespace qorvel::test
