#include "installer/ui/AnaFormU.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QScrollBar>
#include <QWheelEvent>

#include "installer/Catalogue.h"
#include "installer/DocumentLines.h"
#include "installer/InstallerClasses.h"
#include "installer/ListLoad.h"
#include "installer/MirrorSource.h"
#include "installer/ProcessingRun.h"
#include "installer/RunLog.h"
#include "installer/VersionCompare.h"
#include "installer/ui/DownloadU.h"
#include "installer/ui/HelpTopics.h"
#include "installer/ui/InstallerPanel.h"
#include "installer/ui/K_KontrolPanelBilgiU.h"
#include "installer/ui/K_KurulumTipU.h"
#include "installer/ui/K_VekilSunucuGirisU.h"
#include "installer/ui/Pictures.h"
#include "installer/ui/RunView.h"
#include "installer/ui/SelectDirectory.h"
#include "platform/SilentAbort.h"
#include "platform/controls/ControlsAlign.h"
#include "ztlib/WebAddress.h"
#include "ztlib/ui/FormTranslation.h"
#include "ztlib/ui/ZTAbout.h"

QPointer<TAnaFormF> AnaFormF;

namespace {

// The control panel version from which updating means renewing the licence.
const QString LicenceChangeVersion = QStringLiteral("8.03.01");

}  // namespace

std::function<void()>& TAnaFormF::TerminateHook() {
    static std::function<void()> hook = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    };
    return hook;
}

TAnaFormF::TAnaFormF(QWidget* parent) : QWidget(parent) {
    AnaFormF = this;
    BuildDesign();
    FormCreate();
}

TAnaFormF::~TAnaFormF() {
    // The rows are the products'; free them before the scroll box goes with the window.
    ClearProducts();
}

QString TAnaFormF::TranslateText(const QString& text) const {
    return qorvel::lang::TranslateText(FileSearch1, text);
}

void TAnaFormF::FormCreate() {
    const QString language = LanguageFilePath();
    const QFileInfo languageInfo(language);
    if (languageInfo.exists() && !languageInfo.isFile()) {
        // Told once the window is up; the texts stay Turkish.
        FLanguageError =
            QStringLiteral("Dil dosyası okunamadı: %1\r\nNormal bir dosya değil.").arg(language);
    } else if (languageInfo.exists()) {
        QString error;
        if (FileSearch1->SetFilename(language, &error)) {
            FileSearch1->SetCaseSensitive(true);
            qorvel::trs::DilDosyasiYukle(*FileSearch1, this, false);
            TurkishTexts = false;
        } else {
            FLanguageError = error;
        }
    }
    GenelComponent = new TZtGenelCmp(this);
    GenelComponent->setObjectName("GenelComponent");
    GenelComponent->FileSearch = FileSearch1;
    if (!FsAyar->SetFileName(SettingsFilePath()))
        FSettingsError = FsAyar->ErrorString();
    QString serverError;
    SetWebServer(qorvel::ServerConfig::load(SettingsFilePath(), &serverError));
    (void)ReportUnusableKeys(WebServer());
    TK_VekilSunucuGirisF::UseForProxyLogins(this);
    if (FSettingsError.isEmpty())
        FSettingsError = serverError;
    ProductList.clear();
    CatalogueLines.clear();
    SetWindowTitle();
    WarningPicture = ImageWarning;
    CheckPicture = ImageCheck;
    JvSelectDirectory1->SetTitle(TranslateText(JvSelectDirectory1->Title()));
    TimerProgramYukle->start();
}

QString TAnaFormF::BetaSuffix() const {
    return BetaSuffixOf(VersionText);
}

QString TAnaFormF::BetaSuffixOf(const QString& versionText) {
    if (versionText.size() != 11)
        return {};
    return QStringLiteral(" (Beta-%1)").arg(versionText.right(2));
}

void TAnaFormF::SetWindowTitle() {
    setWindowTitle(CompanyName + " " + ProductTitle + " " + VersionText.left(8) + BetaSuffix());
    sLabelFX1->SetCaption(ProductTitle);
}

