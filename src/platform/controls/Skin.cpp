#include "platform/controls/Skin.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/controls/FontMend.h"

namespace qorvel::skin {

namespace {

bool active = false;

struct Section {
    const char* name;
    const char* rule;  // style sheet body for panels of this section
    TColor text;
};

constexpr TColor kGeneralText = RGBColor(36, 48, 66);

// The header band's text colour is the slate of the window designs' heading labels.
const Section kSections[] = {
    {"FORM", "background-color: #ffffff;", kGeneralText},
    {"PANEL", "background-color: #eef4fb; border: 1px solid #d6e2f2;", kGeneralText},
    {"TOOLBAR",
     "background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:0.55 "
     "#f3f8fe, stop:1 #dde9f8); border: none; border-bottom: 1px solid #b9cde8;",
     RGBColor(67, 76, 88)},
    {"STATUSBAR", "background-color: #eef4fb; border: none; border-top: 1px solid #d6e2f2;",
     kGeneralText},
    {"HINT", "background-color: #f7fafe; border: 1px solid #a9c0e0;", kGeneralText},
};

const Section* findSection(const QString& name) {
    for (const Section& s : kSections)
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

const char* const kControls = R"(
QDialog, QMainWindow { background-color: #ffffff; }
QLabel, QCheckBox, QRadioButton, QPushButton, QToolButton, QLineEdit, QPlainTextEdit,
QTextEdit, QComboBox, QTreeView, QListView, QStatusBar, TsPanel, TsLabel {
    color: #243042;
}
QCheckBox { spacing: 6px; }
QCheckBox::indicator { width: 13px; height: 13px; }
QCheckBox:disabled, QLabel:disabled, TsLabel:disabled { color: #98a4b4; }

QPushButton, TsSpeedButton {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e7f0fb);
    border: 1px solid #a9c0e0;
    border-radius: 3px;
    padding: 3px 12px;
    min-height: 17px;
}
QPushButton:hover, TsSpeedButton:hover {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #d9e8fa);
    border-color: #5b8fd6;
}
QPushButton:pressed, TsSpeedButton:pressed { background-color: #cfe0f6; border-color: #3f74c0; }
QPushButton:focus, TsSpeedButton:focus { border-color: #5b8fd6; }
QPushButton:default { border-color: #5b8fd6; }
QPushButton:disabled, TsSpeedButton:disabled {
    background-color: #f3f6fa; border-color: #d3dce8; color: #a0aaba;
}

QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QTreeView, QListView {
    background-color: #ffffff;
    border: 1px solid #b7c9e2;
    border-radius: 2px;
    selection-background-color: #4a86d4;
    selection-color: #ffffff;
}
QLineEdit, QComboBox { padding: 2px 4px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus { border-color: #1f4f96; }
QLineEdit:disabled, QComboBox:disabled { background-color: #f3f6fa; color: #98a4b4; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 18px; border: none; }
QComboBox::down-arrow { image: url(%ARROW%); width: 9px; height: 6px; }
QComboBox::down-arrow:disabled { image: url(%ARROW_OFF%); }
QComboBox QAbstractItemView { border: 1px solid #a9c0e0; outline: 0; }

QProgressBar {
    background-color: #ffffff;
    border: 1px solid #a9c0e0;
    border-radius: 3px;
    color: #243042;
    text-align: center;
}
QProgressBar::chunk {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #8dbcf0, stop:1 #3f7fcc);
    border-radius: 2px;
}

TsScrollBox, QWidget#ScrollBoxContent { background-color: #ffffff; border: none; }

QScrollBar:vertical { background: #f2f6fc; width: 12px; margin: 0; border: none; }
QScrollBar:horizontal { background: #f2f6fc; height: 12px; margin: 0; border: none; }
QScrollBar::handle:vertical { background: #c3d4ec; min-height: 24px; border-radius: 4px; margin: 2px; }
QScrollBar::handle:horizontal { background: #c3d4ec; min-width: 24px; border-radius: 4px; margin: 2px; }
QScrollBar::handle:hover { background: #9fb9df; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QToolTip { background-color: #f7fafe; color: #243042; border: 1px solid #a9c0e0; padding: 2px; }
)";

// A style sheet takes its pictures from files: the drop-down chevron is drawn once into a
// folder of this process.
QString chevronFile(const QColor& color, const QString& name) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    if (!folder.isValid() || QFile::exists(path))
        return path;
    QImage image(18, 12, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(1, 1.5), QPointF(4.5, 4.5), QPointF(8, 1.5)}));
    p.end();
    image.save(path);
    return path;
}

}  // namespace

bool Active() {
    return active;
}

QString StyleSheet() {
    QString sheet = QString::fromUtf8(kControls);
    sheet.replace(QStringLiteral("%ARROW%"),
                  chevronFile(QColor(0x4a, 0x5a, 0x70), QStringLiteral("down.png")));
    sheet.replace(QStringLiteral("%ARROW_OFF%"),
                  chevronFile(QColor(0xa0, 0xaa, 0xba), QStringLiteral("down-off.png")));
    for (const Section& s : kSections)
        sheet += QStringLiteral("TsPanel[SkinSection=\"%1\"], QWidget[SkinSection=\"%1\"] { %2 }\n")
                     .arg(QLatin1String(s.name), QLatin1String(s.rule));
    sheet +=
        QStringLiteral("TsStatusBar { %1 }\n").arg(QLatin1String(findSection("STATUSBAR")->rule));
    return sheet;
}

void SetActive(bool value) {
    active = value;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setStyleSheet(value ? StyleSheet() : QString());
        for (QWidget* w : QApplication::allWidgets())
            w->update();
    }
}

bool HasSection(const QString& section) {
    return findSection(section) != nullptr;
}

TColor SectionTextColor(const QString& section) {
    const Section* s = findSection(section);
    return s ? s->text : kGeneralText;
}

TColor GeneralTextColor() {
    return kGeneralText;
}

void InstallFontSubstitutes() {
    // Debian's fonts-wine has faces with Tahoma's and MS Sans Serif's metrics (and the Turkish
    // letters) outside the font system's folders; the designs' texts fit only in those.
    const QString wineFonts = QStringLiteral("/usr/share/wine/fonts/");
    const QStringList families = QFontDatabase::families();
    if (!families.contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive)) {
        // Only the regular face: Wine's bold one has bold widths but strokes hardly heavier
        // than regular, so bold texts would look regular. Bold is drawn by emboldening the
        // regular face instead; its texts keep regular widths, never wider than designed.
        // Its line metrics and its İ are mended first (see FontMend.h).
        QFile face(wineFonts + QStringLiteral("tahoma.ttf"));
        if (face.open(QIODevice::ReadOnly))
            QFontDatabase::addApplicationFontFromData(MendTahoma(face.readAll()));
    }
    if (!families.contains(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive))
        QFontDatabase::addApplicationFont(wineFonts + QStringLiteral("ms_sans_serif.ttf"));

    // Where those are missing too, DejaVu is the last resort (wider: long texts get clipped).
    const QStringList sans = {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                              QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), sans.mid(1));
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
    // Liberation Mono has Courier New's metrics, so fixed-width texts keep their columns.
    QFont::insertSubstitutions(QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono"),
                                                               QStringLiteral("DejaVu Sans Mono")});
}

}  // namespace qorvel::skin
