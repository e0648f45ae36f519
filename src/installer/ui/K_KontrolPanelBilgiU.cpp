/*
 * Lets a client enter the control panel server's address and update port, checks them and writes
 * them to the installer settings. The constructor lays out the controls on a fixed 420 x 262 frame
 * and loads the form's translation. The first showEvent fills the edits from the settings once.
 * The OK handler runs its checks, stores the values, saves them and closes with mrOk, while Vazgeç
 * closes with mrCancel through its modal result. Every check and message goes through FHost's
 * Genel and Settings, which are used without a null test and so must be set.
 */
#include "installer/ui/K_KontrolPanelBilgiU.h"

#include "installer/base/ControlPanelAddress.h"
#include "installer/session/InstallerSettings.h"
#include "installer/ui/DialogFrame.h"
#include "platform/SilentAbort.h"
#include "ztlib/FileSearch.h"
#include "ztlib/ui/FormTranslation.h"
#include "ztlib/ui/ZtGenelU.h"

namespace {

constexpr int Width = 420;
constexpr int Height = 262;

}  // namespace

TK_KontrolPanelBilgiF::TK_KontrolPanelBilgiF(const TDialogHost& host)
    : QDialog(host.MainForm), FHost(host) {
    ZTFormHeader1 =
        SetUpDialogFrame(*this, Width, Height, QStringLiteral("Kontrol Panel Bilgileri"));

    sLabel1 = new TsLabel(this);
    sLabel1->setObjectName("sLabel1");
    sLabel1->SetCaption(QStringLiteral("Kontrol Panel IP"));
    sLabel1->SetAutoSize(false);
    sLabel1->setGeometry(16, 62, 150, 20);
    EditIP = new TsEdit(this);
    EditIP->setObjectName("EditIP");
    EditIP->setGeometry(170, 58, 234, 24);
    sLabel2 = new TsLabel(this);
    sLabel2->setObjectName("sLabel2");
    sLabel2->SetCaption(QStringLiteral("Güncelleme Portu"));
    sLabel2->SetAutoSize(false);
    sLabel2->setGeometry(16, 94, 150, 20);
    EditPORT = new TsNumberEdit(this);
    EditPORT->setObjectName("EditPORT");
    EditPORT->SetDisplayFormat(QStringLiteral("#####"));
    EditPORT->setGeometry(170, 90, 80, 24);
    sLabel3 = new TsLabel(this);
    sLabel3->setObjectName("sLabel3");
    sLabel3->SetWordWrap(true);
    sLabel3->SetAutoSize(false);
    sLabel3->setGeometry(16, 126, Width - 32, 76);
    sLabel3->SetCaption(QStringLiteral(
        "Kuracağınız programlar için gerekli kurulum dosyaları Kontrol Paneli programından "
        "alınacaktır. Bu nedenle kullanacağınız programların Kontrol Paneli programının "
        "çalıştığı bilgisayara kurulmuş olması gereklidir."));
    ButtonTamam = new TsButton(this);
    ButtonTamam->setObjectName("ButtonTamam");
    ButtonTamam->SetCaption(QStringLiteral("Tamam"));
    // The two buttons sit 8 pixels apart at the right edge. Tamam starts at 420 - 16 - 220 - 8 =
    // 176 and ends at 286. Vazgeç starts at 294 and ends 16 short of 420. Both tops are 262 - 48 =
    // 214.
    ButtonTamam->setGeometry(Width - 16 - 2 * 110 - 8, Height - 48, 110, 34);
    ButtonTamam->SetDefault(true);
    ButtonVazgec = new TsButton(this);
    ButtonVazgec->setObjectName("ButtonVazgec");
    ButtonVazgec->SetCaption(QStringLiteral("Vazgeç"));
    ButtonVazgec->setGeometry(Width - 16 - 110, Height - 48, 110, 34);
    ButtonVazgec->SetModalResult(mrCancel);
    ButtonVazgec->SetCancel(true);
    ButtonVazgec->setAutoDefault(false);
    connect(ButtonTamam, &QPushButton::clicked, this,
            qorvel::guarded(this, &TK_KontrolPanelBilgiF::ButtonTamamClick));

    // Called last, once every control has its object name and caption.
    qorvel::trs::DilDosyasiYukle(*FHost.Settings->Translator(), this, false);
}

TK_KontrolPanelBilgiF::~TK_KontrolPanelBilgiF() = default;

void TK_KontrolPanelBilgiF::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs only on the first show, so showing the dialog again does not put the stored
    // values back over what was typed.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TK_KontrolPanelBilgiF::FormShow() {
    setWindowTitle(FHost.MainForm ? FHost.MainForm->windowTitle() : QString());
    EditIP->SetText(FHost.Settings->ControlPanelIp());
    // The port is stored as text. A value that is not a number becomes 0 through toInt, which the
    // zero check in ButtonTamamClick then reports.
    EditPORT->SetValue(FHost.Settings->ControlPanelPort().toInt());
}

void TK_KontrolPanelBilgiF::ButtonTamamClick() {
    TZtGenelCmp* genel = FHost.Genel;
    InstallerSettings& settings = *FHost.Settings;
    // The checks run in this order: empty address (blanks alone count as empty), zero port, the
    // address's form, then the port's range. Each one whose condition holds hands its message and
    // the edit concerned to MesajBilgiExit.
    genel->MesajBilgiExit(EditIP->Text().trimmed().isEmpty(),
                          settings.Translate(QStringLiteral("IP adresini giriniz")), 1, EditIP);
    genel->MesajBilgiExit(EditPORT->Value() == 0,
                          settings.Translate(QStringLiteral("Güncelleme port numarasını giriniz")),
                          1, EditPORT);
    // The same rules as qorvel-update's: a wrong value is said here, not later as a setup
    // file the control panel does not have.
    genel->MesajBilgiExit(
        CheckControlPanelAddress(EditIP->Text()) != TControlPanelProblem::None,
        settings.Translate(QStringLiteral(
            "IP adresi geçersiz. Bir IPv4 adresi (örneğin 192.168.1.10) ya da bilgisayar adı "
            "giriniz.")),
        1, EditIP);
    // This check reads the edit's text rather than Value(), so it judges what is on screen against
    // the 1 to 65535 range its message names.
    genel->MesajBilgiExit(CheckControlPanelPort(EditPORT->Text()) != TControlPanelProblem::None,
                          settings.Translate(QStringLiteral(
                              "Güncelleme portu 1 ile 65535 arasında bir sayı olmalıdır.")),
                          1, EditPORT);
    // Stored as checked: blanks around the address would end up in the request address.
    settings.SetControlPanelIp(EditIP->Text().trimmed());
    settings.SetControlPanelPort(EditPORT->Value());
    // A failed save is reported with the settings' error text, yet the dialog still closes with
    // mrOk below.
    if (!settings.Save())
        genel->MesajBilgi(settings.Translate(QStringLiteral("Ayarlar kaydedilemedi.")) + "\n" +
                              settings.ErrorString(),
                          1, nullptr);
    done(mrOk);
}
