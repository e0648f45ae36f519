/*
 * Builds the fixed help notes dialog in code. It has a header, a bottom panel whose OK button
 * accepts, and a read-only memo holding the kHelpLines text. The host then translates texts and
 * fonts, after which the memo gets its fixed-pitch font back. Each show requested by the program
 * sets the title and centres the dialog on its screen.
 */
#include "installer/ui/YardimU.h"

#include <QScreen>
#include <QShowEvent>

#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsEdits.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/ControlsPanels.h"
#include "ztlib/ui/ZTFormHeader.h"

namespace {

// Memo1 as designed. The translation looks the whole text up as one key, so a change here
// needs the same change in the language files.
const char16_t* const kHelpLines[] = {
    u"ZENTORA Installer programını kullanırken aşağıdaki hususlara dikkat ediniz.",
    u"",
    u"1- Qorvel programları isterseniz Firebird isterseniz MSSQL server ile çalışabilecek",
    u"şekilde yapılandırılmıştır. Öncelikle hangi veritabanı sistemini kullanmak",
    u"istediğinize karar veriniz.",
    u"",
    u"2- Eğer Firebird kullanmak isterseniz bunun için ek olarak bir işlem yapmanıza",
    u"gerek yoktur. Firebird otomatik olarak yüklenecektir.",
    u"",
    u"3- MSSQL veritabanı kullanmak için MSSQL veritabanını indirip yüklemeniz",
    u"gerekmektedir. MSSQL in Express sürümü ücretsizdir fakat veritabanı boyutu ve",
    u"işlemci kullanımı ile ilgili sınırlamaları vardır. MSSQL veritabanı kullanmak için",
    u"\"\"",
    u"",
    u"4- Installer programı 3 şekilde çalışmaktadır.",
    u"",
    u"   -Sunucu",
    u"   -İstemci",
    u"   -Sunucu ve İstemci (Tek bilgisayar kullanımı)",
    u"",
    u"5- \"Sunucu\" ve \"Sunucu-İstemci\" tipi kurulumlarda Kontrol Paneli programı ve",
    u"diğer kullanılacak programların kurulumu yapılır.",
    u"",
    u"5- \"İstemci\" tipi kurulumlarda sadece istemcide çalışacak olan programları",
    u"kurunuz. İstemci bilgisayarda çalışacak programlar sunucuya daha önce kurulmuş",
    u"olmalıdır. Programlar Kontrol Paneli programı üzerinden kurulur ve güncellenir.",
    u"Bu nedenle Kontrol Paneli programının IP ve portunu (bu port numarası",
    u"\"Güncelleme Portu\" olarak Kontrol Panelinde belirtilir) belirtmeniz istenecektir.",
    u"",
    u"6- \"İstemci\" tip kurulumda güncelleme gerektiren programlarda \"Programı sunucu",
    u"bilgisayardan güncelleyebilirsiniz\" şeklinde uyarı alırsınız. Bu durumda",
    u"kullandığınız programı (Örn : ERP) sunucu bilgisayarda güncelleyiniz ve istemci",
    u"bilgisayarda kullandığınız programı açınız. Program kendini otomatik",
    u"güncelleyecektir.",
    u"",
};

// Courier New at 13 pixels with a TypeWriter hint, so a system without that face still picks a
// fixed-pitch one. It is built twice because Translate replaces the memo's font.
QFont NotesFont() {
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(13);
    courier.setStyleHint(QFont::TypeWriter);
    return courier;
}

}  // namespace

TYardimF::TYardimF(const THelpHost& Host, QWidget* AOwner) : QDialog(AOwner), FHost(Host) {
    setObjectName(QStringLiteral("YardimF"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // A fixed 720x580; the panel and button geometry below are taken from this width.
    setFixedSize(720, 580);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    setFont(font);
    setProperty("SkinSection", QStringLiteral("FORM"));

    const auto header = qorvel::help::MakeHeader(
        this, FHost, QStringLiteral("Kurulum Hakkında Önemli Bilgiler"), 2171169, {44, 8});
    ZTFormHeader1 = header.Header;
    LabelBaslik = header.Heading;

    PanelAlt = new TsPanel(this);
    // The panel is 45 high at the bottom. The 100-wide button starts at x 608 in the 720-wide
    // window, leaving 12 pixels to the right edge.
    PanelAlt->resize(width(), 45);
    PanelAlt->SetBevelOuter(bvNone);
    PanelAlt->SetAlign(qorvel::alBottom);
    ButtonTamam = new TsButton(PanelAlt);
    ButtonTamam->setGeometry(width() - 112, 8, 100, 30);
    ButtonTamam->SetCaption(QStringLiteral("Tamam"));
    // OK accepts the dialog; this file gives it no other result.
    connect(ButtonTamam, &TsButton::clicked, this, &QDialog::accept);

    Memo1 = new TsMemo(this);
    Memo1->setFont(NotesFont());
    // Colours are set on the memo itself: black text on white.
    Memo1->setStyleSheet(QStringLiteral("color: #000000; background-color: #ffffff;"));
    Memo1->SetReadOnly(true);
    // Without wrapping, the hand-broken lines and the indented list stay as written; only a
    // vertical scroll bar is offered.
    Memo1->SetWordWrap(false);
    Memo1->SetScrollBars(ssVertical);
    QStringList lines;
    // One memo line per table entry; empty entries give the blank lines between paragraphs.
    for (const char16_t* line : kHelpLines)
        lines << QString::fromUtf16(line);
    Memo1->SetLines(lines);
    Memo1->SetAlign(qorvel::alClient);

    Kapat = qorvel::help::MakeKapat(this);
    qorvel::help::Translate(FHost, this);
    // The translation gives every font the language's face, the notes' too; their lines are
    // laid out in columns of a fixed-pitch face, so they get theirs back.
    Memo1->setFont(NotesFont());
}

TYardimF::~TYardimF() = default;

// Sets the title, then moves the dialog so its centre meets the centre of the screen's available
// area. On a 1920x1040 area at the origin that centre is (959, 519); less the dialog's own centre
// (359, 289), that gives a top-left of (600, 230). With no screen, the position is left alone.
void TYardimF::FormShow() {
    setWindowTitle(qorvel::help::MainCaption(FHost));
    // Centred on the screen as the main window is: nearly as tall as it, the notes would sit
    // on its title bar if centred on the owner's frame.
    if (const QScreen* where = screen())
        move(where->availableGeometry().center() - rect().center());
}

void TYardimF::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, for example on restore. They would re-centre
    // the dialog, so only the program's own show calls FormShow.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}