void TAnaFormF::ShowStartProblems() {
    if (!FLanguageError.isEmpty())
        GenelComponent->MesajBilgi(
            QStringLiteral("Dil dosyası okunamadı; program Türkçe açılıyor.\n%1")
                .arg(QString(FLanguageError).replace(QLatin1String("\r\n"), QLatin1String("\n"))),
            1, nullptr);
    if (!FSettingsError.isEmpty())
        GenelComponent->MesajBilgi(
            TranslateText(QStringLiteral("Ayarlar dosyası okunamadı.")) + "\n" + FSettingsError, 1,
            nullptr);
    FLanguageError.clear();
    FSettingsError.clear();
}

void TAnaFormF::SaveSettings() {
    if (!FsAyar->SaveValues())
        SaveSettingsFailed();
}

void TAnaFormF::SaveSettingsFailed() {
    GenelComponent->MesajBilgi(
        TranslateText(QStringLiteral("Ayarlar kaydedilemedi.")) + "\n" + FsAyar->ErrorString(), 1,
        nullptr);
}

void TAnaFormF::TimerProgramYukleTimer() {
    TimerProgramYukle->stop();
    QPointer<TAnaFormF> self(this);
    ShowStartProblems();
    if (!self || FClosed)
        return;
    if (CurrentInstallType() == itNone) {
        for (;;) {
            const std::optional<TInstallTypeChoice> choice = AskInstallType();
            if (!self)
                return;
            if (!choice) {
                close();
                return;
            }
            FsAyar->SetValue("INSTALLTYPE", choice->InstallRes);
            FsAyar->SetValue("SURUCU", choice->SelectedDrive);
            if (CurrentInstallType() != itClient)
                break;
            const bool confirmed = AskControlPanel();
            if (!self)
                return;
            if (confirmed)
                break;
        }
        SaveSettings();
    }
    if (!self || FClosed)
        return;
    ReloadProducts();
}

// The dialogs are the window's children; one freed with the window while it is up is
// never freed twice.
std::optional<TInstallTypeChoice> TAnaFormF::AskInstallType() {
    QPointer<TK_KurulumTipF> dialog = new TK_KurulumTipF(this);
    dialog->exec();
    if (!dialog)
        return std::nullopt;
    const TInstallTypeChoice choice{dialog->InstallRes, dialog->SelectedDrive};
    delete dialog;
    if (choice.InstallRes == 0)
        return std::nullopt;
    return choice;
}

bool TAnaFormF::AskControlPanel() {
    QPointer<TK_KontrolPanelBilgiF> dialog = new TK_KontrolPanelBilgiF(this);
    const int result = dialog->exec();
    if (!dialog)
        return false;
    delete dialog;
    return result == mrOk;
}

TInstallType TAnaFormF::CurrentInstallType() const {
    return InstallTypeFromSetting(FsAyar->GetValue("INSTALLTYPE").toString());
}

QString TAnaFormF::InstallTypeText(TInstallType type) const {
    switch (type) {
        case itServer:
            return TranslateText(QStringLiteral("Sunucu"));
        case itClient:
            return TranslateText(QStringLiteral("İstemci"));
        case itServerClient:
            return TranslateText(QStringLiteral("Sunucu - İstemci"));
        case itNone:
            break;
    }
    return {};
}

void TAnaFormF::ReloadProducts() {
    if (FLoading || FClosed)
        return;
    FLoading = true;
    QPointer<TAnaFormF> self(this);
    // Every step after a fetch looks here first: a window closed meanwhile has freed the
    // products, and the load ends there.
    auto gone = [&self] { return !self || self->FClosed; };
    struct LoadingFlag {
        QPointer<TAnaFormF>& form;
        ~LoadingFlag() {
            if (form)
                form->FLoading = false;
        }
    } loadingFlag{self};

    // The last run's line says nothing about the list that comes now.
    PanelSonuc->hide();
    LabelSonuc->SetCaption(QString());
    PanelWait->move((width() - PanelWait->width()) / 2, (height() - PanelWait->height()) / 2);
    PanelWait->show();
    PanelWait->raise();
    setFixedWidth(width() + 1);
    for (QWidget* control : std::initializer_list<QWidget*>{
             ButtonIslem, CheckBoxHizli, CheckBoxDownload, ButtonYardim, sScrollBox1})
        control->hide();
    CatalogueLines.clear();
    FetchCatalogue();
    if (gone() || CatalogueLines.isEmpty())
        return;
    bool shown = false;
    if (WebServer().TrustedKeys.isEmpty()) {
        BuildProductRows();
        shown = FetchVersionList();
    } else {
        // The signed version list vouches for the catalogue: no row before both are checked.
        shown = FetchVersionList();
        if (gone() || CatalogueLines.isEmpty())
            return;
        if (FVersionList) {
            BuildProductRows();  // hides the list while it changes
            if (gone())
                return;
            sScrollBox1->setVisible(shown);
        }
    }
    if (gone())
        return;
    // The list just fetched, whether or not "version.txt" could be saved; after a failed
    // fetch no earlier list is used, even one that could not be deleted.
    ApplyVersionList(ProductList, FVersionList ? *FVersionList : TVersionList());
    ApplyNotice();
    ButtonInstallType->SetCaption(InstallTypeText(CurrentInstallType()) + " " +
                                  TranslateText(QStringLiteral("Kurulumu")));
    ButtonInstallType->show();
    ButtonInstallType->repaint();
    ShowMirrorInUse();
    if (shown)
        emit ListShown();
}

