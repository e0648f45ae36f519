#include "installer/ui/AnaFormU.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QScrollBar>
#include <QWheelEvent>

#include "installer/base/DocumentLines.h"
#include "installer/base/RunLog.h"
#include "installer/list/Catalogue.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/ListLoad.h"
#include "installer/run/ProcessingRun.h"
#include "installer/session/InstallerSession.h"
#include "installer/session/InstallerSettings.h"
#include "installer/site/MirrorSource.h"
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
    // Told once the window is up; the texts stay Turkish.
    switch (Settings->LoadLanguage()) {
        case TLanguageState::Loaded:
            qorvel::trs::DilDosyasiYukle(*FileSearch1, this, false);
            TurkishTexts = false;
            break;
        case TLanguageState::Unreadable:
            FLanguageError = Settings->LanguageError();
            break;
        case TLanguageState::Absent:
            break;
    }
    GenelComponent = new TZtGenelCmp(this);
    GenelComponent->setObjectName("GenelComponent");
    GenelComponent->FileSearch = FileSearch1;
    if (!Settings->Load())
        FSettingsError = Settings->LoadError();
    TK_VekilSunucuGirisF::UseForProxyLogins(DialogHost());
    // The list load's steps, as the rows follow them.
    connect(Session, &TInstallerSession::ProductsMade, this,
            [this](const QList<TInstallerObject*>& products, const QString& registryError) {
                BuildProductRows(products, registryError);
                // Closed meanwhile: the products are freed, the load ends.
                if (FClosed)
                    Session->CancelLoad();
            });
    connect(Session, &TInstallerSession::ListIssuedNotKept, this, [this] { SaveSettingsFailed(); });
    // The rows draw their states once the list is on screen.
    connect(Session, &TInstallerSession::VersionsArrived, this, [this] { ShowList(); });
    RunLog::RecordShellFailures();
    ProductList.clear();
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
    if (!Settings->Save())
        SaveSettingsFailed();
}

