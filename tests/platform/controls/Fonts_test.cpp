#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <vector>

#include "platform/controls/ControlsLabels.h"
#include "platform/controls/FontMend.h"
#include "platform/controls/Skin.h"
#include "support/QStringPrinter.h"

namespace {

QRect inkIn(const QImage& image) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// What a label of that font shows of a text, and the ink of the same text drawn with room all
// round: a mark the label's rectangle cuts off makes the first shorter than the second.
struct Ink {
    QRect shown;
    QRect whole;
};

Ink inkOf(const QFont& font, const QString& text) {
    TsLabel label;
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(palette);
    label.setFont(font);
    label.SetCaption(text);
    QImage canvas(label.width() + 80, label.height() + 120, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPoint(40, 60 + QFontMetrics(font).ascent()), text);
    p.end();
    return {inkIn(label.grab().toImage()), inkIn(canvas)};
}

QFont face(const char* family, int pixels, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

struct FaceCase {
    const char* name;
    QFont font;
    bool proportional;
};

std::vector<FaceCase> facesUsed() {
    QFont body(QStringLiteral("Tahoma"));
    body.setPointSize(8);
    return {
        {"Tahoma 8 pt (window font)", body, true},
        {"Tahoma 11 px", face("Tahoma", 11, false), true},
        {"Tahoma 11 px bold", face("Tahoma", 11, true), true},
        {"Tahoma 13 px", face("Tahoma", 13, false), true},
        {"Tahoma 13 px bold", face("Tahoma", 13, true), true},
        {"Tahoma 21 px bold", face("Tahoma", 21, true), true},
        {"Tahoma 24 px bold", face("Tahoma", 24, true), true},
        {"MS Sans Serif 19 px bold", face("MS Sans Serif", 19, true), true},
        {"Courier New 13 px", face("Courier New", 13, false), false},
    };
}

class TurkishCapitals : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qorvel::skin::InstallFontSubstitutes(); }
};

// The marks of İ, Ö, Ü and the cedillas of Ş, Ç stay inside the label; İ is as wide as I, so
// no gap follows it ("İ ndir").
TEST_F(TurkishCapitals, DrawTheirMarksInsideTheLabelWithNoGapAfterDottedI) {
    const QString texts[] = {QString::fromUtf8("İlk Kurulum İçin"), QString::fromUtf8("Önemli"),
                             QString::fromUtf8("Ürün"), QString::fromUtf8("Şişli"),
                             QString::fromUtf8("ÇAĞRI MERKEZİ")};
    for (const FaceCase& c : facesUsed()) {
        for (const QString& text : texts) {
            const Ink ink = inkOf(c.font, text);
            ASSERT_FALSE(ink.whole.isEmpty()) << c.name;
            EXPECT_EQ(ink.shown.height(), ink.whole.height())
                << c.name << ": the label shows " << ink.shown.height() << " of the "
                << ink.whole.height() << " rows \"" << text.toStdString() << "\" inks";
        }
        if (!c.proportional)
            continue;
        const int dotted = inkOf(c.font, QString::fromUtf8("İ")).shown.width();
        const int plain = inkOf(c.font, QStringLiteral("I")).shown.width();
        EXPECT_GE(dotted, plain) << c.name << ": İ is " << dotted << " px wide, I " << plain;
    }
}

// The mend works on the font's own tables: the faces of fonts-wine when they are there.
TEST(FontMend, ClearsTheTypographicLineFlagAndRebuildsDottedI) {
    QFile tahoma(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
    if (!tahoma.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "fonts-wine is not installed";
    const QByteArray original = tahoma.readAll();
    qorvel::skin::TFontMends mended;
    const QByteArray once = qorvel::skin::MendTahoma(original, &mended);
    EXPECT_TRUE(mended.LineMetrics);
    EXPECT_TRUE(mended.BitmapStrikes);
    EXPECT_TRUE(mended.DottedCapitalI);
    EXPECT_EQ(once.size(), original.size());
    // A mended font needs nothing more.
    qorvel::skin::TFontMends again;
    EXPECT_EQ(qorvel::skin::MendTahoma(once, &again), once);
    EXPECT_FALSE(again.LineMetrics || again.BitmapStrikes || again.DottedCapitalI);
}

TEST(FontMend, LeavesBytesThatAreNoFontAsTheyAre) {
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("not a font"), QByteArray("\x00\x01\x00\x00\x00\x40", 6)}) {
        qorvel::skin::TFontMends mended;
        EXPECT_EQ(qorvel::skin::MendTahoma(bytes, &mended), bytes);
        EXPECT_FALSE(mended.LineMetrics || mended.BitmapStrikes || mended.DottedCapitalI);
    }
}

}  // namespace
