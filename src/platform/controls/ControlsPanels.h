#pragma once

#include <QFrame>
#include <QScrollArea>
#include <QWidget>
#include <functional>

#include "platform/controls/Controls.h"
#include "platform/controls/Graphics.h"

class QPainter;
class QScrollBar;

enum TBevelCut { bvNone, bvLowered, bvRaised };

// The skinnable panel. With a skin active the style sheet paints it by its SkinSection
// ("PANEL" unless told otherwise); without one it is a plain panel in `Color` with its bevels.
// Then the caption (centred), then the paint hook OurPaint, which subclasses extend and which
// calls OnPaint. Aligned children sit inside the border and bevels.
class TsPanel : public qorvel::TControl<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY(TsPanel)
    QORVEL_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString SkinSection READ SkinSection WRITE SetSkinSection)

public:
    explicit TsPanel(QWidget* parent = nullptr);
    ~TsPanel() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    QString SkinSection() const { return FSkinSection; }
    void SetSkinSection(const QString& value);

    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TColor FontColor() const { return FFontColor; }  // clWindowText: the skin's or palette's
    void SetFontColor(TColor value);

    std::function<void(TsPanel* Sender, QPainter& Canvas)> OnPaint;

signals:
    void clicked();

protected:
    virtual void OurPaint(QPainter& canvas);
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateClientMargins();

    QString FCaption;
    QString FSkinSection = QStringLiteral("PANEL");
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TColor FColor = clBtnFace;
    TColor FFontColor = clWindowText;
};

// A scroll box: controls go on Content(), where top-aligned rows stack and the box scrolls
// over them.
class TsScrollBox : public qorvel::TControl<QScrollArea> {
    Q_OBJECT
    Q_DISABLE_COPY(TsScrollBox)
    QORVEL_CONTROL_PROPERTIES

public:
    explicit TsScrollBox(QWidget* parent = nullptr);
    ~TsScrollBox() override;

    // The parent for the controls shown in the box.
    QWidget* Content() const { return FContent; }
    QScrollBar* VertScrollBar() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitContent();

    QWidget* FContent;
};

// A frame: a reusable group of controls placed on a window; the window translation walks the
// controls it holds with a nested call.
class TFrame : public qorvel::TControl<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY(TFrame)
    QORVEL_CONTROL_PROPERTIES

public:
    explicit TFrame(QWidget* parent = nullptr);
    ~TFrame() override;
};

enum TBevelShape { bsBox, bsTopLine, bsBottomLine };
enum TBevelStyle { bsLowered, bsRaised };

// A separator line or box.
class TBevel : public qorvel::TControl<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY(TBevel)
    QORVEL_CONTROL_PROPERTIES

public:
    explicit TBevel(QWidget* parent = nullptr);
    ~TBevel() override;

    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape value);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBevelShape FShape = bsTopLine;
    TBevelStyle FStyle = bsRaised;
};
