/*
 * Paints the panel and the separator bevel, and lays out the scroll box. TsPanel keeps its
 * contents margins equal to the border plus the bevel widths, so aligned children sit inside what
 * paintEvent draws. TsScrollBox sizes its content widget to the viewport width and to the larger
 * of the viewport height and its layout's minimum, refitting on resize and whenever that minimum
 * changes.
 */
#include "platform/controls/ControlsPanels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

#include "platform/controls/ControlsAlign.h"
#include "platform/controls/Skin.h"

namespace {

// Draws one bevel ring of `width` pixels just inside `rect` and returns the rectangle inside it.
QRect drawBevel(QPainter& p, QRect rect, TBevelCut cut, int width) {
    // bvNone or a non-positive width draws nothing and returns the rectangle unchanged.
    if (cut == bvNone || width <= 0)
        return rect;
    const QColor shadow = qorvel::ToQColor(clBtnShadow);
    const QColor light = qorvel::ToQColor(clBtnHighlight);
    const QColor topLeft = cut == bvLowered ? shadow : light;
    const QColor bottomRight = cut == bvLowered ? light : shadow;
    // Each pass draws one ring and shrinks the rectangle by a pixel on every side; e.g. a 10x10
    // rect with width 2 returns the 6x6 rect at (2,2). Bottom and right edges are drawn after top
    // and left, so the top-right and bottom-left corners take the bottom-right colour.
    for (int i = 0; i < width; ++i) {
        p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), topLeft);
        p.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), topLeft);
        p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottomRight);
        p.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottomRight);
        rect.adjust(1, 1, -1, -1);
    }
    return rect;
}

}  // namespace

TsPanel::TsPanel(QWidget* parent) : TControl(parent) {
    updateClientMargins();
}

TsPanel::~TsPanel() = default;

void TsPanel::SetCaption(const QString& value) {
    FCaption = value;
    update();
}

void TsPanel::SetSkinSection(const QString& value) {
    if (FSkinSection == value)
        return;
    FSkinSection = value;
    // The style sheet selects on this property, so the panel must be styled afresh.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void TsPanel::SetBevelOuter(TBevelCut value) {
    FBevelOuter = value;
    updateClientMargins();
    update();
}

void TsPanel::SetBevelInner(TBevelCut value) {
    FBevelInner = value;
    updateClientMargins();
    update();
}

void TsPanel::SetBevelWidth(int value) {
    FBevelWidth = value;
    updateClientMargins();
    update();
}

void TsPanel::SetBorderWidth(int value) {
    FBorderWidth = value;
    updateClientMargins();
    update();
}

void TsPanel::SetColor(TColor value) {
    FColor = value;
    update();
}

void TsPanel::SetFontColor(TColor value) {
    FFontColor = value;
    update();
}

void TsPanel::updateClientMargins() {
    // Each bevel that is not bvNone adds one BevelWidth; e.g. border 2 with both bevels of width 1
    // gives margins of 4 on each side.
    int m = FBorderWidth;
    if (FBevelOuter != bvNone)
        m += FBevelWidth;
    if (FBevelInner != bvNone)
        m += FBevelWidth;
    setContentsMargins(m, m, m, m);
    // Realigns only when TAlignLayout::Of returns a layout, so existing children move to the new
    // margins.
    if (TAlignLayout* layout = TAlignLayout::Of(this, false))
        layout->Realign();
}

void TsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect client = rect();
    if (qorvel::skin::Active()) {
        QStyleOption opt;
        opt.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
        // The caption then goes in the contents rect, whose margins are the same that the
        // unskinned branch paints through.
        client = contentsRect();
    } else {
        p.fillRect(client, qorvel::ToQColor(FColor));
        client = drawBevel(p, client, FBevelOuter, FBevelWidth);
        client.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
        client = drawBevel(p, client, FBevelInner, FBevelWidth);
    }
    // A blank or whitespace-only caption draws nothing.
    if (!FCaption.trimmed().isEmpty()) {
        p.setPen(FFontColor == clWindowText ? palette().color(QPalette::WindowText)
                                            : qorvel::ToQColor(FFontColor));
        p.setFont(font());
        p.drawText(client, Qt::AlignCenter | Qt::TextShowMnemonic, FCaption);
    }
    // The hook runs last, so OnPaint draws over the background and the caption.
    OurPaint(p);
}

void TsPanel::OurPaint(QPainter& canvas) {
    if (OnPaint)
        OnPaint(this, canvas);
}

void TsPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    TControl::mouseReleaseEvent(event);
}

TsScrollBox::TsScrollBox(QWidget* parent) : TControl(parent), FContent(new QWidget) {
    FContent->setObjectName(QStringLiteral("ScrollBoxContent"));
    // Not a tab stop itself (it could show no focus): Tab goes through its controls, and the
    // scroll area brings each into view.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content's size is set by fitContent, not by the scroll area.
    setWidgetResizable(false);
    // setWidget hands the parentless content widget to the scroll area, which then owns it.
    setWidget(FContent);
    auto* layout = TAlignLayout::Of(FContent, true);
    connect(layout, &TAlignLayout::MinimumChanged, this, &TsScrollBox::fitContent);
    fitContent();
}

TsScrollBox::~TsScrollBox() = default;

QScrollBar* TsScrollBox::VertScrollBar() const {
    return verticalScrollBar();
}

void TsScrollBox::resizeEvent(QResizeEvent* event) {
    TControl::resizeEvent(event);
    fitContent();
}

void TsScrollBox::fitContent() {
    const QSize view = viewport()->size();
    // Height is the larger of the viewport's and the layout's minimum; e.g. a 200x100 viewport
    // needing 300 gives 200x300 content with a vertical scroll range of 200, while needing 50
    // gives 200x100.
    const int needed = FContent->layout() ? FContent->layout()->minimumSize().height() : 0;
    FContent->resize(view.width(), std::max(view.height(), needed));
}

TFrame::TFrame(QWidget* parent) : TControl(parent) {}

TFrame::~TFrame() = default;

TBevel::TBevel(QWidget* parent) : TControl(parent) {
    resize(50, 2);
}

TBevel::~TBevel() = default;

void TBevel::SetShape(TBevelShape value) {
    FShape = value;
    update();
}

void TBevel::SetStyle(TBevelStyle value) {
    FStyle = value;
    update();
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor first, second;
    if (qorvel::skin::Active()) {
        // The skin draws separators as one pale-blue hairline.
        first = QColor(0xc9, 0xd8, 0xec);
        second = Qt::transparent;
    } else {
        const QColor shadow = qorvel::ToQColor(clBtnShadow);
        const QColor light = qorvel::ToQColor(clBtnHighlight);
        first = FStyle == bsLowered ? shadow : light;
        second = FStyle == bsLowered ? light : shadow;
    }
    const QRect r = rect();
    switch (FShape) {
        case bsTopLine:
            p.fillRect(QRect(0, 0, r.width(), 1), first);
            p.fillRect(QRect(0, 1, r.width(), 1), second);
            break;
        case bsBottomLine:
            // Uses the last two rows, so the line hugs the bottom edge.
            p.fillRect(QRect(0, r.height() - 2, r.width(), 1), first);
            p.fillRect(QRect(0, r.height() - 1, r.width(), 1), second);
            break;
        case bsBox:
            // A box uses only the first colour; the -1 adjustment keeps the one-pixel pen inside
            // the widget.
            p.setPen(first);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            break;
    }
}
