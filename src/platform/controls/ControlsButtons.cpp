#include "platform/controls/ControlsButtons.h"

#include <QDialog>
#include <QShortcut>

TsButton::TsButton(QWidget* parent) : TControl(parent) {
    resize(75, 25);
    connect(this, &QPushButton::clicked, this, &TsButton::closeDialog);
}

TsButton::~TsButton() = default;

void TsButton::closeDialog() {
    if (FModalResult == mrNone)
        return;
    if (auto* dialog = qobject_cast<QDialog*>(window()))
        dialog->done(FModalResult);
}

void TsButton::SetCancel(bool value) {
    if (value == Cancel())
        return;
    if (value) {
        FCancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        FCancel->setContext(Qt::WindowShortcut);
        connect(FCancel, &QShortcut::activated, this, [this] {
            if (isVisible() && isEnabled())
                click();
        });
    } else {
        delete FCancel;
        FCancel = nullptr;
    }
}

void TsButton::SetImages(TImageList* value) {
    disconnect(FImagesChange);
    FImages = value;
    if (value)
        FImagesChange = connect(value, &TImageList::Change, this, &TsButton::updateIcon);
    updateIcon();
}

void TsButton::SetImageIndex(int value) {
    FImageIndex = value;
    updateIcon();
}

void TsButton::SetGlyphRight(bool value) {
    setLayoutDirection(value ? Qt::RightToLeft : Qt::LeftToRight);
}

void TsButton::updateIcon() {
    if (FImages && FImageIndex >= 0) {
        setIcon(FImages->GetIcon(FImageIndex));
        setIconSize(QSize(FImages->Width(), FImages->Height()));
    } else {
        setIcon(QIcon());
    }
}

TsSpeedButton::TsSpeedButton(QWidget* parent) : TControl(parent) {
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    resize(23, 22);
}

TsSpeedButton::~TsSpeedButton() = default;

void TsSpeedButton::SetImages(TImageList* value) {
    disconnect(FImagesChange);
    FImages = value;
    if (value)
        FImagesChange = connect(value, &TImageList::Change, this, &TsSpeedButton::updateIcon);
    updateIcon();
}

void TsSpeedButton::SetImageIndex(int value) {
    FImageIndex = value;
    updateIcon();
}

void TsSpeedButton::updateIcon() {
    if (FImages && FImageIndex >= 0) {
        setIcon(FImages->GetIcon(FImageIndex));
        setIconSize(QSize(FImages->Width(), FImages->Height()));
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        setIcon(QIcon());
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
}

TsCheckBox::TsCheckBox(QWidget* parent) : TControl(parent) {
    adjustBounds();
}

TsCheckBox::~TsCheckBox() = default;

void TsCheckBox::SetCaption(const QString& value) {
    setText(value);
    adjustBounds();
}

void TsCheckBox::SetAutoSize(bool value) {
    FAutoSize = value;
    adjustBounds();
}

void TsCheckBox::adjustBounds() {
    if (FAutoSize)
        resize(sizeHint());
}

void TsCheckBox::changeEvent(QEvent* event) {
    TControl::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        adjustBounds();
}