void TAnaFormF::ApplyNotice() {
    const TInstallerObject* product = FindProduct(QStringLiteral("QOK8"));
    if (!product)
        return;
    PanelLisansUyari->setVisible(
        CompareVersionText(product->WebVersion, LicenceChangeVersion) >= 0 &&
        CompareVersionText(product->OldInstalledVersion, LicenceChangeVersion) < 0);
}

void TAnaFormF::Terminate() {
    if (TerminateHook())
        TerminateHook()();
}

void TAnaFormF::PostClose() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool TAnaFormF::IsDeveloperComputer() {
    return GenelComponent->GetMachine().toUpper() == QLatin1String("DEVHOST36");
}

// The address and the reason (status, time limit, size limit), translated, go under the text,
// so whoever sets up the machine can tell a wrong address from a server that is down.
// Waiting does not mend a wrong address: the last line says where it is set.
void TAnaFormF::TellServerUnreachable(const QString& reason) {
    const bool fromSettings = WebServer().WebAddress != qorvel::ServerConfig::defaults().WebAddress;
    const QString where = TranslateText(
        fromSettings ? QStringLiteral("Sunucu adresi settings.ini dosyasının [Server] bölümündeki "
                                      "WebAddress değerinden okundu.")
                     : QStringLiteral("Sunucu adresi programın varsayılanıdır; settings.ini "
                                      "dosyasının [Server] bölümünde WebAddress ile "
                                      "değiştirilebilir."));
    GenelComponent->MesajBilgi(
        TranslateText(QStringLiteral("Sunucuya bağlanılamadı. Daha sonra tekrar deneyiniz.")) +
            "\n" + reason + "\n" + where,
        1, nullptr);
}

void TAnaFormF::FetchCatalogue() {
    QPointer<TAnaFormF> self(this);
    HttpCliWebVersion->Tag = 0;
    CatalogueLines.clear();
    DeleteAppFile(QStringLiteral("installerprg.txt"));
    QString error;
    FMirrorVersionList.reset();
    FFromMirror.clear();
    std::optional<QByteArray> body;
    const TTranslate translate = [this](const QString& text) { return TranslateText(text); };
    if (!WebServer().Mirror.isEmpty()) {
        // Both documents from the mirror together, or both from the maker's server.
        TListDocuments documents = FetchListDocuments(
            WebServer(),
            [this, &translate](const QString& url, int timeout, QString& why) {
                return FetchDocument(*HttpCliWebVersion, url, timeout, why, translate);
            },
            DefaultFetchTimeoutSeconds);
        if (!self)
            return;
        body = std::move(documents.Catalogue);
        FMirrorVersionList = std::move(documents.VersionList);
        FFromMirror = documents.FromMirror;
        error = documents.Error;
    } else {
        body = FetchDocument(*HttpCliWebVersion, CatalogueAddress(), DefaultFetchTimeoutSeconds,
                             error, translate);
    }
    if (!self)
        return;
    FCatalogueBody.clear();
    if (body) {
        CatalogueLines = DocumentLines(*body);
        FCatalogueBody = *body;
        HttpCliWebVersion->Tag = 0;
        return;
    }
    CatalogueLines.clear();
    DeleteAppFile(QStringLiteral("installerprg.txt"));
    if (HttpCliWebVersion->Tag == 0 && !FClosed)
        TellServerUnreachable(error);
    Terminate();
}

