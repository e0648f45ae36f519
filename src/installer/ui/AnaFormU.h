#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "installer/base/Genel.h"
#include "installer/list/VersionList.h"
#include "installer/ui/DialogHost.h"
#include "installer/ui/HelpHost.h"
#include "platform/HttpCli.h"
#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsImages.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/ControlsPanels.h"
#include "ztlib/FileSearch.h"
#include "ztlib/ui/ZTFormHeader.h"
#include "ztlib/ui/ZtGenelU.h"

class InstallerSettings;
class TInstallerSession;
class TInstallerObject;
class TInstallerPanel;

// What the install type dialog gave when the user chose a role.
struct TInstallTypeChoice {
    int InstallRes = 0;
    QString SelectedDrive;
};
class TSelectDirectory;
class TZTAbout;
struct TDownloadView;
struct TRunHost;

inline const QString CompanyName = QStringLiteral("ZENTORA");
inline const QString ProductTitle = QStringLiteral("Qorvel Installer");
inline const QString VersionText = QStringLiteral("s8.02.04");

// The installer's main window: header, licence notice, column headings, the program list,
// the bottom bar and the waiting panel shown while the list loads.
class TAnaFormF : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(TAnaFormF)

public:
    static constexpr int ClientWidth = 739;
    static constexpr int ClientHeight = 621;
    static constexpr TColor TitleColor = 5786691;  // red 67, green 76, blue 88

    // Builds the window and runs FormCreate: the list load starts 150 ms after the window
    // first runs its event loop.
    explicit TAnaFormF(QWidget* parent = nullptr);
    ~TAnaFormF() override;

    TZTFormHeader* ZTFormHeader1;
    TsLabelFX* sLabelFX1;
    TImage* ImageWarning;
    TImage* ImageCheck;
    TImage* Image2;
    TsPanel* PanelLisansUyari;
    // Shown once a processing run ended: one line of what was done and what failed.
    TsPanel* PanelSonuc;
    TsLabel* LabelSonuc;
    TsLabel* sLabel1;
    TsPanel* sPanel2;
    TsLabel* sLabel2;
    TsLabel* sLabel3;
    TsLabel* sLabel4;
    TsScrollBox* sScrollBox1;
    TsPanel* sPanel1;
    TsButton* ButtonYardim;
    TsButton* ButtonInstallType;
    TsCheckBox* CheckBoxDownload;
    TsCheckBox* CheckBoxHizli;
    TsButton* ButtonIslem;
    TImageList* ImageListButtons;
    TImageList* ImageList1;  // 32 x 32; image 2 is the help windows' header icon
    TsPanel* PanelWait;
    TImage* ImageWait;
    TsLabel* sLabelWait;
    TsSpeedButton* SpeedButtonConnectCancel;
    QTimer* TimerProgramYukle;
    THttpCli* HttpCliWebVersion;
    TFileSearch* FileSearch1;  // the settings' translator
    TSelectDirectory* JvSelectDirectory1;
    TInstallerSession* Session;  // owns the settings, the proxy state and the list
    InstallerSettings* Settings;
    TZTAbout* ZTAbout1;

    // Program-wide values of the window's run.
    bool TurkishTexts = true;
    TZtGenelCmp* GenelComponent = nullptr;
    QList<TInstallerObject*> ProductList;  // owned by the window, freed through this list

    // Handlers.
    void FormCreate();
    void TimerProgramYukleTimer();
    void SpeedButtonConnectCancelClick();
    void FormMouseWheelDown();
    void FormMouseWheelUp();
    void Image2Click();
    void FormClose();
    void ButtonInstallTypeClick();
    void ButtonIslemClick();
    void CheckBoxDownloadClick();
    void ButtonYardimClick();

    // The list load and its steps.
    void ReloadProducts();
    TInstallType CurrentInstallType() const;
    QString InstallTypeText(TInstallType type) const;
    void SetWindowTitle();
    QString BetaSuffix() const;
    // " (Beta-NN)" for an 11-character version text, empty otherwise.
    static QString BetaSuffixOf(const QString& versionText);
    void TellServerUnreachable(const QString& reason);
    // The rows of the products a load just made, with the registry's trouble told once.
    void BuildProductRows(const QList<TInstallerObject*>& products, const QString& registryError);
    void ClearProducts();
    TInstallerObject* FindProduct(const QString& code) const;

    // What the help windows, the dialogs and the download window take from this window.
    THelpHost HelpHost();
    // What the run asks of the window: its boxes and the folder dialog.
    TRunHost RunHost();
    TDownloadView DownloadView();
    // The row that shows the product; null when none does.
    TInstallerPanel* RowOf(const TInstallerObject* product) const;
    TDialogHost DialogHost();

    // A fixed text through the window's language file.
    QString TranslateText(const QString& text) const;

    // True while ReloadProducts runs (its fetches keep the event loop going).
    bool Loading() const { return FLoading; }
    // The version list the last load fetched, when it came.
    const std::optional<TVersionList>& VersionList() const { return FVersionList; }

    // How the window ends the program; tests record it instead.
    static std::function<void()>& TerminateHook();

signals:
    // The list is on screen (the end of a successful load).
    void ListShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildDesign();
    void Terminate();
    // The install type dialog: nullopt when nothing was chosen.
    std::optional<TInstallTypeChoice> AskInstallType();
    // The control panel dialog: true when it ended with OK.
    bool AskControlPanel();
    void PostClose();
    // The list is on screen: the waiting panel gives way to the list and the bottom bar.
    void ShowList();
    void ShowStartProblems();
    void SaveSettings();
    void SaveSettingsFailed();
    void ScrollBy(int pixels);

    bool FLoading = false;
    bool FClosed = false;
    int FWheelRest = 0;  // wheel angle short of a whole notch
    std::optional<TVersionList> FVersionList;
    // The mirror in use, in the run's line: before a run alone, after it beside the summary.
    void ShowMirrorInUse(const QString& summary = QString());
    QString FLanguageError;
    QString FSettingsError;
};

// The program's main window while it exists.
extern QPointer<TAnaFormF> AnaFormF;
