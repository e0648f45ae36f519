#pragma once

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "platform/controls/Controls.h"
#include "platform/controls/ControlsImages.h"

// Modal results a button hands to its dialog.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// The skinned button. A click on a button with a ModalResult closes its dialog with that
// result; Cancel makes Escape click it; the image comes from Images at ImageIndex, on the
// right of the text when GlyphRight is set.
class TsButton : public qorvel::TControl<QPushButton> {
    Q_OBJECT
    Q_DISABLE_COPY(TsButton)
    QORVEL_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)

public:
    explicit TsButton(QWidget* parent = nullptr);
    ~TsButton() override;

    QString Caption() const { return text(); }
    void SetCaption(const QString& value) { setText(value); }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int value) { FModalResult = value; }
    bool Cancel() const { return FCancelWindow != nullptr; }
    void SetCancel(bool value);
    bool Default() const { return isDefault(); }
    void SetDefault(bool value) { setDefault(value); }
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    bool GlyphRight() const { return layoutDirection() == Qt::RightToLeft; }
    void SetGlyphRight(bool value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateIcon();
    void closeDialog();

    int FModalResult = mrNone;
    QPointer<QWidget> FCancelWindow;  // whose unhandled Escape clicks this button
    QPointer<TImageList> FImages;
    QMetaObject::Connection FImagesChange;
    int FImageIndex = -1;
};

// The flat tool button (a "speed button"): the tool button of the window translation's
// caption length limit.
class TsSpeedButton : public qorvel::TControl<QToolButton> {
    Q_OBJECT
    Q_DISABLE_COPY(TsSpeedButton)
    QORVEL_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TsSpeedButton(QWidget* parent = nullptr);
    ~TsSpeedButton() override;

    QString Caption() const { return text(); }
    void SetCaption(const QString& value) { setText(value); }
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool value) { setAutoRaise(value); }
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateIcon();

    QPointer<TImageList> FImages;
    QMetaObject::Connection FImagesChange;
    int FImageIndex = -1;
};

// The skinned check box. With AutoSize on (the default) it takes the size its caption needs
// after every change of caption or font; with it off it keeps its bounds and cuts the caption.
class TsCheckBox : public qorvel::TControl<QCheckBox> {
    Q_OBJECT
    Q_DISABLE_COPY(TsCheckBox)
    QORVEL_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
    explicit TsCheckBox(QWidget* parent = nullptr);
    ~TsCheckBox() override;

    QString Caption() const { return text(); }
    void SetCaption(const QString& value);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool value) { setChecked(value); }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void adjustBounds();

    bool FAutoSize = true;
};
