/*
 * Draws the window's small pictures at run time into transparent pixmaps, using antialiased
 * QPainter calls. Every public function starts from Blank and paints shapes whose coordinates are
 * fractions of the requested size, so the same code serves any size. Each returns its pixmap by
 * value, and no state is shared between calls.
 */
#include "installer/ui/Pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace qorvel::pictures {

namespace {

// A new QPixmap's contents are undefined. Filling it with transparency keeps everything outside
// the drawn shapes see-through.
QPixmap Blank(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QPixmap Warning(int width, int height) {
    QPixmap pixmap = Blank(width, height);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width, h = height;
    QPainterPath triangle;
    // The corners sit one pixel in from the edges so the 1.2-wide outline is not clipped. For a
    // 16x16 picture the triangle runs from (8,1) to (15,15) and (1,15).
    triangle.moveTo(w / 2, 1);
    triangle.lineTo(w - 1, h - 1);
    triangle.lineTo(1, h - 1);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(176, 110, 0), 1.2));
    p.setBrush(QColor(255, 184, 28));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    // The exclamation bar is 2.6 wide, centred, and spans 32% to 68% of the height. For h = 16 it
    // spans y 5.12 to 10.88, and the dot below it is centred at y 12.8.
    p.drawRoundedRect(QRectF(w / 2 - 1.3, h * 0.32, 2.6, h * 0.36), 1, 1);
    p.drawEllipse(QPointF(w / 2, h * 0.8), 1.5, 1.5);
    return pixmap;
}

QPixmap Check(int width, int height) {
    QPixmap pixmap = Blank(width, height);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc's diameter is the shorter side less 2, centred along the longer side. For 20x16
    // that gives d = 14, and the disc starts at (3, 1).
    const qreal d = qMin(width, height) - 2;
    const QRectF disc((width - d) / 2, (height - d) / 2, d, d);
    p.setPen(QPen(QColor(30, 120, 50), 1));
    p.setBrush(QColor(60, 170, 80));
    p.drawEllipse(disc);
    QPainterPath tick;
    // The tick's points are fractions of d measured from the disc's corner, so the tick scales and
    // stays centred with the disc.
    tick.moveTo(disc.left() + d * 0.25, disc.top() + d * 0.52);
    tick.lineTo(disc.left() + d * 0.43, disc.top() + d * 0.70);
    tick.lineTo(disc.left() + d * 0.76, disc.top() + d * 0.32);
    // The stroke width is 13% of d. Round caps and joins keep the short strokes from ending
    // square.
    p.setPen(QPen(Qt::white, d * 0.13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return pixmap;
}

QPixmap Logo(int width, int height) {
    QPixmap pixmap = Blank(width, height);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The 8-pixel margin leaves room for the 2-wide white rim. For 64x64 that gives d = 56, and
    // the disc starts at (4, 4).
    const qreal d = qMin(width, height) - 8;
    const QRectF disc((width - d) / 2, (height - d) / 2, d, d);
    // The focal point lies 30% in from the disc's top-left, so the lighter colour starts there and
    // darkens towards the rim.
    QRadialGradient fill(disc.center(), d / 2, disc.topLeft() + QPointF(d * 0.3, d * 0.3));
    fill.setColorAt(0, QColor(120, 170, 230));
    fill.setColorAt(1, QColor(40, 80, 150));
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.setBrush(fill);
    p.drawEllipse(disc);
    QFont font(QStringLiteral("Tahoma"));
    // The letter's pixel size is 60% of the disc; int() truncates, so d = 56 gives 33 pixels.
    font.setPixelSize(int(d * 0.6));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(disc, Qt::AlignCenter, QStringLiteral("Z"));
    return pixmap;
}

QPixmap Connecting(int size) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // Draws one monitor in r, plus a stand s/15 wide and s/12 tall centred under its bottom edge.
    // Pen widths and corner radii are fractions of size, so the picture scales.
    auto screen = [&](QRectF r) {
        p.setPen(QPen(QColor(67, 76, 88), s / 40));
        p.setBrush(QColor(220, 232, 248));
        p.drawRoundedRect(r, s / 30, s / 30);
        p.setBrush(QColor(67, 76, 88));
        p.drawRect(QRectF(r.center().x() - s / 30, r.bottom(), s / 15, s / 12));
    };
    screen(QRectF(s * 0.05, s * 0.18, s * 0.36, s * 0.28));
    screen(QRectF(s * 0.59, s * 0.50, s * 0.36, s * 0.28));
    p.setPen(QPen(QColor(99, 147, 206), s / 25, Qt::DashLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath link;
    // The dashed curve runs from the first screen's right edge (0.05 + 0.36 = 0.41) to the second
    // screen's left edge at 0.59.
    link.moveTo(s * 0.41, s * 0.32);
    link.cubicTo(s * 0.62, s * 0.30, s * 0.55, s * 0.60, s * 0.59, s * 0.64);
    p.drawPath(link);
    return pixmap;
}

QPixmap RunArrow(int size) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath arrow;
    // A seven-point outline: a shaft from x 0.1 to 0.55 between y 0.38 and 0.62, then a head
    // spanning y 0.15 to 0.85 with its tip at (0.92, 0.5).
    arrow.moveTo(s * 0.1, s * 0.38);
    arrow.lineTo(s * 0.55, s * 0.38);
    arrow.lineTo(s * 0.55, s * 0.15);
    arrow.lineTo(s * 0.92, s * 0.5);
    arrow.lineTo(s * 0.55, s * 0.85);
    arrow.lineTo(s * 0.55, s * 0.62);
    arrow.lineTo(s * 0.1, s * 0.62);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(30, 110, 50), 1));
    p.setBrush(QColor(60, 170, 80));
    p.drawPath(arrow);
    return pixmap;
}

QPixmap Help(int size) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(QPen(QColor(40, 80, 150), 1));
    p.setBrush(QColor(70, 130, 210));
    p.drawEllipse(QRectF(1, 1, s - 2, s - 2));
    QFont font(QStringLiteral("Tahoma"));
    // qMax keeps the question mark at least 6 pixels for tiny sizes. At size 16 it is int(11.2) =
    // 11.
    font.setPixelSize(qMax(6, int(s * 0.7)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("?"));
    return pixmap;
}

}  // namespace qorvel::pictures