void TAnaFormF::SaveSettingsFailed() {
    GenelComponent->MesajBilgi(
        TranslateText(QStringLiteral("Ayarlar kaydedilemedi.")) + "\n" + Settings->ErrorString(), 1,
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
            Settings->SetInstallType(choice->InstallRes);
            Settings->SetDrive(choice->SelectedDrive);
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
    QPointer<TK_KurulumTipF> dialog = new TK_KurulumTipF(DialogHost());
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
    QPointer<TK_KontrolPanelBilgiF> dialog = new TK_KontrolPanelBilgiF(DialogHost());
    const int result = dialog->exec();
    if (!dialog)
        return false;
    delete dialog;
    return result == mrOk;
}

TInstallType TAnaFormF::CurrentInstallType() const {
    return Settings->InstallType();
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
    FVersionList.reset();

    TListRequest request;
    request.ProductOwner = this;
    request.ReadProblemsFail = false;  // said at the start; the rows show what they can
    request.ClearKeptDocuments = true;
    request.StopAtEmptyCatalogue = true;
    request.SaveVersionFile = true;
    const TLoadedList& list = Session->Load(request, HttpCliWebVersion);
    if (!self)
        return;
    // Credentials the proxy wanted: the server was not reached for that document.
    TListFailure failure = list.Failure;
    if (failure == TListFailure::ProxyCredentials)
        failure = list.Document == TListDocument::Catalogue ? TListFailure::CatalogueUnreachable
                                                            : TListFailure::VersionListUnreachable;
    switch (failure) {
        case TListFailure::CatalogueUnreachable:
        case TListFailure::CatalogueRefused:
            if (!FClosed)
                TellServerUnreachable(list.Detail);
            Terminate();
            return;
        case TListFailure::CatalogueEmpty:
            return;  // the waiting panel stays
        case TListFailure::Cancelled:
            // A cancel ends the program; on the developer's computer a cancelled version
            // list still leaves the list.
            if (list.Document == TListDocument::Catalogue || FClosed || !list.DeveloperComputer) {
                Terminate();
                return;
            }
            break;
        case TListFailure::VersionListUnreachable:
        case TListFailure::ListRefused:
            TellServerUnreachable(list.Detail);
            if (!self || FClosed)
                return;
            if (!list.DeveloperComputer) {
                PostClose();
                return;
            }
            break;
        default:
            FVersionList.emplace(list.Versions);
            break;
    }
    if (gone())
        return;
    if (!FVersionList) {
        // Without a version list (the developer's computer) no earlier list is used.
        ShowList();
        ApplyVersionList(ProductList, TVersionList());
    }
    // Without a control panel in the list the notice stays as it was.
    if (const std::optional<bool> notice = LicenceNotice(ProductList))
        PanelLisansUyari->setVisible(*notice);
    ButtonInstallType->SetCaption(InstallTypeText(CurrentInstallType()) + " " +
                                  TranslateText(QStringLiteral("Kurulumu")));
    ButtonInstallType->show();
    ButtonInstallType->repaint();
    ShowMirrorInUse();
    emit ListShown();
}

void TAnaFormF::ShowList() {
    PanelWait->hide();
    for (QWidget* control : std::initializer_list<QWidget*>{
             ButtonIslem, CheckBoxHizli, CheckBoxDownload, ButtonYardim, sScrollBox1})
        control->show();
}

void TAnaFormF::Terminate() {
    if (TerminateHook())
        TerminateHook()();
}

void TAnaFormF::PostClose() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// The address and the reason (status, time limit, size limit), translated, go under the text,
// so whoever sets up the machine can tell a wrong address from a server that is down.
// Waiting does not mend a wrong address: the last line says where it is set.
void TAnaFormF::TellServerUnreachable(const QString& reason) {
    const bool fromSettings = Settings->WebAddressFromSettings();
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

void TAnaFormF::BuildProductRows(const QList<TInstallerObject*>& products,
                                 const QString& registryError) {
    ClearProducts();
    ProductList = products;
    if (FClosed)
        return;
    {
        TAlignBatch batch(sScrollBox1->Content());
        for (TInstallerObject* product : ProductList) {
            AddProductRow(*product, sScrollBox1, Settings->Server().WebAddress, GenelComponent);
        }
    }
    // A registry that cannot be read is said once; the rows show what they can.
    if (!registryError.isEmpty()) {
        GenelComponent->MesajBilgi(
            TranslateText(
                QStringLiteral("Kayıt defteri okunamadı; kurulu sürümler gösterilemiyor.")) +
                "\n" + registryError,
            1, nullptr);
    }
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
    if (!Session->Loading() || HttpCliWebVersion->State() == THttpState::Ready)
        return;
    Session->CancelLoad();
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
    const QString home = Settings->Server().HomePage;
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
    if (Session->Loading() && HttpCliWebVersion->State() != THttpState::Ready)
        Session->CancelLoad();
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
    Settings->SetInstallType(choice->InstallRes);
    Settings->SetDrive(choice->SelectedDrive);
    SaveSettings();
    if (self)
        ReloadProducts();
}

THelpHost TAnaFormF::HelpHost() {
    return THelpHost{this, FileSearch1, ImageList1};
}

TDialogHost TAnaFormF::DialogHost() {
    return TDialogHost{this, Settings, GenelComponent, HelpHost()};
}

TRunHost TAnaFormF::RunHost() {
    TRunHost host;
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
    return host;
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
    TRunSelection selection{.DownloadOnly = CheckBoxDownload->Checked(),
                            .Policy = WindowRunPolicy(CheckBoxHizli->Checked())};
    selection.Policy.LookAhead = Settings->Overlap();
    TRunPlan plan = Session->Plan(selection);
    QPointer<QWidget> focused = focusWidget();
    const TRunOutcome outcome = Session->Run(plan, RunHost(), [this](TProcessingRun& run) {
        ShowRunInDownloadWindows(this, run, DownloadView());
        ShowRunInRows(run, sScrollBox1,
                      [this](const QString& text) { return TranslateText(text); });
    });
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
    context.WebAddress = Settings->Server().WebAddress;
    context.ProgramName = CompanyName + " " + ProductTitle;
    context.VersionText = VersionText;
    qorvel::help::ButtonYardimClick(context);
}

void TAnaFormF::ShowMirrorInUse(const QString& summary) {
    const QString mirror = Session->MirrorSourceInUse();
    if (mirror.isEmpty())
        return;
    const QString line = TranslateText(QString::fromUtf8(MirrorReadTexts::InUse)).arg(mirror);
    if (summary.isEmpty()) {
        LabelSonuc->SetFontColor(clWindowText);
        LabelSonuc->SetCaption(line);
    } else {
        LabelSonuc->SetCaption(summary + QStringLiteral("   ") + line);
    }
    LabelSonuc->setToolTip(line);
    PanelSonuc->show();
}
