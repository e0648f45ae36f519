/*
 * Builds the modal setup dialog from a package description: a heading, a form of copyable detail
 * rows and an Install/Cancel button box. Install ends exec() with Accepted. Every cancel path goes
 * through the overridden reject(), which ignores the request while noCancel_ is set.
 */
#include "SetupWindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qorvel::demo {

SetupWindow::SetupWindow(const SetupPayload& payload, const QString& location,
                         const std::filesystem::path& nativeLocation, bool noCancel,
                         QWidget* parent)
    : QDialog(parent), noCancel_(noCancel) {
    const QString product = QString::fromStdString(payload.displayName);
    setWindowTitle(tr("Setup - %1").arg(product));

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Ready to install %1 on this computer.").arg(product), this);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    auto* form = new QFormLayout;
    // Each value label is parented to the dialog so Qt deletes it with the window, and it is
    // mouse-selectable so a user can copy a path or version.
    auto selectable = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    form->addRow(tr("Product:"),
                 selectable(product + " (" + QString::fromStdString(payload.code) + ")"));
    form->addRow(tr("Version:"), selectable(QString::fromStdString(payload.version)));
    form->addRow(tr("Install folder:"), selectable(location));
    const QString native = QString::fromStdString(nativeLocation.string());
    // The native path gets its own row only when its text differs from the folder as given, so
    // equal strings produce a single row.
    if (native != location)
        form->addRow(tr("On this machine:"), selectable(native));
    if (!payload.folder.empty())
        form->addRow(tr("Program folder:"), selectable(QString::fromStdString(payload.folder)));
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    install_ = buttons->addButton(tr("&Install"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    install_->setDefault(true);
    // A disabled button alone would not stop Escape or the close box, which is why reject() checks
    // noCancel_ too.
    cancel_->setEnabled(!noCancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // This routes to the override rather than QDialog::reject so the /NOCANCEL guard also covers
    // the button box.
    connect(buttons, &QDialogButtonBox::rejected, this, &SetupWindow::reject);
    setMinimumWidth(460);
}

void SetupWindow::reject() {
    if (!noCancel_)
        QDialog::reject();
}

}  // namespace qorvel::demo
