#include "SetupWindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qorvel::demo {

SetupWindow::SetupWindow(const SetupPayload& payload, const QString& targetShown,
                         const std::filesystem::path& nativeTarget, bool noCancel, QWidget* parent)
    : QDialog(parent), noCancel_(noCancel) {
    const QString product = QString::fromStdString(payload.displayName);
    setWindowTitle(tr("Setup - %1").arg(product));

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Ready to install %1 on this computer.").arg(product), this);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    auto* form = new QFormLayout;
    form->addRow(tr("Product:"),
                 new QLabel(product + " (" + QString::fromStdString(payload.code) + ")", this));
    form->addRow(tr("Version:"), new QLabel(QString::fromStdString(payload.version), this));
    auto* target = new QLabel(targetShown, this);
    target->setToolTip(QString::fromStdString(nativeTarget.string()));
    target->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("Target folder:"), target);
    if (targetShown != QString::fromStdString(nativeTarget.string())) {
        auto* native = new QLabel(QString::fromStdString(nativeTarget.string()), this);
        native->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(tr("On this machine:"), native);
    }
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    install_ = buttons->addButton(tr("&Install"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    install_->setDefault(true);
    cancel_->setEnabled(!noCancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SetupWindow::reject);
    setMinimumWidth(460);
}

void SetupWindow::reject() {
    if (!noCancel_)
        QDialog::reject();
}

}  // namespace qorvel::demo
