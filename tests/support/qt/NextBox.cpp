/*
 * Adapts watchNextModal to message boxes: any active modal QMessageBox is taken, and because
 * stillUp always answers true, one still alive 5 s after act fails and is closed.
 */
#include "support/qt/NextBox.h"

#include "support/qt/NextModal.h"

namespace qorvel::test {

void onNextBox(std::function<void(QMessageBox*)> act) {
    watchNextModal({
        .wanted = [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
        .act = [act = std::move(act)](QWidget* w) { act(static_cast<QMessageBox*>(w)); },
        .noneCame = QStringLiteral("no message box appeared"),
        .stillUp = [](QWidget*) { return true; },
        .stillUpFailure = QStringLiteral("message box still up"),
    });
}

}  // namespace qorvel::test
