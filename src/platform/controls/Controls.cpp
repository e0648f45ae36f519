#include "platform/controls/Controls.h"

#include <QPointer>

namespace qorvel {

namespace {
QPointer<QWidget>& mainFormSlot() {
    static QPointer<QWidget> form;
    return form;
}
}  // namespace

QWidget* MainForm() {
    return mainFormSlot();
}

void SetMainForm(QWidget* form) {
    mainFormSlot() = form;
}

QString GetShortHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.left(bar);
}

}  // namespace qorvel
