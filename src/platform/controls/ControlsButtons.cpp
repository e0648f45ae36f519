/*
 * Implements the skinned push button, tool button and check box on the qorvel control template. A
 * push button's click closes its QDialog with ModalResult unless that is mrNone, and Cancel puts
 * an event filter on the button's window so a plain Escape reaching that window clicks it. Both
 * buttons take their icon from an image list, reconnecting to the list's Change signal whenever
 * the list is replaced so later edits to it refresh the icon. Focused controls paint a focus frame
 * over the base painting, and the check box resizes to its size hint while AutoSize is set.
 */
#include "platform/controls/ControlsButtons.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "platform/controls/Graphics.h"

TsButton::TsButton(QWidget* parent) : TControl(parent) {
    resize(75, 25);
    // Connected here so every click, by mouse, key or click(), passes through closeDialog.
    connect(this, &QPushButton::clicked, this, &TsButton::closeDialog);
}

TsButton::~TsButton() = default;

void TsButton::closeDialog() {
    // mrNone (0) marks an ordinary button: the click only emits its own signal.
    if (FModalResult == mrNone)
        return;
    // Only a QDialog window is closed; done(FModalResult) makes its exec return that value, e.g. 1
    // for mrOk. In any other window the result is dropped.
    if (auto* dialog = qobject_cast<QDialog*>(window()))
        dialog->done(FModalResult);
}

// Escape is taken where it reaches the window unhandled, not as a shortcut: a shortcut would
// see the key before an open drop-down list does (X hands it to the window with the input
// focus), and Escape on the list would close the dialog instead of the list.
void TsButton::SetCancel(bool value) {
    if (value == Cancel())
        return;
    // The filter leaves the old window first, so switching Cancel never leaves two windows
    // listening; a destroyed window reads as null through the QPointer.
    if (FCancelWindow)
        FCancelWindow->removeEventFilter(this);
    // The window is taken when Cancel is set; a button moved to another window later keeps
    // listening to the first one.
    FCancelWindow = value ? window() : nullptr;
    if (FCancelWindow)
        FCancelWindow->installEventFilter(this);
}

// Enter on a focused button clicks it, as on Windows, in a dialog or not; a button without
// the focus is left to its dialog's default.
void TsButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Keypad Enter carries KeypadModifier, masked out so both Enter keys count; Ctrl, Shift or Alt
    // let the key pass on.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && hasFocus()) {
        // Accepted and returned so the press does not also travel on to the parent.
        event->accept();
        click();
        return;
    }
    TControl::keyPressEvent(event);
}

void TsButton::paintEvent(QPaintEvent* event) {
    TControl::paintEvent(event);
    if (hasFocus()) {
        QPainter p(this);
        // Inset 2 pixels on each side: a 75x25 button gets a 71x21 frame at (2,2).
        qorvel::DrawFocusFrame(p, rect().adjusted(2, 2, -2, -2));
    }
}

bool TsButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FCancelWindow && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // A hidden or disabled Cancel button still swallows Escape, so the window's own Escape
        // handling does not run then either.
        if (isVisible() && isEnabled())
            click();
        return true;
    }
    return TControl::eventFilter(watched, event);
}

void TsButton::SetImages(TImageList* value) {
    // Drops the link to the previous list first, so at most one list drives the icon.
    disconnect(FImagesChange);
    FImages = value;
    if (value)
        FImagesChange = connect(value, &TImageList::Change, this, &TsButton::updateIcon);
    // Runs for a null list too, clearing the icon at once.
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
        // The icon size follows the list's cell size, not the pixmap's own.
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
        // The style follows the icon, so a button without an image shows text only.
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        setIcon(QIcon());
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
}

TsCheckBox::TsCheckBox(QWidget* parent) : TControl(parent) {
    // AutoSize starts on, so the box takes its hint size at once.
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

void TsCheckBox::paintEvent(QPaintEvent* event) {
    TControl::paintEvent(event);
    if (hasFocus()) {
        QStyleOptionButton option;
        initStyleOption(&option);
        QPainter p(this);
        const QRect text = style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, this);
        // Frames the style's focus rectangle widened 2 pixels sideways and 1 up and down, clipped
        // to the widget; with no valid rectangle the whole widget is framed.
        qorvel::DrawFocusFrame(p, (text.isValid() ? text : rect()).adjusted(-2, -1, 2, 1) & rect());
    }
}

void TsSpeedButton::paintEvent(QPaintEvent* event) {
    TControl::paintEvent(event);
    if (hasFocus()) {
        QPainter p(this);
        qorvel::DrawFocusFrame(p, rect().adjusted(2, 2, -2, -2));
    }
}

void TsCheckBox::changeEvent(QEvent* event) {
    TControl::changeEvent(event);
    // Font and style change the size hint, so the box is sized again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        adjustBounds();
}
