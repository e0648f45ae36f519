/*
 * Converts the designs' TColor values to and from Qt colours, resolving system colours through the
 * application palette on every call. It draws two pieces of control chrome with them: a horizontal
 * gradient in flat vertical bands and a dotted focus frame. GradientFillRect goes through
 * ColorToRGB, so a system colour or clNone may stand at either end.
 */
#include "platform/controls/Graphics.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace qorvel {

namespace {

// The Windows system colour indices the designs use, mapped onto palette roles.
QColor systemColor(int index) {
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
        case 5:  // window
            return palette.color(QPalette::Base);
        case 8:   // window text
        case 18:  // button text
            return palette.color(QPalette::Text);
        case 13:  // highlight
            return palette.color(QPalette::Highlight);
        case 14:  // highlight text
            return palette.color(QPalette::HighlightedText);
        case 16:  // button shadow
            return palette.color(QPalette::Mid);
        case 20:  // button highlight
            return palette.color(QPalette::Light);
        case 23:  // info text
            return palette.color(QPalette::ToolTipText);
        case 24:  // info background
            return palette.color(QPalette::ToolTipBase);
        case 15:  // button face
        default:
            // Any index not listed, button face included, falls back to the button colour.
            return palette.color(QPalette::Button);
    }
}

}  // namespace

TColor ColorToRGB(TColor color) {
    // A negative value has its high bit set, and its low byte picks the palette entry; for example
    // clBtnFace, 0x8000000F, gives 15.
    if (color < 0)
        return FromQColor(systemColor(color & 0xFF));
    return color & 0xFFFFFF;
}

QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    // TColor keeps red in the low byte, so the byte order is reversed for QColor.
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor FromQColor(const QColor& color) {
    return RGBColor(color.red(), color.green(), color.blue());
}

void GradientFillRect(QPainter& canvas, const QRect& rect, TColor startColor, TColor endColor) {
    // QRect's right() is inclusive; the band arithmetic below works on exclusive edges.
    const int left = rect.left();
    const int right = rect.left() + rect.width();
    const int width = rect.width();
    if ((startColor == clNone && endColor == clNone) || rect.isEmpty())
        return;
    const TColor start = ColorToRGB(startColor);
    const TColor end = ColorToRGB(endColor);
    if (start == end) {
        canvas.fillRect(rect, ToQColor(start));
        return;
    }
    const int channelsStart[3] = {start & 0xFF, (start >> 8) & 0xFF, (start >> 16) & 0xFF};
    const int channelsEnd[3] = {end & 0xFF, (end >> 8) & 0xFF, (end >> 16) & 0xFF};
    // With width 300 there are n = 255 bands of 1 pixel and 45 pixels of the end colour. With
    // width 1, n = 2 and the band width is 0, so the single pixel gets the end colour.
    const int n = std::max(2, std::min(255, width));
    const int w = width / n;
    if (w > 0) {
        for (int i = 0; i < n; ++i) {
            int c[3];
            for (int k = 0; k < 3; ++k) {
                // Band 0 gets the start colour and band n - 1 the end colour; the mask keeps each
                // sum within a byte.
                const double step = double(i) * (channelsEnd[k] - channelsStart[k]) / double(n - 1);
                // nearbyint rounds halves to even under the default rounding mode.
                c[k] = (channelsStart[k] + int(std::nearbyint(step))) & 0xFF;
            }
            canvas.fillRect(QRect(left + i * w, rect.top(), w, rect.height()),
                            QColor(c[0], c[1], c[2]));
        }
    }
    const int rest = width % n;
    if (rest > 0)
        canvas.fillRect(QRect(right - rest, rect.top(), rest, rect.height()), ToQColor(end));
}

void DrawFocusFrame(QPainter& canvas, const QRect& rect) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(QColor(0x24, 0x30, 0x42), 1, Qt::DotLine));
    // A stroked QRect covers one pixel more than its width and height. Shrinking the right and
    // bottom by 2 therefore puts the dots one pixel inside every edge.
    canvas.drawRect(rect.adjusted(1, 1, -2, -2));
    canvas.restore();
}

}  // namespace qorvel
