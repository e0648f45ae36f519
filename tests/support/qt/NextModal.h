#pragma once

#include <QDialog>
#include <QMetaObject>
#include <functional>

namespace qorvel::test {

// Runs `act` on the next modal window of class `kind` (or derived) once it is up. One still
// up 5 s later is closed and fails the test, and none within 5 s fails the test, so a broken
// step fails instead of hanging.
void onNextModal(const QMetaObject& kind, std::function<void(QDialog*)> act);

template <class T>
void onNextModal(std::function<void(T*)> act) {
    onNextModal(T::staticMetaObject, [act](QDialog* d) { act(static_cast<T*>(d)); });
}

}  // namespace qorvel::test
