/*
 * Builds the help topics dialog in code: a shared header, six topic buttons stacked from a table,
 * and a close action, with texts translated through the host. Clicking a button stores its tag in
 * Durum and closes the dialog. The caller reads Durum after the dialog ends; -1 means no topic was
 * chosen.
 */
#include "installer/ui/YardimPopupU.h"

#include <QShowEvent>

#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsLabels.h"
#include "ztlib/ui/ZTFormHeader.h"

TYardimPopup::TYardimPopup(const THelpHost& Host, QWidget* AOwner) : QDialog(AOwner), FHost(Host) {
    setObjectName(QStringLiteral("YardimPopup"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(360, 318);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    setFont(font);
    setProperty("SkinSection", QStringLiteral("FORM"));

    const auto header =
        qorvel::help::MakeHeader(this, FHost, QStringLiteral("Yardım Konuları"), 5786691, {38, 8});
    ZTFormHeader1 = header.Header;
    LabelBaslik = header.Heading;

    // Each entry wires a member pointer, an object name, a caption and the tag the main window
    // acts on. Table order is screen order.
    struct Topic {
        TsButton** button;
        const char* name;
        const char16_t* caption;
        int tag;
    };
    const Topic topics[] = {
        {&ButtonYardim, "ButtonYardim", u"Bu Program Nasıl Kullanılır ?", 1},
        {&ButtonwolYardim, "ButtonwolYardim", u"Qorvel Nasıl Kurulur ? (Online)", 2},
        {&sButton1, "sButton1", u"Qorvel Nasıl Kurulur ? (PDF)", 3},
        {&sButton4, "sButton4", u"Qorvel 7 den Nasıl Upgrade Yaparım", 6},
        {&sButton2, "sButton2", u"ZENTORA Bilgi Bankası", 4},
        {&sButton3, "sButton3", u"ZENTORA İletişim Bilgileri", 5},
    };
    // Buttons are 34 high with 8 between them. Their tops fall at 56, 98, 140, 182, 224 and 266,
    // so the last ends at 300, inside the 318-high window.
    int top = 56;
    for (const Topic& t : topics) {
        auto* button = new TsButton(this);
        button->setObjectName(QLatin1String(t.name));
        button->setGeometry(20, top, 320, 34);
        button->SetCaption(QString::fromUtf16(t.caption));
        button->SetTag(t.tag);
        // The button itself is captured, so one handler serves all six.
        connect(button, &TsButton::clicked, this, [this, button] { ButtonYardimClick(button); });
        *t.button = button;
        top += 42;
    }
    Kapat = qorvel::help::MakeKapat(this);

    // Set again before translation, so a dialog closed without a choice reports -1.
    Durum = -1;
    qorvel::help::Translate(FHost, this);
}

TYardimPopup::~TYardimPopup() = default;

void TYardimPopup::FormShow() {
    setWindowTitle(qorvel::help::MainCaption(FHost));
}

void TYardimPopup::ButtonYardimClick(TsButton* Sender) {
    Durum = Sender->Tag();
    close();
}

void TYardimPopup::showEvent(QShowEvent* event) {
    // Only shows requested by the program refresh the title, not shows coming from the window
    // system.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}