void TAnaFormF::RefuseCatalogue(const QString& reason) {
    CatalogueLines.clear();
    FCatalogueBody.clear();
    DeleteAppFile(QStringLiteral("installerprg.txt"));
    if (!FClosed)
        TellServerUnreachable(reason);
    Terminate();
}

void TAnaFormF::BuildProductRows() {
    ClearProducts();
    // The list load makes the products and reads their installed state from one look at the
    // registry; one that cannot be read is said once and the rows show what they can.
    QString registryError;
    ProductList = LoadProducts(this, CatalogueLines,
                               CatalogueSettingsFrom(*FsAyar, CurrentInstallType(), TurkishTexts),
                               registryError);
    {
        TAlignBatch batch(sScrollBox1->Content());
        for (TInstallerObject* product : ProductList) {
            AddProductRow(*product, sScrollBox1, GenelComponent);
        }
    }
    if (!registryError.isEmpty() && !FClosed) {
        GenelComponent->MesajBilgi(
            TranslateText(
                QStringLiteral("Kayıt defteri okunamadı; kurulu sürümler gösterilemiyor.")) +
                "\n" + registryError,
            1, nullptr);
    }
}

bool TAnaFormF::FetchVersionList() {
    QPointer<TAnaFormF> self(this);
    HttpCliWebVersion->Tag = 0;
    FVersionList.reset();
    DeleteAppFile(QStringLiteral("version.txt"));
    QString error;
    std::optional<QByteArray> body =
        FMirrorVersionList
            ? std::exchange(FMirrorVersionList, std::nullopt)
            : FetchDocument(*HttpCliWebVersion, VersionListAddress(), DefaultFetchTimeoutSeconds,
                            error, [this](const QString& text) { return TranslateText(text); });
    if (!self)
        return false;
    if (FClosed) {
        Terminate();  // the window closed during the fetch: the program ends
        return false;
    }
    if (body && !WebServer().TrustedKeys.isEmpty()) {
        // A list that is refused counts as one that did not come; a catalogue that is
        // refused, as a catalogue that did not come.
        const TListVerdict verdict =
            VerifyLists(FCatalogueBody, *body, WebServer().TrustedKeys, SettingsFilePath());
        if (verdict.CatalogueRefused()) {
            DeleteAppFile(QStringLiteral("version.txt"));
            RefuseCatalogue(verdict.Text([this](const QString& t) { return TranslateText(t); }));
            return false;
        }
        if (!verdict.Accepted()) {
            body.reset();
            // A mirror behind a list already accepted needs its sync, not the maker.
            error = !FFromMirror.isEmpty() && verdict.Refusal == TListRefusal::Older
                        ? ListRefusalText(verdict, true,
                                          [this](const QString& t) { return TranslateText(t); })
                        : verdict.Text([this](const QString& t) { return TranslateText(t); });
        } else if (!KeepListIssued(*FsAyar, verdict.Issued)) {
            SaveSettingsFailed();
            if (!self || FClosed)
                return false;
        }
    }
    if (body) {
        const QStringList lines = DocumentLines(*body);
        // A folder without write rights keeps no "version.txt"; the list in memory still
        // gives every row its version.
        (void)SaveVersionFile(lines);
        FVersionList.emplace(lines);
    } else {
        DeleteAppFile(QStringLiteral("version.txt"));
        const bool developer = IsDeveloperComputer();
        if (HttpCliWebVersion->Tag != 0) {
            if (!developer) {
                Terminate();
                return false;
            }
        } else {
            TellServerUnreachable(error);
            if (!self || FClosed)
                return false;
            if (!developer) {
                PostClose();
                return false;
            }
        }
    }
    HttpCliWebVersion->Tag = 0;
    PanelWait->hide();
    for (QWidget* control : std::initializer_list<QWidget*>{
             ButtonIslem, CheckBoxHizli, CheckBoxDownload, ButtonYardim, sScrollBox1})
        control->show();
    return true;
}

void TAnaFormF::ClearProducts() {
    sScrollBox1->hide();
    TAlignBatch batch(sScrollBox1->Content());
    while (!ProductList.isEmpty())
        delete ProductList.takeLast();
}

