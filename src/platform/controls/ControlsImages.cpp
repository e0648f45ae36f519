/*
 * Holds a list of same-size pixmaps for button icons, a menu action that carries an image index,
 * and a picture control. Each change to the list emits Change so listeners such as the buttons
 * rebuild their icons; images are scaled to the list's size as they come in, and resizing the list
 * discards all of them. TImage paints its pixmap at natural size, stretched or fitted, optionally
 * centred, and emits clicked only for a left press and release both on it.
 */
#include "platform/controls/ControlsImages.h"

#include <utility>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TImageList::TImageList(QObject* owner, int width, int height)
    : QObject(owner), FWidth(width), FHeight(height) {}

TImageList::~TImageList() = default;

void TImageList::SetSize(int width, int height) {
    // The same size is a no-op without a signal; a new size drops every image, as they were scaled
    // to the old one.
    if (width == FWidth && height == FHeight)
        return;
    FWidth = width;
    FHeight = height;
    FImages.clear();
    emit Change();
}

QPixmap TImageList::fitted(const QPixmap& image) const {
    if (image.width() == FWidth && image.height() == FHeight)
        return image;
    // The aspect ratio is ignored: a 32x16 image in a 16x16 list is squeezed square.
    return image.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

int TImageList::Add(const QPixmap& image) {
    FImages.push_back(fitted(image));
    emit Change();
    return int(FImages.size()) - 1;
}

void TImageList::Replace(int index, const QPixmap& image) {
    // An index outside the list is ignored, with no Change.
    if (index < 0 || index >= Count())
        return;
    FImages[size_t(index)] = fitted(image);
    emit Change();
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    // Later images move down one slot, so indexes held past it now name the next image.
    FImages.erase(FImages.begin() + index);
    emit Change();
}

void TImageList::Clear() {
    FImages.clear();
    emit Change();
}

QPixmap TImageList::GetBitmap(int index) const {
    // Out of range gives a null pixmap, read by callers as no image.
    return index >= 0 && index < Count() ? FImages[size_t(index)] : QPixmap();
}

QIcon TImageList::GetIcon(int index) const {
    const QPixmap image = GetBitmap(index);
    return image.isNull() ? QIcon() : QIcon(image);
}

void TImageList::Draw(QPainter& canvas, int x, int y, int index, bool enabled) const {
    const QPixmap image = GetBitmap(index);
    if (image.isNull())
        return;
    if (enabled) {
        canvas.drawPixmap(x, y, image);
        return;
    }
    // A disabled image is drawn in the style's disabled look, generated from the pixmap.
    QStyleOption opt;
    canvas.drawPixmap(x, y,
                      QApplication::style()->generatedIconPixmap(QIcon::Disabled, image, &opt));
}

TMenuItem::TMenuItem(QObject* owner) : QAction(owner) {}

TMenuItem::~TMenuItem() = default;

void TMenuItem::SetImageIndex(int value) {
    if (FImageIndex == value)
        return;
    FImageIndex = value;
    // The same index emits nothing; a new one signals the action as changed.
    emit changed();
}

TImage::TImage(QWidget* parent) : TControl(parent) {
    resize(105, 105);
}

TImage::~TImage() = default;

void TImage::SetPicture(const QPixmap& value) {
    FPicture = value;
    // Sized to the device-independent size: a 64x64 pixmap at pixel ratio 2 makes a 32x32 control.
    // A null picture keeps the current size.
    if (FAutoSize && !FPicture.isNull())
        resize(FPicture.deviceIndependentSize().toSize());
    update();
}

void TImage::SetAutoSize(bool value) {
    FAutoSize = value;
    if (FAutoSize && !FPicture.isNull())
        resize(FPicture.deviceIndependentSize().toSize());
}

void TImage::SetStretch(bool value) {
    FStretch = value;
    update();
}

void TImage::SetProportional(bool value) {
    FProportional = value;
    update();
}

void TImage::SetCenter(bool value) {
    FCenter = value;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (FPicture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize size = FPicture.deviceIndependentSize().toSize();
    // Proportional keeps the aspect ratio: a 100x50 picture in a 200x200 control is drawn 200x100.
    if (FStretch)
        size = FProportional ? size.scaled(this->size(), Qt::KeepAspectRatio) : this->size();
    QPoint at(0, 0);
    if (FCenter)
        at = QPoint((width() - size.width()) / 2, (height() - size.height()) / 2);
    p.drawPixmap(QRect(at, size), FPicture);
}

// A click is a press and a release on the picture: a release alone (the press closed a window
// above it, which the window system may do on the press) is none.
void TImage::mousePressEvent(QMouseEvent* event) {
    // A press of any other button clears the flag.
    FPressed = event->button() == Qt::LeftButton;
    TControl::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared on every release, so one press yields at most one click.
    const bool pressed = std::exchange(FPressed, false);
    if (pressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit clicked();
    TControl::mouseReleaseEvent(event);
}
