/*
 * Asks whether this computer is a server, a client or both, and which drive first installs go to.
 * The constructor builds five stacked buttons from a table. It wires the three role buttons and
 * Vazgeç to one handler, which takes the clicked button's tag as the choice and accepts the
 * dialog. FormCreate then resets InstallRes, translates the form and preselects the stored drive.
 */
#include "installer/ui/K_KurulumTipU.h"

#include "installer/session/InstallerSettings.h"
#include "installer/ui/DialogFrame.h"
#include "installer/ui/HelpTopics.h"
#include "platform/SilentAbort.h"
#include "ztlib/FileSearch.h"
#include "ztlib/ui/FormTranslation.h"

namespace {

constexpr int Width = 470;
constexpr int Height = 356;

}  // namespace

TK_KurulumTipF::TK_KurulumTipF(const TDialogHost& host) : QDialog(host.MainForm), FHost(host) {
    ZTFormHeader1 =
        SetUpDialogFrame(*this, Width, Height, QStringLiteral("Kurulum Şeklini Seçiniz"));

    sLabel1 = new TsLabel(this);
    sLabel1->setObjectName("sLabel1");
    sLabel1->SetCaption(QStringLiteral("İlk Kurulum İçin Tercih Edilen Disk Sürücüsü"));
    sLabel1->SetAutoSize(false);
    sLabel1->setGeometry(16, 60, 330, 20);
    JvDriveCombo1 = new TDriveComboBox(this);
    JvDriveCombo1->setObjectName("JvDriveCombo1");
    JvDriveCombo1->setGeometry(354, 57, 100, 24);

    struct ButtonDesign {
        TsButton** field;
        const char* name;
        const char16_t* caption;
        int tag;
    };
    const ButtonDesign buttons[] = {
        {&sButton1, "sButton1", u"Bu bilgisayar sunucu (server) bilgisayar olarak kullanılacak", 1},
        {&sButton2, "sButton2", u"Bu bilgisayar istemci (client) bilgisayar olarak kullanılacak",
         2},
        {&sButton3, "sButton3",
         u"Bu bilgisayar hem sunucu hem istemci bilgisayar olarak kullanılacak", 3},
        {&ButtonYardim, "ButtonYardim", u"Bu program nasıl kullanılır ?", 0},
        {&sButton4, "sButton4", u"Vazgeç", 0},
    };
    // Each button is 44 high with a 7-pixel gap, giving tops of 94, 145, 196, 247 and 298. The
    // last button ends at 342, 14 short of the 356 height.
    int top = 94;
    for (const ButtonDesign& design : buttons) {
        auto* button = new TsButton(this);
        button->setObjectName(design.name);
        button->SetCaption(QString::fromUtf16(design.caption));
        button->SetTag(design.tag);
        button->setGeometry(16, top, Width - 32, 44);
        button->setAutoDefault(false);
        top += 51;
        *design.field = button;
    }
    sButton4->SetCancel(true);
    // Connected only after the loop has filled every field. Vazgeç's tag is 0, so it too accepts
    // the dialog but leaves InstallRes at 0.
    for (TsButton* button : {sButton1, sButton2, sButton3, sButton4})
        connect(button, &QPushButton::clicked, this,
                qorvel::guarded([this, button] { sButton1Click(button); }));
    connect(ButtonYardim, &QPushButton::clicked, this,
            qorvel::guarded(this, &TK_KurulumTipF::ButtonYardimClick));

    FormCreate();
}

TK_KurulumTipF::~TK_KurulumTipF() = default;

void TK_KurulumTipF::FormCreate() {
    setWindowTitle(FHost.MainForm ? FHost.MainForm->windowTitle() : QString());
    InstallRes = 0;
    qorvel::trs::DilDosyasiYukle(*FHost.Settings->Translator(), this, false);
    const QString drive = FHost.Settings->Drive();
    // Only a one-letter setting such as D is used. Values like D: or an empty setting leave the
    // combo as it was.
    if (drive.size() == 1)
        JvDriveCombo1->SetDrive(drive.front());  // a drive not in the list keeps the default
}

void TK_KurulumTipF::sButton1Click(TsButton* Sender) {
    InstallRes = Sender->Tag();
    const QChar drive = JvDriveCombo1->Drive();
    // A combo with no drive gives an empty SelectedDrive, not a one-character string holding a
    // null QChar.
    SelectedDrive = drive.isNull() ? QString() : QString(drive);
    accept();
}

void TK_KurulumTipF::ButtonYardimClick() {
    qorvel::help::ShowHelpText(FHost.Help, this);  // the dialog stays open
}
