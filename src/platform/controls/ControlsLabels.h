#pragma once

#include <QWidget>

#include "platform/controls/Controls.h"
#include "platform/controls/Graphics.h"

enum TEllipsisPosition { epNone, epEndEllipsis };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// The skinned label. With AutoSize on it takes the size of its text after every change of
// caption, font or word wrap (keeping its width when it wraps); with AutoSize off it keeps its
// bounds and, when EllipsisPosition asks, ends a text that does not fit with "...".
// A "&" marks the next letter as accelerator unless ShowAccelChar is off ("&&" is a "&").
class TsLabel : public qorvel::TControl<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY(TsLabel)
    QORVEL_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
    explicit TsLabel(QWidget* parent = nullptr);
    ~TsLabel() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    TEllipsisPosition EllipsisPosition() const { return FEllipsisPosition; }
    void SetEllipsisPosition(TEllipsisPosition value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool value);
    // Horizontal placement of the text: Qt::AlignLeft, Qt::AlignHCenter or Qt::AlignRight.
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    TColor Color() const { return FColor; }  // background when not transparent
    void SetColor(TColor value);
    TColor FontColor() const { return FFontColor; }  // clWindowText: the skin's or palette's
    void SetFontColor(TColor value);

    // The text as drawn in the current bounds ("&" marks still in it, "..." when cut).
    QString DisplayText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The left button went down on the label and has not come up: a release now is a click.
    bool pressed() const { return FPressed; }

    int textFlags() const;
    QColor textColor() const;
    // Draws the caption in `rect` with the label's flags; effect labels draw more around it.
    virtual void drawText(QPainter& painter, const QRect& rect, const QString& text);
    void adjustBounds();

private:
    QString FCaption;
    bool FAutoSize = true;
    bool FWordWrap = false;
    TEllipsisPosition FEllipsisPosition = epNone;
    bool FShowAccelChar = true;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    TTextLayout FLayout = tlTop;
    bool FTransparent = true;
    TColor FColor = clBtnFace;
    TColor FFontColor = clWindowText;
    bool FAdjusting = false;
    bool FPressed = false;
};

// The effect label: the caption over a soft shadow.
class TsLabelFX : public TsLabel {
    Q_OBJECT
    Q_DISABLE_COPY(TsLabelFX)

public:
    explicit TsLabelFX(QWidget* parent = nullptr);
    ~TsLabelFX() override;

    bool Shadow() const { return FShadow; }
    void SetShadow(bool value);
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor value);
    int ShadowOffset() const { return FShadowOffset; }
    void SetShadowOffset(int value);

    QSize sizeHint() const override;

protected:
    void drawText(QPainter& painter, const QRect& rect, const QString& text) override;

private:
    bool FShadow = true;
    TColor FShadowColor = clBlack;
    int FShadowOffset = 2;
};

// A label that opens its URL with the shell's "open" action when clicked, and does nothing
// when URL is empty. Underlined while the mouse is over it. It is a tab stop: Enter or Space
// opens it as a click does, and a dotted frame shows the focus.
class TsWebLabel : public TsLabel {
    Q_OBJECT
    Q_DISABLE_COPY(TsWebLabel)
    Q_PROPERTY(QString URL READ URL WRITE SetURL)

public:
    explicit TsWebLabel(QWidget* parent = nullptr);
    ~TsWebLabel() override;

    QString URL() const { return FURL; }
    void SetURL(const QString& value) { FURL = value; }
    // What a click does: opens URL when it is not empty. True when the shell took it.
    bool OpenURL();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void drawText(QPainter& painter, const QRect& rect, const QString& text) override;

private:
    QString FURL;
    bool FHot = false;
};
