/*
 * Asks for the name and password a proxy wants and passes them back to the settings' proxy
 * handling. The constructor builds the form and words its notice by whether the proxy refused the
 * last answer. Ask shows one dialog modally and copies the answers out only on confirmation.
 * UseForProxyLogins installs a prompt on the settings' proxy state; that prompt calls Ask and
 * carries the last confirmed user name into the next question of the run.
 */
#include "installer/ui/K_VekilSunucuGirisU.h"

#include <QPointer>
#include <memory>

#include "installer/session/InstallerSettings.h"
#include "installer/site/ProxySetup.h"
#include "installer/ui/DialogFrame.h"
#include "platform/SilentAbort.h"
#include "ztlib/ui/FormTranslation.h"
#include "ztlib/ui/ZtGenelU.h"

namespace {

constexpr int Width = 420;
constexpr int Height = 236;

}  // namespace

TK_VekilSunucuGirisF::TK_VekilSunucuGirisF(const TDialogHost& host, const QString& proxy,
                                           bool refused)
    : QDialog(host.MainForm), FHost(host) {
    ZTFormHeader1 = SetUpDialogFrame(*this, Width, Height, QStringLiteral("Vekil Sunucu Girişi"));

    sLabelBilgi = new TsLabel(this);
    sLabelBilgi->setObjectName("sLabelBilgi");
    sLabelBilgi->SetWordWrap(true);
    sLabelBilgi->SetAutoSize(false);
    sLabelBilgi->setGeometry(16, 56, Width - 32, 48);
    sLabel1 = new TsLabel(this);
    sLabel1->setObjectName("sLabel1");
    sLabel1->SetCaption(QStringLiteral("Kullanıcı Adı"));
    sLabel1->SetAutoSize(false);
    sLabel1->setGeometry(16, 116, 150, 20);
    EditKullanici = new TsEdit(this);
    EditKullanici->setObjectName("EditKullanici");
    EditKullanici->setGeometry(170, 112, 234, 24);
    sLabel2 = new TsLabel(this);
    sLabel2->setObjectName("sLabel2");
    sLabel2->SetCaption(QStringLiteral("Şifre"));
    sLabel2->SetAutoSize(false);
    sLabel2->setGeometry(16, 148, 150, 20);
    EditSifre = new TsEdit(this);
    EditSifre->setObjectName("EditSifre");
    EditSifre->setEchoMode(QLineEdit::Password);
    EditSifre->setGeometry(170, 144, 234, 24);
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
            qorvel::guarded(this, &TK_VekilSunucuGirisF::ButtonTamamClick));

    qorvel::trs::DilDosyasiYukle(*FHost.Settings->Translator(), this, false);
    if (FHost.MainForm)
        setWindowTitle(FHost.MainForm->windowTitle());
    // The template is translated before the proxy's name goes into %1, so the text looked up is
    // the same whatever the proxy.
    sLabelBilgi->SetCaption(
        FHost.Settings
            ->Translate(refused ? QStringLiteral("%1 vekil sunucusu kullanıcı adını veya "
                                                 "şifreyi kabul etmedi. Tekrar giriniz.")
                                : QStringLiteral("%1 vekil sunucusu kullanıcı adı ve şifre "
                                                 "istiyor. Bu bilgiler yalnızca bu çalışma "
                                                 "boyunca bellekte tutulur."))
            .arg(proxy));
    // Focus starts on the user name; Ask moves it to the password when a name is already known.
    EditKullanici->setFocus();
}

TK_VekilSunucuGirisF::~TK_VekilSunucuGirisF() {
    EditSifre->clear();  // nothing of the password outlives the question longer than needed
}

void TK_VekilSunucuGirisF::ButtonTamamClick() {
    // Only the user name must be given, and blanks alone count as empty. An empty password is
    // accepted.
    FHost.Genel->MesajBilgiExit(
        EditKullanici->Text().trimmed().isEmpty(),
        FHost.Settings->Translate(QStringLiteral("Kullanıcı adını giriniz")), 1, EditKullanici);
    done(mrOk);
}

bool TK_VekilSunucuGirisF::Ask(const TDialogHost& host, const QString& proxy, bool refused,
                               QString& user, QString& password) {
    // The dialog's parent is the main window, which can delete it while exec runs. The QPointer
    // turns null then, and Ask returns false with user and password left as they were.
    QPointer<TK_VekilSunucuGirisF> dialog = new TK_VekilSunucuGirisF(host, proxy, refused);
    if (!user.isEmpty()) {
        // Asked again: the name stays, only the password is typed anew.
        dialog->EditKullanici->SetText(user);
        dialog->EditSifre->setFocus();
    }
    const bool confirmed = dialog->exec() == mrOk;
    if (!dialog)
        return false;
    if (confirmed) {
        user = dialog->EditKullanici->Text().trimmed();
        // The name is trimmed, but the password is taken exactly as typed.
        password = dialog->EditSifre->Text();
    }
    // Deleted here rather than left to the main window, so the destructor clears the password edit
    // as soon as the answers are read.
    delete dialog;
    return confirmed;
}

void TK_VekilSunucuGirisF::UseForProxyLogins(const TDialogHost& host) {
    // The last name given, for the next question of this run.
    auto lastUser = std::make_shared<QString>();
    host.Settings->ProxyState().SetLoginPrompt(
        [host, lastUser](const QString& proxy, bool refused, QString& user, QString& password) {
            if (user.isEmpty())
                user = *lastUser;
            // When host.MainForm is null no dialog is shown, and the prompt returns false just as
            // when the user cancels.
            if (!host.MainForm || !Ask(host, proxy, refused, user, password))
                return false;
            *lastUser = user;
            return true;
        });
}
