/*
 * Draws and sizes the skinned labels. TsLabel turns its settings into Qt text flags in textFlags
 * and measures the caption with them in sizeHint. adjustBounds resizes the label to that hint
 * whenever AutoSize is on. paintEvent fills the background, lowers top-laid text by markRoom and
 * passes the text to the virtual drawText, which TsLabelFX and TsWebLabel override to add a
 * shadow, an underline or a focus frame. The press flag that TsLabel keeps between press and
 * release decides which releases count as clicks for both labels.
 */
#include "platform/controls/ControlsLabels.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "platform/controls/Skin.h"
#include "platform/os/Process.h"

namespace {
// Used as the free side of the measuring rectangle in sizeHint, so the text is measured without a
// limit in that direction.
constexpr int kBigExtent = 1 << 20;

// Rows the marks of the tallest capitals (and the emboldening) rise above the font's ascent:
// a top-aligned text starts that much lower, so no mark is cut off at the label's top.
int markRoom(const QFont& font) {
    const QFontMetrics fm(font);
    // The top of the tight box is negative above the baseline, so negating it gives the rise of
    // the highest mark; e.g. a rise of 15 with an ascent of 13 gives 2 rows, and a rise within the
    // ascent gives 0.
    const int top = -fm.tightBoundingRect(QStringLiteral(u"ĞİÖÜÂ")).top();
    return std::max(0, top - fm.ascent());
}
}  // namespace

TsLabel::TsLabel(QWidget* parent) : TControl(parent) {
    adjustBounds();
}

TsLabel::~TsLabel() = default;

void TsLabel::SetCaption(const QString& value) {
    if (FCaption == value)
        return;
    FCaption = value;
    adjustBounds();
    update();
}

void TsLabel::SetAutoSize(bool value) {
    FAutoSize = value;
    adjustBounds();
}

void TsLabel::SetWordWrap(bool value) {
    FWordWrap = value;
    adjustBounds();
    update();
}

void TsLabel::SetEllipsisPosition(TEllipsisPosition value) {
    FEllipsisPosition = value;
    update();
}

void TsLabel::SetShowAccelChar(bool value) {
    FShowAccelChar = value;
    adjustBounds();
    update();
}

void TsLabel::SetAlignment(Qt::Alignment value) {
    // Only the horizontal bits are kept, because vertical placement comes from Layout in
    // textFlags; a Qt::AlignVCenter passed here is dropped.
    FAlignment = value & Qt::AlignHorizontal_Mask;
    update();
}

void TsLabel::SetLayout(TTextLayout value) {
    FLayout = value;
    update();
}

void TsLabel::SetTransparent(bool value) {
    FTransparent = value;
    update();
}

void TsLabel::SetColor(TColor value) {
    FColor = value;
    update();
}

void TsLabel::SetFontColor(TColor value) {
    FFontColor = value;
    update();
}

int TsLabel::textFlags() const {
    int flags = int(FAlignment);
    flags |= FLayout == tlTop      ? Qt::AlignTop
             : FLayout == tlCenter ? Qt::AlignVCenter
                                   : Qt::AlignBottom;
    if (FWordWrap)
        flags |= Qt::TextWordWrap;
    flags |= FShowAccelChar ? Qt::TextShowMnemonic : 0;
    return flags;
}

QColor TsLabel::textColor() const {
    return FFontColor == clWindowText ? palette().color(QPalette::WindowText)
                                      : qorvel::ToQColor(FFontColor);
}

// Elides only a single-line label, cut to the widget's width; a wrapping label or epNone gets the
// whole caption.
QString TsLabel::DisplayText() const {
    // An empty caption still measures as one line, as a blank does.
    if (FEllipsisPosition == epEndEllipsis && !FWordWrap)
        return fontMetrics().elidedText(FCaption, Qt::ElideRight, width(),
                                        FShowAccelChar ? Qt::TextShowMnemonic : 0);
    return FCaption;
}

QSize TsLabel::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const QString text = FCaption.isEmpty() ? QStringLiteral(" ") : FCaption;
    // Alignment bits only place text inside the box and do not change its measured size, so they
    // are stripped.
    const int flags = textFlags() & ~int(Qt::AlignVertical_Mask | Qt::AlignHorizontal_Mask);
    if (FWordWrap) {
        // A wrapping label measures at its current width (at least 1) and reports that width with
        // the wrapped height.
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, width()), kBigExtent),
                                        flags | Qt::TextWordWrap, text);
        return QSize(width(), r.height() + markRoom(font()));
    }
    const QRect r = fm.boundingRect(QRect(0, 0, kBigExtent, kBigExtent), flags, text);
    // The height never drops below one line of the font, and both branches add markRoom to match
    // the lowered top that paintEvent gives top-laid text.
    return QSize(r.width(), std::max(r.height(), fm.height()) + markRoom(font()));
}

QSize TsLabel::minimumSizeHint() const {
    return QSize(0, 0);
}

void TsLabel::adjustBounds() {
    // FAdjusting stops re-entry: resize() sends a resize event, and a wrapping label's resizeEvent
    // calls adjustBounds again.
    if (!FAutoSize || FAdjusting)
        return;
    FAdjusting = true;
    resize(sizeHint());
    FAdjusting = false;
}