TInstallerObject* TAnaFormF::FindProduct(const QString& code) const {
    for (TInstallerObject* product : ProductList)
        if (product->ProgramKodu == code)
            return product;
    return nullptr;
}

void TAnaFormF::SpeedButtonConnectCancelClick() {
    if (HttpCliWebVersion->State() == THttpState::Ready)
        return;
    HttpCliWebVersion->Tag = 1;
    HttpCliWebVersion->Abort();
    PostClose();
}

void TAnaFormF::ScrollBy(int pixels) {
    QScrollBar* bar = sScrollBox1->verticalScrollBar();
    bar->setValue(bar->value() + pixels);
}

void TAnaFormF::FormMouseWheelDown() {
    ScrollBy(24);
}

void TAnaFormF::FormMouseWheelUp() {
    ScrollBy(-24);
}

void TAnaFormF::Image2Click() {
    // The home page comes from settings.ini: only a web address may reach the shell.
    const QString home = WebServer().HomePage;
    if (const std::optional<QString> address = qorvel::WebAddressOf(home))
        GenelComponent->WebTo(*address);
    else
        RunLog::Append(QString(),
                       QStringLiteral("home page not opened, not a web address: %1").arg(home));
}

void TAnaFormF::FormClose() {
    ClearProducts();
    ProductList.clear();
}

void TAnaFormF::closeEvent(QCloseEvent* event) {
    FClosed = true;
    // A fetch still running ends now, as a cancel does: no message, no later step.
    if (HttpCliWebVersion->State() != THttpState::Ready) {
        HttpCliWebVersion->Tag = 1;
        HttpCliWebVersion->Abort();
    }
    FormClose();
    QWidget::closeEvent(event);
}

void TAnaFormF::wheelEvent(QWheelEvent* event) {
    // Touchpads send parts of a notch; they add up to whole ones.
    FWheelRest += event->angleDelta().y();
    const int notches = FWheelRest / 120;
    FWheelRest -= notches * 120;
    for (int i = 0; i < notches; ++i)
        FormMouseWheelUp();
    for (int i = 0; i > notches; --i)
        FormMouseWheelDown();
    event->ignore();  // not marked as handled
}

