/*
 * Supplies the fixed maker texts for the about box and draws its two images in code.
 * MakerParticulars builds one shared record on its first call, while MakerLogo and MakerPicture
 * paint a fresh pixmap on each call.
 */
#include "ztlib/ui/AboutParticulars.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qorvel::about {

const TMakerParticulars& MakerParticulars() {
    // A function-local static: built once on the first call and shared by every caller through the
    // returned reference.
    static const TMakerParticulars particulars{
        .Office1 = QStringLiteral("ZENTORA Merkez - Örnekkent\nTel: 0 (000) 000 00 01"),
        .Office2 = QStringLiteral("ZENTORA Şube - Örnekkent\nTel: 0 (000) 000 00 02"),
        .CallCentreNumber = QStringLiteral("0 000 000 00 00"),
        .WebAddresses = {QStringLiteral("www.example.com"), QStringLiteral("www.example.net"),
                         QStringLiteral("www.example.org")},
        .SupportMails = {QStringLiteral("destek@example.com"), QStringLiteral("satis@example.com"),
                         QStringLiteral("bilgi@example.com"), QStringLiteral("egitim@example.com")},
        .Fax = QStringLiteral("0 (000) 000 00 09"),
        .RightsLine = QStringLiteral("© ZENTORA Örnek Yazılım A.Ş. Tüm hakları saklıdır."),
        .RegistrationLine =
            QStringLiteral("Ticaret Sicil No: 000000 - Mersis No: 0000-0000-0000-0000 (örnek)"),
        .TeamLines = {QStringLiteral("ZENTORA Yazılım Ekibi")},
    };
    return particulars;
}

QPixmap MakerLogo() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath badge;
    // Inset 2 px on each side of the 64 px square, with 14 px corners; the gradient runs from top
    // to bottom over the full height.
    badge.addRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    QLinearGradient fill(0, 0, 0, 64);
    fill.setColorAt(0, QColor(0x4f, 0x8f, 0xdc));
    fill.setColorAt(1, QColor(0x24, 0x4c, 0x8c));
    p.fillPath(badge, fill);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("Z"));
    return pixmap;
}

QPixmap MakerPicture() {
    QPixmap pixmap(502, 241);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 165);
    sky.setColorAt(0, QColor(0xdd, 0xe9, 0xf8));
    sky.setColorAt(1, Qt::white);
    // The sky covers the top 165 rows; everything below keeps the white fill.
    p.fillRect(QRect(0, 0, 502, 165), sky);
    // A few plain towers as the stand-in for the maker's photograph.
    const QColor tower(0xb9, 0xcd, 0xe8);
    const int heights[] = {70, 105, 88, 120, 64, 96, 78};
    for (int i = 0; i < 7; ++i) {
        const int h = heights[i];
        // Tower i starts at x = 126 + 36 i and is 28 px wide, leaving 8 px gaps; every tower ends
        // on row 159, just above the line at y = 160.
        p.fillRect(QRect(126 + i * 36, 160 - h, 28, h), tower);
    }
    p.setPen(QPen(QColor(0xc9, 0xd8, 0xec), 1));
    p.drawLine(20, 160, 482, 160);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(0x7a, 0x8a, 0xa0));
    // The text's box stops 8 px short of the 502 px width, so the word sits 8 px in from the right
    // edge.
    p.drawText(QRect(0, 8, 494, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("ZENTORA"));
    return pixmap;
}

}  // namespace qorvel::about