void TsLabel::changeEvent(QEvent* event) {
    TControl::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        adjustBounds();
}

void TsLabel::resizeEvent(QResizeEvent* event) {
    TControl::resizeEvent(event);
    // A wrapping label keeps its width and takes the height its text needs there.
    if (FWordWrap)
        adjustBounds();
}

void TsLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!FTransparent)
        p.fillRect(rect(), qorvel::ToQColor(FColor));
    p.setFont(font());
    QRect r = rect();
    // Matches the markRoom rows that sizeHint added, so the highest marks stay inside the label.
    if (FLayout == tlTop)
        r.setTop(markRoom(font()));
    drawText(p, r, DisplayText());
}

void TsLabel::drawText(QPainter& painter, const QRect& rect, const QString& text) {
    painter.setPen(isEnabled() ? textColor()
                               : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(rect, textFlags(), text);
}

void TsLabel::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms the flag; a press of any other button clears it.
    FPressed = event->button() == Qt::LeftButton;
    TControl::mousePressEvent(event);
}

// A release alone is no click: its press may have closed a window above the label.
void TsLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (FPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit clicked();
    TControl::mouseReleaseEvent(event);
    FPressed = false;
}

TsLabelFX::TsLabelFX(QWidget* parent) : TsLabel(parent) {
    adjustBounds();
}

TsLabelFX::~TsLabelFX() = default;

void TsLabelFX::SetShadow(bool value) {
    FShadow = value;
    adjustBounds();
    update();
}

void TsLabelFX::SetShadowColor(TColor value) {
    FShadowColor = value;
    update();
}

void TsLabelFX::SetShadowOffset(int value) {
    FShadowOffset = value;
    adjustBounds();
    update();
}

QSize TsLabelFX::sizeHint() const {
    QSize size = TsLabel::sizeHint();
    if (FShadow)
        size += QSize(FShadowOffset + 1, FShadowOffset + 1);
    return size;
}

void TsLabelFX::drawText(QPainter& painter, const QRect& rect, const QString& text) {
    if (FShadow) {
        // A soft shadow: the text a few times around the offset, faintly.
        QColor shadow = qorvel::ToQColor(FShadowColor);
        shadow.setAlpha(14);
        painter.setPen(shadow);
        // The text box shrinks by the same offset+1 that sizeHint added, leaving that room for the
        // shadow at the right and bottom.
        const QRect base = rect.adjusted(0, 0, -(FShadowOffset + 1), -(FShadowOffset + 1));
        // Nine passes at shifts from ShadowOffset-1 to ShadowOffset+1; with the default offset 2
        // the copies land 1 to 3 pixels right and down, and their faint colours add up into a
        // blurred edge.
        for (int dx = 0; dx <= 2; ++dx)
            for (int dy = 0; dy <= 2; ++dy)
                painter.drawText(base.translated(FShadowOffset - 1 + dx, FShadowOffset - 1 + dy),
                                 textFlags(), text);
        painter.setPen(isEnabled() ? textColor()
                                   : palette().color(QPalette::Disabled, QPalette::WindowText));
        painter.drawText(base, textFlags(), text);
        return;
    }
    TsLabel::drawText(painter, rect, text);
}

TsWebLabel::TsWebLabel(QWidget* parent) : TsLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    SetFontColor(qorvel::RGBColor(31, 95, 178));
}

TsWebLabel::~TsWebLabel() = default;

bool TsWebLabel::OpenURL() {
    if (FURL.isEmpty())
        return false;
    qorvel::os::ShellRequest request;
    request.verb = "open";
    request.file = FURL.toStdString();
    request.show = qorvel::os::SwShowNormal;
    return qorvel::os::shellExecute(request);
}

void TsWebLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Read before the base handler, which clears the press flag; TsLabel's handler already emits
    // clicked, so this only adds opening the URL.
    const bool click = pressed() && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    TsLabel::mouseReleaseEvent(event);
    if (click)
        OpenURL();
}

void TsWebLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        emit clicked();
        OpenURL();
        return;
    }
    TsLabel::keyPressEvent(event);
}

void TsWebLabel::focusInEvent(QFocusEvent* event) {
    TsLabel::focusInEvent(event);
    update();
}

void TsWebLabel::focusOutEvent(QFocusEvent* event) {
    TsLabel::focusOutEvent(event);
    update();
}

void TsWebLabel::enterEvent(QEnterEvent* event) {
    TsLabel::enterEvent(event);
    FHot = true;
    update();
}

void TsWebLabel::leaveEvent(QEvent* event) {
    TsLabel::leaveEvent(event);
    FHot = false;
    update();
}

void TsWebLabel::drawText(QPainter& painter, const QRect& rect, const QString& text) {
    if (FHot || hasFocus()) {
        // The underline is set on the painter's font before TsLabel::drawText draws with it.
        QFont f = painter.font();
        f.setUnderline(true);
        painter.setFont(f);
    }
    TsLabel::drawText(painter, rect, text);
    if (hasFocus())
        qorvel::DrawFocusFrame(painter, this->rect());
}