bool TAnaFormF::eventFilter(QObject* watched, QEvent* event) {
    // Over the list the window's own step applies, not the scroll box's.
    if (event->type() == QEvent::Wheel && watched == sScrollBox1->viewport()) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TAnaFormF::ButtonInstallTypeClick() {
    if (FLoading)
        return;  // a load is inside its fetch; it ends first
    QPointer<TAnaFormF> self(this);
    const std::optional<TInstallTypeChoice> choice = AskInstallType();
    if (!self || !choice)
        return;
    if (choice->InstallRes == itClient && (!AskControlPanel() || !self))
        return;
    FsAyar->SetValue("INSTALLTYPE", choice->InstallRes);
    FsAyar->SetValue("SURUCU", choice->SelectedDrive);
    SaveSettings();
    if (self)
        ReloadProducts();
}

THelpHost TAnaFormF::HelpHost() {
    return THelpHost{this, FileSearch1, ImageList1};
}

TRunSettings TAnaFormF::RunSettings() {
    TRunSettings settings;
    settings.Translate = [this](const QString& text) { return TranslateText(text); };
    settings.Drive = FsAyar->GetValue("SURUCU").toString();
    settings.WebAddress = WebServer().WebAddress;
    if (FVersionList)
        settings.Versions = *FVersionList;
    TRunHost& host = settings.Host;
    host.Inform = [this](const QString& text) { GenelComponent->MesajBilgi(text, 1, nullptr); };
    host.ShowFailure = [this](TInstallerObject*, const QString& text, const QString& detail) {
        GenelComponent->MesajBilgi(detail.isEmpty() ? text : text + "\n\n" + detail, 1, nullptr);
    };
    host.InstallerSetupStarting = [this](TInstallerObject*) {
        GenelComponent->MesajBilgi(
            TranslateText(
                QStringLiteral("Tamam butonuna bastıktan sonra Qorvel Installer programı kendisini "
                               "güncelleyecek.")),
            1, nullptr);
    };
    host.SelectDirectory = [this](const QString& title) -> std::optional<QString> {
        JvSelectDirectory1->SetTitle(title);
        if (!JvSelectDirectory1->Execute())
            return std::nullopt;
        return JvSelectDirectory1->Directory;
    };
    return settings;
}

TDownloadView TAnaFormF::DownloadView() {
    TDownloadView view;
    view.Genel = GenelComponent;
    view.FileSearch = FileSearch1;
    view.TranslateText = [this](const QString& text) { return TranslateText(text); };
    return view;
}

TInstallerPanel* TAnaFormF::RowOf(const TInstallerObject* product) const {
    return ::RowOf(product, sScrollBox1);
}

void TAnaFormF::ButtonIslemClick() {
    if (FLoading)
        return;  // the rows are being rebuilt
    QPointer<TAnaFormF> self(this);
    TRunPlan plan;
    // The chosen products in list order; a hidden or disabled box counts as it stands.
    for (TInstallerObject* product : ProductList)
        if (product->Chosen())
            plan.Products << product;
    plan.DownloadOnly = CheckBoxDownload->Checked();
    plan.Policy = WindowRunPolicy(CheckBoxHizli->Checked());
    TProcessingRun run(RunSettings());
    ShowRunInDownloadWindows(this, run, DownloadView());
    ShowRunInRows(run, sScrollBox1, [this](const QString& text) { return TranslateText(text); });
    QPointer<QWidget> focused = focusWidget();
    const TRunOutcome outcome = run.Run(plan);
    if (!self)
        return;
    // The download window and its boxes are gone; some window managers leave the owner
    // inactive then, and the keyboard would reach nothing until a click.
    activateWindow();
    raise();
    if (focused && focused->isVisible() && focused->isEnabled())
        focused->setFocus(Qt::ActiveWindowFocusReason);
    else
        ButtonIslem->setFocus(Qt::ActiveWindowFocusReason);
    if (outcome.End == TRunEnd::InstallerStarted) {
        close();  // the installer's own setup replaces the program
        return;
    }
    if (outcome.End == TRunEnd::Completed || outcome.End == TRunEnd::Stopped) {
        // Dark green: the red of the licence notice stays the colour of trouble.
        // A cancel is no trouble: it reads in the text colour.
        LabelSonuc->SetFontColor(outcome.AnyFailed()      ? clRed
                                 : outcome.AnyCancelled() ? clWindowText
                                                          : TColor(0x008000));
        LabelSonuc->SetCaption(RunSummaryText(
            outcome, plan.DownloadOnly, [this](const QString& t) { return TranslateText(t); }));
        PanelSonuc->show();
        ShowMirrorInUse(LabelSonuc->Caption());
    }
}

void TAnaFormF::CheckBoxDownloadClick() {
    TDownloadModeHost host;
    host.SetQuickInstallVisible = [this](bool visible) { CheckBoxHizli->setVisible(visible); };
    host.SetIslemCaption = [this](const QString& caption) { ButtonIslem->SetCaption(caption); };
    host.RowsToDownloadOnly = [this] {
        for (TInstallerObject* product : ProductList)
            if (TInstallerPanel* row = RowOf(product))
                row->ShowDownloadOnly();
    };
    host.ReloadProducts = [this] { ReloadProducts(); };
    host.TranslateText = [this](const QString& text) { return TranslateText(text); };
    ApplyDownloadMode(CheckBoxDownload->Checked(), host);
}

void TAnaFormF::ButtonYardimClick() {
    THelpTopicsContext context;
    context.Host = HelpHost();
    context.ZTAbout1 = ZTAbout1;
    context.GenelComponent = GenelComponent;
    context.WebAddress = WebServer().WebAddress;
    context.ProgramName = CompanyName + " " + ProductTitle;
    context.VersionText = VersionText;
    qorvel::help::ButtonYardimClick(context);
}

void TAnaFormF::ShowMirrorInUse(const QString& summary) {
    if (FFromMirror.isEmpty())
        return;
    const QString line = TranslateText(QString::fromUtf8(MirrorReadTexts::InUse)).arg(FFromMirror);
    if (summary.isEmpty()) {
        LabelSonuc->SetFontColor(clWindowText);
        LabelSonuc->SetCaption(line);
    } else {
        LabelSonuc->SetCaption(summary + QStringLiteral("   ") + line);
    }
    LabelSonuc->setToolTip(line);
    PanelSonuc->show();
}
