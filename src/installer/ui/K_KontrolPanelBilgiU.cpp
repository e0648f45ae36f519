#include "installer/ui/K_KontrolPanelBilgiU.h"

#include "installer/ControlPanelAddress.h"
#include "installer/ui/AnaFormU.h"
#include "installer/ui/DialogFrame.h"
#include "platform/SilentAbort.h"
#include "ztlib/ui/FormTranslation.h"

namespace {

constexpr int Width = 420;
constexpr int Height = 262;

}  // namespace

TK_KontrolPanelBilgiF::TK_KontrolPanelBilgiF(TAnaFormF* AOwner) : QDialog(AOwner), FOwner(AOwner) {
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

    qorvel::trs::DilDosyasiYukle(*FOwner->FileSearch1, this, false);
}

TK_KontrolPanelBilgiF::~TK_KontrolPanelBilgiF() = default;

void TK_KontrolPanelBilgiF::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TK_KontrolPanelBilgiF::FormShow() {
    setWindowTitle(FOwner->windowTitle());
    EditIP->SetText(FOwner->FsAyar->GetValue("KPIP").toString());
    EditPORT->SetValue(FOwner->FsAyar->GetValue("KPGUNCELLEMEPORT").toString().toInt());
}

void TK_KontrolPanelBilgiF::ButtonTamamClick() {
    TZtGenelCmp* genel = FOwner->GenelComponent;
    genel->MesajBilgiExit(EditIP->Text().trimmed().isEmpty(),
                          FOwner->TranslateText(QStringLiteral("IP adresini giriniz")), 1, EditIP);
    genel->MesajBilgiExit(
        EditPORT->Value() == 0,
        FOwner->TranslateText(QStringLiteral("Güncelleme port numarasını giriniz")), 1, EditPORT);
    // The same rules as qorvel-update's: a wrong value is said here, not later as a setup
    // file the control panel does not have.
    genel->MesajBilgiExit(
        CheckControlPanelAddress(EditIP->Text()) != TControlPanelProblem::None,
        FOwner->TranslateText(QStringLiteral(
            "IP adresi geçersiz. Bir IPv4 adresi (örneğin 192.168.1.10) ya da bilgisayar adı "
            "giriniz.")),
        1, EditIP);
    genel->MesajBilgiExit(CheckControlPanelPort(EditPORT->Text()) != TControlPanelProblem::None,
                          FOwner->TranslateText(QStringLiteral(
                              "Güncelleme portu 1 ile 65535 arasında bir sayı olmalıdır.")),
                          1, EditPORT);
    // Stored as checked: blanks around the address would end up in the request address.
    FOwner->FsAyar->SetValue("KPIP", EditIP->Text().trimmed());
    FOwner->FsAyar->SetValue("KPGUNCELLEMEPORT", EditPORT->Value());
    if (!FOwner->FsAyar->SaveValues())
        genel->MesajBilgi(FOwner->TranslateText(QStringLiteral("Ayarlar kaydedilemedi.")) + "\n" +
                              FOwner->FsAyar->ErrorString(),
                          1, nullptr);
    done(mrOk);
}
