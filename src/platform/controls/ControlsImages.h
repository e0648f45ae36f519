#pragma once

#include <QAction>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QWidget>
#include <vector>

#include "platform/controls/Controls.h"

class QPainter;

// A list of same-sized images, picked by index. Every change raises Change, which controls
// showing its images listen to.
class TImageList : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TImageList)
    Q_PROPERTY(int Width READ Width)
    Q_PROPERTY(int Height READ Height)
    Q_PROPERTY(int Count READ Count)

public:
    explicit TImageList(QObject* owner = nullptr, int width = 16, int height = 16);
    ~TImageList() override;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Changing the size empties the list.
    void SetSize(int width, int height);
    int Count() const { return int(FImages.size()); }

    // Adds an image (scaled to the list's size when it differs); returns its index.
    int Add(const QPixmap& image);
    void Replace(int index, const QPixmap& image);
    void Delete(int index);
    void Clear();

    // An empty pixmap for an index outside the list.
    QPixmap GetBitmap(int index) const;
    QIcon GetIcon(int index) const;
    // Draws image `index` with its top-left at (x, y); greyed when not enabled.
    void Draw(QPainter& canvas, int x, int y, int index, bool enabled = true) const;

signals:
    void Change();

private:
    QPixmap fitted(const QPixmap& image) const;

    int FWidth;
    int FHeight;
    std::vector<QPixmap> FImages;
};

// A menu entry: an action with a caption and an image index into its menu's image list.
class TMenuItem : public QAction {
    Q_OBJECT
    Q_DISABLE_COPY(TMenuItem)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)

public:
    explicit TMenuItem(QObject* owner = nullptr);
    ~TMenuItem() override;

    QString Caption() const { return text(); }
    void SetCaption(const QString& value) { setText(value); }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);

private:
    int FImageIndex = -1;
};

// A picture. AutoSize takes the picture's size; Stretch scales it to the bounds (keeping its
// proportions when Proportional); Center centres it; otherwise it sits at the top left.
class TImage : public qorvel::TControl<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY(TImage)
    QORVEL_CONTROL_PROPERTIES

public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    QPixmap Picture() const { return FPicture; }
    void SetPicture(const QPixmap& value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool value);
    bool Center() const { return FCenter; }
    void SetCenter(bool value);
    // Pictures with an alpha channel are always drawn over what is behind them; Transparent
    // is kept for the designs that set it.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value) { FTransparent = value; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap FPicture;
    bool FAutoSize = false;
    bool FStretch = false;
    bool FProportional = false;
    bool FCenter = false;
    bool FTransparent = false;
    bool FPressed = false;
};
